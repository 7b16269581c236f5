// The run without screens against the pass of the screen program, over the same database as
// the engine's benchmark: 32,767 records of 200 bytes (10 fields, four records in five
// matching), 15 entries and an old-record file.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "console/console.h"
#include "console/headless.h"
#include "console/terminal.h"
#include "engine/record_pass.h"
#include "replace/batch.h"

namespace {

constexpr int kRecords = 32767;
const std::vector<std::pair<std::string, int>> kFields = {
    {"NAME", 24},  {"STREET", 30}, {"CITY", 18},    {"STATE", 2}, {"ZIP", 10},
    {"PHONE", 14}, {"EMAIL", 40},  {"COMPANY", 30}, {"NOTE", 25}, {"CODE", 6},
};  // TL = 199, records of 200 bytes

// Fourteen entries that miss, then the one that matches: the worst order for the search.
const char* const kEntries[][4] = {
    {"NAME", "C", "ZEBEDEE", "x"},
    {"CITY", "", "Atlantis", "x"},
    {"STATE", "C", "ZZ", "x"},
    {"ZIP", "", "99999", "x"},
    {"PHONE", "", "000-000", "x"},
    {"EMAIL", "C", "@NOWHERE.", "x"},
    {"COMPANY", "", "Initech", "x"},
    {"NOTE", "C", "URGENT", "x"},
    {"CODE", "", "ZZZ", "x"},
    {"NAME", "", "Smithers", "x"},
    {"STREET", "", "Boulevard", "x"},
    {"CITY", "C", "GOTHAM", "x"},
    {"EMAIL", "", "example.org", "x"},
    {"COMPANY", "C", "ACME LTD", "x"},
    {"STREET", "C", "ELMCREST", "Ashdown"},
};

std::string Pad(std::string text, int length) {
    text.resize(static_cast<size_t>(length), ' ');
    return text;
}

struct Fixture {
    std::filesystem::path dir;
    std::string database, dataFile, oldRecordFile, searchFile, pristine;

    Fixture() {
        std::string pattern = (std::filesystem::temp_directory_path() / "bench-XXXXXX").string();
        dir = ::mkdtemp(pattern.data());
        database = (dir / "BENCH").string();
        dataFile = database + ".DTA";
        oldRecordFile = (dir / "BENCH.OLD").string();
        searchFile = (dir / "SEARCH.TXT").string();
        pristine = (dir / "PRISTINE.DTA").string();
        std::ofstream header(database + ".HDR", std::ios::binary);
        for (const auto& [name, length] : kFields) header << name << ',' << length << "\r\n";
        std::ofstream search(searchFile, std::ios::binary);
        for (const auto& e : kEntries) {
            search << '"' << e[0] << "\",\"" << e[1] << "\",\"" << e[2] << "\",\"" << e[3]
                   << "\"\r\n";
        }
        search << '\x1a';
        std::ofstream data(pristine, std::ios::binary);
        for (int n = 1; n <= kRecords; ++n) {
            const std::string street = n % 5 == 0 ? "1 Oak Street" : "12 Elmcrest Road";
            data << Pad("Person " + std::to_string(n), 24) << Pad(street, 30)
                 << Pad("Springfield", 18) << "IL" << Pad(std::to_string(62700 + n % 100), 10)
                 << Pad("217-555-0100", 14) << Pad("person@example.com", 40)
                 << Pad("Widgets Inc", 30) << Pad("", 25) << Pad("A1", 6) << '\r';
        }
    }
    ~Fixture() { std::filesystem::remove_all(dir); }

    void FreshDataFile() const {
        std::filesystem::copy_file(pristine, dataFile,
                                   std::filesystem::copy_options::overwrite_existing);
    }
};

Fixture& TheFixture() {
    static Fixture fixture;
    return fixture;
}

// The pass as the screen program runs it: the progress screen drawn, a device behind it.
void BM_ScreenPass(benchmark::State& state) {
    const Fixture& f = TheFixture();
    console::Session session(std::make_unique<console::HeadlessBackend>());
    const dbfile::FieldTable fields = dbfile::ReadHeader(f.database);
    const engine::SearchList list = engine::ReadSearchTextFile(f.searchFile, fields);
    for (auto _ : state) {
        state.PauseTiming();
        f.FreshDataFile();
        state.ResumeTiming();
        engine::RecordPass pass;
        engine::Prepare(pass, f.database, fields, list, f.oldRecordFile);
        engine::Run(pass);
        dbfile::CloseItemFile(*pass.oldRecordFile);
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_ScreenPass)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole run without screens on the command-line device, header and search file included;
// range(0) = 1 for a preview, 0 for the run with an old-record file.
void BM_BatchRun(benchmark::State& state) {
    const Fixture& f = TheFixture();
    replace::BatchOptions options;
    options.databaseName = f.database;
    options.searchFiles = {f.searchFile};
    options.dryRun = state.range(0) == 1;
    if (!options.dryRun) options.oldRecordFileName = f.oldRecordFile;
    int status = 0;
    for (auto _ : state) {
        state.PauseTiming();
        f.FreshDataFile();
        std::ostringstream out, err;
        state.ResumeTiming();
        status = replace::RunBatch(options, console::MakeCommandLineBackend, {out, err, false});
    }
    if (status != 0) state.SkipWithError("the run failed");
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_BatchRun)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

class TimeReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) seconds[run.benchmark_name()] = run.GetAdjustedRealTime() / 1e3;
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    TimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // With --benchmark_repetitions the median stands for each benchmark.
    const auto find = [&reporter](const std::string& name) {
        const auto median = reporter.seconds.find(name + "_median");
        return median != reporter.seconds.end() ? median : reporter.seconds.find(name);
    };
    const auto screens = find("BM_ScreenPass/real_time");
    const auto batch = find("BM_BatchRun/0/real_time");
    const auto preview = find("BM_BatchRun/1/real_time");
    if (screens != reporter.seconds.end() && batch != reporter.seconds.end() &&
        preview != reporter.seconds.end()) {
        std::printf(
            "screen pass: %.1f ms; run without screens: %.1f ms (%.2f of it); "
            "preview: %.1f ms (%.2f)\n",
            screens->second * 1e3, batch->second * 1e3, batch->second / screens->second,
            preview->second * 1e3, preview->second / screens->second);
    }
    benchmark::Shutdown();
    return 0;
}
