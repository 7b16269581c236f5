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

#include "bench_database.h"
#include "console/console.h"
#include "console/headless.h"
#include "console/terminal.h"
#include "engine/record_pass.h"
#include "replace/batch.h"

namespace {

using benchdb::kRecords;
using Fixture = benchdb::Database;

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
