// --report, --json and --color=always against the plain run without screens: the whole run,
// with an old-record file, over the database of the other pass benchmarks (32,767 records of
// 200 bytes, four in five changed, 15 entries), and the dry run, whose preview lines are
// what the colours mark; standard output sent to a file, as a program that reads it later
// would have it. The ratios to the plain run are printed at the end.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "bench_database.h"
#include "console/terminal.h"
#include "replace/batch.h"
#include "time_reporter.h"

namespace {

using benchdb::kRecords;

enum Output { kPlain, kReport, kJson, kColour };
const char* const kOutputNames[] = {"plain", "--report", "--json", "--color=always"};

const benchdb::Database& TheDatabase() {
    static const benchdb::Database database;
    return database;
}

void BM_Run(benchmark::State& state) {
    const benchdb::Database& f = TheDatabase();
    const auto output = static_cast<Output>(state.range(0));
    replace::BatchOptions options;
    options.databaseName = f.database;
    options.searchFiles = {f.searchFile};
    options.dryRun = state.range(1) != 0;
    if (!options.dryRun) options.oldRecordFileName = f.oldRecordFile;
    options.report = output == kReport;
    options.json = output == kJson;
    const std::string outName = f.oldRecordFile + ".out";
    int status = 0;
    std::string failure;
    for (auto _ : state) {
        state.PauseTiming();
        f.FreshDataFile();
        std::filesystem::remove(f.oldRecordFile);
        std::ofstream out(outName, std::ios::binary | std::ios::trunc);
        std::ostringstream err;
        state.ResumeTiming();
        replace::BatchStreams streams{out, err, false};
        streams.colour = output == kColour;
        status = replace::RunBatch(options, console::MakeCommandLineBackend, streams);
        out.close();
        if (status != 0) failure = err.str();
    }
    if (status != 0) state.SkipWithError(("the run failed: " + failure).c_str());
    state.counters["output_bytes"] = static_cast<double>(std::filesystem::file_size(outName));
    std::filesystem::remove(outName);
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_Run)
    ->ArgNames({"output", "dry_run"})
    ->ArgsProduct({{kPlain, kReport, kJson, kColour}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchdb::TimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto find = [&reporter](int output, int dryRun) {
        const std::string name = "BM_Run/output:" + std::to_string(output) +
                                 "/dry_run:" + std::to_string(dryRun) + "/real_time";
        return reporter.Find(name);
    };
    for (const int dryRun : {0, 1}) {
        const auto plain = find(kPlain, dryRun);
        if (plain == reporter.seconds.end()) continue;
        for (const Output output : {kReport, kJson, kColour}) {
            const auto timed = find(output, dryRun);
            if (timed == reporter.seconds.end()) continue;
            std::printf("%s: plain %.1f ms, %s %.1f ms (%.2f of it, at most 1.1)\n",
                        dryRun ? "dry run" : "run", plain->second * 1e3, kOutputNames[output],
                        timed->second * 1e3, timed->second / plain->second);
        }
    }
    benchmark::Shutdown();
    return 0;
}
