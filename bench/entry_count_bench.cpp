// What the number of entries costs: the pass over the benchmark database (32,767 records of
// 200 bytes, four in five changed, an old-record file written) with 1, 15 and 100 entries,
// as plain texts and as the same texts written as patterns (--regex). The 100 are 85 that
// match nothing, then the benchmark's 15; the one is the entry that matches. Each is run
// with each field scanned once for all its entries and with every entry searched in turn
// (the search as it was before the scans). Then the ratios, and the peak memory of
// swapwright run whole with 1, 15 and 100 entries, with its ratio of 100 entries to 15.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench_database.h"
#include "dbfile/database.h"
#include "engine/entry_matcher.h"
#include "engine/pattern_list.h"
#include "engine/record_pass.h"
#include "engine/search_list.h"
#include "run_program.h"

namespace {

using benchdb::kRecords;

constexpr int kMisses = 85;
const int kCounts[] = {1, 15, 100};

// Entries as four texts: field, case flag, search text, replace text.
using Entry = std::array<std::string, 4>;

// Corrections that find nothing here, spread over every field, half of them case-free.
std::vector<Entry> Misses() {
    static const char* const kWords[] = {"Springfeild", "Stret", "Avenu",  "Mr.Smith", "Dr ",
                                         "Lane Rd",     "#N/A",  "Unknwn", "Co.Ltd",   "n/a"};
    std::vector<Entry> entries;
    for (int i = 0; i < kMisses; ++i) {
        const auto& field = benchdb::kFields[static_cast<size_t>(i) % benchdb::kFields.size()];
        std::string text = std::string(kWords[i % 10]) + std::to_string(i);
        const bool caseFree = i % 2 == 1;
        if (caseFree) {
            for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        entries.push_back({field.first, caseFree ? "C" : "", text, "x"});
    }
    return entries;
}

std::vector<Entry> EntriesOf(int count) {
    std::vector<Entry> entries;
    if (count == 100) entries = Misses();
    const size_t first = count == 1 ? benchdb::kEntries.size() - 1 : 0;
    for (size_t i = first; i < benchdb::kEntries.size(); ++i) {
        const auto& e = benchdb::kEntries[i];
        entries.push_back({e[0], e[1], e[2], e[3]});
    }
    return entries;
}

std::string SearchFileOf(const std::vector<Entry>& entries, bool patterns) {
    std::string text;
    for (const Entry& e : entries) {
        const std::string search = patterns ? benchdb::PatternOf(e[2]) : e[2];
        text += '"' + e[0] + "\",\"" + e[1] + "\",\"" + search + "\",\"" + e[3] + "\"\r\n";
    }
    return text + '\x1a';
}

struct Fixture : benchdb::Database {
    dbfile::FieldTable fields = dbfile::ReadHeader(database);

    // The search text file of count entries, as plain texts or as patterns.
    std::string SearchFile(int count, bool patterns) const {
        const std::string path =
            (dir / ("S" + std::to_string(count) + (patterns ? "R" : "") + ".TXT")).string();
        if (!std::filesystem::exists(path)) {
            std::ofstream(path, std::ios::binary) << SearchFileOf(EntriesOf(count), patterns);
        }
        return path;
    }
};

const Fixture& TheFixture() {
    static const Fixture fixture;
    return fixture;
}

// range(0): entries; range(1): 1 for patterns; range(2): 1 for every entry in turn.
void BM_Pass(benchmark::State& state) {
    const Fixture& f = TheFixture();
    const int count = static_cast<int>(state.range(0));
    const bool patterns = state.range(1) == 1;
    const engine::SearchList list =
        engine::ReadSearchTextFile(f.SearchFile(count, patterns), f.fields);
    std::optional<engine::PatternList> compiled;
    if (patterns) compiled.emplace(list);
    engine::PassSettings settings;
    settings.databaseName = f.database;
    settings.fields = &f.fields;
    settings.list = &list;
    settings.patterns = compiled ? &*compiled : nullptr;
    settings.oldRecordFileName = f.oldRecordFile;
    settings.searchEntriesInTurn = state.range(2) == 1;
    engine::PassEvents events;
    engine::PassTotals totals;
    for (auto _ : state) {
        state.PauseTiming();
        f.FreshDataFile();
        std::filesystem::remove(f.oldRecordFile);
        state.ResumeTiming();
        totals = engine::RunPass(settings, events);
    }
    state.counters["changed"] = totals.recordsChanged;
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_Pass)
    ->ArgNames({"entries", "regex", "in_turn"})
    ->ArgsProduct({{1, 15, 100}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// swapwright run whole: range(0) entries, range(1) 1 for --regex; peak memory in KB.
void BM_Program(benchmark::State& state) {
    const Fixture& f = TheFixture();
    const bool patterns = state.range(1) == 1;
    const std::string peakFile = (f.dir / "PEAK.TXT").string();
    std::vector<std::string> command = {PEAK_MEMORY_PROGRAM,
                                        peakFile,
                                        SWAPWRIGHT_PROGRAM,
                                        "--database",
                                        f.database,
                                        "--search",
                                        f.SearchFile(static_cast<int>(state.range(0)), patterns),
                                        "--old",
                                        f.oldRecordFile,
                                        "--force"};
    if (patterns) command.push_back("--regex");
    double mostKb = 0;  // the highest of the runs' peaks
    for (auto _ : state) {
        state.PauseTiming();
        f.FreshDataFile();
        state.ResumeTiming();
        if (benchdb::Spawn(command) != 0) {
            state.SkipWithError("the program failed");
            break;
        }
        state.PauseTiming();
        std::ifstream peak(peakFile);
        double peakKb = 0;
        peak >> peakKb;
        mostKb = std::max(mostKb, peakKb);
        state.ResumeTiming();
    }
    state.counters["peak_kb"] = mostKb;
}
BENCHMARK(BM_Program)
    ->ArgNames({"entries", "regex"})
    ->ArgsProduct({{1, 15, 100}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Each benchmark's best time and its counters, for the summary; with repetitions the best
// counts, as others' work on the machine only ever makes a run slower.
class SummaryReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate || run.error_occurred) continue;
            std::string name = run.benchmark_name();
            name = name.substr(0, name.rfind("/real_time"));
            const double ms = run.GetAdjustedRealTime();
            const auto [at, added] = best.emplace(name, ms);
            if (!added) at->second = std::min(at->second, ms);
            for (const auto& [counter, value] : run.counters) counters[name][counter] = value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double Ms(const std::string& name) const {
        const auto at = best.find(name);
        return at == best.end() ? 0 : at->second;
    }
    double Counter(const std::string& name, const std::string& counter) const {
        const auto at = counters.find(name);
        if (at == counters.end()) return 0;
        const auto value = at->second.find(counter);
        return value == at->second.end() ? 0 : static_cast<double>(value->second);
    }

  private:
    std::map<std::string, double> best;
    std::map<std::string, std::map<std::string, benchmark::Counter>> counters;
};

std::string PassName(int count, int regex, int inTurn) {
    return "BM_Pass/entries:" + std::to_string(count) + "/regex:" + std::to_string(regex) +
           "/in_turn:" + std::to_string(inTurn);
}

void PrintRatio(const char* what, double numerator, double denominator, const char* target) {
    if (numerator > 0 && denominator > 0)
        std::printf("  %-52s %5.2f  %s\n", what, numerator / denominator, target);
}

void PrintSummary(const SummaryReporter& r) {
    std::printf("\nBest pass times over %d records (ms)\n", kRecords);
    std::printf("  %-28s %9s %9s %9s\n", "", "1", "15", "100");
    for (int regex = 0; regex <= 1; ++regex) {
        for (int inTurn = 0; inTurn <= 1; ++inTurn) {
            std::printf("  %-28s", (std::string(regex ? "patterns" : "plain texts") +
                                    (inTurn ? ", entry by entry" : ", one scan"))
                                       .c_str());
            for (const int count : kCounts)
                std::printf(" %9.1f", r.Ms(PassName(count, regex, inTurn)));
            std::printf("\n");
        }
    }
    std::printf("Ratios\n");
    for (int regex = 0; regex <= 1; ++regex) {
        const char* kind = regex ? "patterns" : "plain texts";
        const std::string scan100 = std::string(kind) + ": 100 entries / 15, one scan";
        const std::string turn100 = std::string(kind) + ": 100 entries / 15, entry by entry";
        const std::string scan15 = std::string(kind) + ": 15 entries, one scan / entry by entry";
        const std::string scan1 = std::string(kind) + ": 15 entries / 1, one scan";
        PrintRatio(scan100.c_str(), r.Ms(PassName(100, regex, 0)), r.Ms(PassName(15, regex, 0)),
                   "(target <= 1.25)");
        PrintRatio(turn100.c_str(), r.Ms(PassName(100, regex, 1)), r.Ms(PassName(15, regex, 1)),
                   "");
        PrintRatio(scan15.c_str(), r.Ms(PassName(15, regex, 0)), r.Ms(PassName(15, regex, 1)),
                   "(target <= 1.0)");
        PrintRatio(scan1.c_str(), r.Ms(PassName(15, regex, 0)), r.Ms(PassName(1, regex, 0)), "");
    }
    std::printf("Peak memory of swapwright run whole (KB)\n");
    std::printf("  %-28s %9s %9s %9s %9s\n", "", "1", "15", "100", "100 / 15");
    for (int regex = 0; regex <= 1; ++regex) {
        const auto peak = [&r, regex](int count) {
            return r.Counter(
                "BM_Program/entries:" + std::to_string(count) + "/regex:" + std::to_string(regex),
                "peak_kb");
        };
        std::printf("  %-28s", regex ? "patterns" : "plain texts");
        for (const int count : kCounts) std::printf(" %9.0f", peak(count));
        if (peak(15) > 0) std::printf(" %9.3f", peak(100) / peak(15));
        std::printf("\n");
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintSummary(reporter);
    benchmark::Shutdown();
    return 0;
}
