#pragma once
// The run without screens timed over the benchmark database: a fresh data file and no
// old-record file before each run, output kept in memory.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "bench_database.h"
#include "console/terminal.h"
#include "replace/batch.h"

namespace benchdb {

inline void TimeBatchRuns(benchmark::State& state, const Database& database,
                          const replace::BatchOptions& options) {
    int status = 0;
    std::string report;
    for (auto _ : state) {
        state.PauseTiming();
        database.FreshDataFile();
        std::filesystem::remove(database.oldRecordFile);
        std::ostringstream out, err;
        state.ResumeTiming();
        status = replace::RunBatch(options, console::MakeCommandLineBackend, {out, err, false});
        if (status != 0) report = err.str();
    }
    if (status != 0) state.SkipWithError(("the run failed: " + report).c_str());
    state.SetItemsProcessed(state.iterations() * kRecords);
}

}  // namespace benchdb
