// What a pathological pattern costs at most: swapwright run whole without screens over one
// record of one 32,000-byte field, with patterns written to backtrack without end, through a
// small process that measures its peak memory. Each case gives its time, its peak memory
// (KB) and the exit status (1 where a limit ended the run).

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "run_program.h"

namespace {

constexpr int kFieldLength = 32000;

struct Case {
    const char* name;
    std::string pattern;
    bool everyOccurrence;
};

std::string ManyGroups() {
    std::string pattern = "^(?:(a)";
    for (int i = 0; i < 100; ++i) pattern += "()";
    return pattern + "|b)*$";
}

const std::vector<Case>& Cases() {
    static const std::vector<Case> cases = {
        // Backtracking memory: every group held at each of 32,000 places to come back to.
        {"memory: ^(?:(a)()x100|b)*$", ManyGroups(), false},
        // Steps: 2^32000 ways to fail, ended by the limit of one call.
        {"steps: (a|b|ab)*[cd]", "(a|b|ab)*[cd]", false},
        // Every byte a match whose look ahead reads the rest of the field: a call per byte.
        {"every occurrence: (?:(?=(?:a|b)*c)|).", "(?:(?=(?:a|b)*c)|).", true},
    };
    return cases;
}

struct Folder {
    std::filesystem::path dir;
    Folder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "bench-XXXXXX").string();
        dir = ::mkdtemp(pattern.data());
        std::ofstream(dir / "LONG.HDR", std::ios::binary) << "TEXT," << kFieldLength << "\r\n\x1a";
    }
    ~Folder() { std::filesystem::remove_all(dir); }
    void FreshDataFile() const {
        std::string value;
        while (value.size() < kFieldLength) value += "ab";
        std::ofstream(dir / "LONG.DTA", std::ios::binary | std::ios::trunc) << value << '\r';
    }
};

const Folder& TheFolder() {
    static const Folder folder;
    return folder;
}

void BM_PathologicalPattern(benchmark::State& state) {
    const Folder& f = TheFolder();
    const Case& c = Cases()[static_cast<size_t>(state.range(0))];
    state.SetLabel(c.name);
    const std::string peakFile = (f.dir / "PEAK.TXT").string();
    std::vector<std::string> command = {
        PEAK_MEMORY_PROGRAM,       peakFile,  SWAPWRIGHT_PROGRAM, "--database",
        (f.dir / "LONG").string(), "--regex", "--entry",          "TEXT,," + c.pattern + ",x"};
    if (c.everyOccurrence) command.push_back("--all");
    int status = 0;
    for (auto _ : state) {
        state.PauseTiming();
        f.FreshDataFile();
        state.ResumeTiming();
        status = benchdb::Spawn(command);
    }
    std::ifstream peak(peakFile);
    double peakKb = 0;
    peak >> peakKb;
    state.counters["peak_kb"] = peakKb;
    state.counters["status"] = status;
}
BENCHMARK(BM_PathologicalPattern)
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
