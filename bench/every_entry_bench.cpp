// Every matching entry applied (--every-entry) against the first matching entry only: the
// whole run without screens, with an old-record file, over the database of the other pass
// benchmarks (32,767 records of 200 bytes, four in five matching), for three lists of its
// 15 entries: as the search text file holds them (the matching entry last), reversed (the
// matching entry first, so that the first-entry pass stops at once where --every-entry goes
// on through the fourteen others), and with a second entry that matches the same records
// (which --every-entry applies too).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "batch_runs.h"
#include "bench_database.h"
#include "console/terminal.h"
#include "replace/batch.h"
#include "time_reporter.h"

namespace {

using benchdb::kRecords;

enum List { kMatchLast, kMatchFirst, kTwoMatching };
const char* const kListNames[] = {"the matching entry last", "the matching entry first",
                                  "two matching entries"};

const benchdb::Database& TheDatabase() {
    static const benchdb::Database database;
    return database;
}

replace::BatchOptions OptionsFor(List list, bool everyEntry) {
    const benchdb::Database& f = TheDatabase();
    replace::BatchOptions options;
    options.databaseName = f.database;
    options.oldRecordFileName = f.oldRecordFile;
    options.everyEntry = everyEntry;
    std::vector<std::array<const char*, 4>> entries = benchdb::kEntries;
    if (list == kMatchFirst) std::reverse(entries.begin(), entries.end());
    if (list == kTwoMatching) entries.push_back({"STREET", "", "Road", "Rd"});
    for (const auto& entry : entries) options.entryTexts.push_back(benchdb::EntryText(entry));
    return options;
}

void BM_Run(benchmark::State& state) {
    const benchdb::Database& f = TheDatabase();
    const replace::BatchOptions options =
        OptionsFor(static_cast<List>(state.range(0)), state.range(1) != 0);
    benchdb::TimeBatchRuns(state, f, options);
}
BENCHMARK(BM_Run)
    ->ArgNames({"list", "every_entry"})
    ->ArgsProduct({{kMatchLast, kMatchFirst, kTwoMatching}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchdb::TimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto find = [&reporter](int list, int everyEntry) {
        const std::string name = "BM_Run/list:" + std::to_string(list) +
                                 "/every_entry:" + std::to_string(everyEntry) + "/real_time";
        return reporter.Find(name);
    };
    for (const List list : {kMatchLast, kMatchFirst, kTwoMatching}) {
        const auto plain = find(list, 0), every = find(list, 1);
        if (plain == reporter.seconds.end() || every == reporter.seconds.end()) continue;
        std::printf("%s: first entry %.1f ms, --every-entry %.1f ms (%.2f of it, at most 1.3)\n",
                    kListNames[list], plain->second * 1e3, every->second * 1e3,
                    every->second / plain->second);
    }
    benchmark::Shutdown();
    return 0;
}
