// Patterns and every occurrence against plain texts: the whole run without screens over the
// database of the other pass benchmarks (32,767 records of 200 bytes, four in five matching),
// with an old-record file, its 15 entries given as plain texts, as the same texts written as
// patterns (--regex), as plain texts with --all, and as patterns with --all.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string_view>

#include "batch_runs.h"
#include "bench_database.h"
#include "console/terminal.h"
#include "replace/batch.h"
#include "time_reporter.h"

namespace {

using benchdb::kRecords;

// The values double as the benchmark's argument, so they also appear in the result names that main
// looks up: kPatterns is 1 and gives "mode:1".
enum Mode { kPlain, kPatterns, kEveryOccurrence, kPatternsEveryOccurrence };

// Built on the first call and then shared, so the four modes run over the same database and its
// cost is paid once.
const benchdb::Database& TheDatabase() {
    static const benchdb::Database database;
    return database;
}

replace::BatchOptions OptionsFor(Mode mode) {
    const benchdb::Database& f = TheDatabase();
    replace::BatchOptions options;
    options.databaseName = f.database;
    options.oldRecordFileName = f.oldRecordFile;
    // The two flags are independent: kPatterns sets only regex, kEveryOccurrence only
    // everyOccurrence, and kPatternsEveryOccurrence both.
    options.regex = mode == kPatterns || mode == kPatternsEveryOccurrence;
    options.everyOccurrence = mode == kEveryOccurrence || mode == kPatternsEveryOccurrence;
    for (const auto& [field, flag, search, replaceText] : benchdb::kEntries) {
        // A named string keeps the characters behind c_str() alive through the EntryText call;
        // they are gone at the end of this round.
        const std::string text = options.regex ? benchdb::PatternOf(search) : std::string(search);
        options.entryTexts.push_back(benchdb::EntryText({field, flag, text.c_str(), replaceText}));
    }
    return options;
}

void BM_Run(benchmark::State& state) {
    const benchdb::Database& f = TheDatabase();
    const replace::BatchOptions options = OptionsFor(static_cast<Mode>(state.range(0)));
    benchdb::TimeBatchRuns(state, f, options);
}
// ArgName and UseRealTime shape the reported name, "BM_Run/mode:0/real_time" for kPlain; changing
// either breaks the lookup in main.
BENCHMARK(BM_Run)
    ->ArgName("mode")
    ->Arg(kPlain)
    ->Arg(kPatterns)
    ->Arg(kEveryOccurrence)
    ->Arg(kPatternsEveryOccurrence)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchdb::TimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto find = [&reporter](int mode) {
        const std::string name = "BM_Run/mode:" + std::to_string(mode) + "/real_time";
        return reporter.Find(name);
    };
    const auto plain = find(kPlain), patterns = find(kPatterns), all = find(kEveryOccurrence);
    const auto patternsAll = find(kPatternsEveryOccurrence);
    // A mode left out by --benchmark_filter has no time, and its end iterator must not be
    // dereferenced.
    if (plain != reporter.seconds.end() && patterns != reporter.seconds.end() &&
        all != reporter.seconds.end()) {
        // Times are kept in seconds: 0.1 for plain and 0.15 for patterns print as 100.0 ms, 150.0
        // ms and 1.50. The limits are only printed; exceeding them does not change the exit
        // status.
        std::printf(
            "plain texts: %.1f ms; patterns: %.1f ms (%.2f of it, at most 2); "
            "--all: %.1f ms (%.2f, at most 1.2)\n",
            plain->second * 1e3, patterns->second * 1e3, patterns->second / plain->second,
            all->second * 1e3, all->second / plain->second);
    }
    // Measured against patterns, not plain texts, so the ratio shows what --all alone adds, and it
    // prints even when the plain mode was not run.
    if (patterns != reporter.seconds.end() && patternsAll != reporter.seconds.end()) {
        std::printf("patterns with --all: %.1f ms (%.2f of patterns)\n", patternsAll->second * 1e3,
                    patternsAll->second / patterns->second);
    }
    benchmark::Shutdown();
    return 0;
}
