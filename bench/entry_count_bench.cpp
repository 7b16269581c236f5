// What the number of entries costs: the pass over the benchmark database (32,767 records of
// 200 bytes, four in five changed, an old-record file written) with 1, 15 and 100 entries,
// as plain texts and as the same texts written as patterns (--regex). The 100 are 85 that
// match nothing, then the benchmark's 15; the one is the entry that matches. The 85 are
// corrections of typing errors, or five letters drawn from QXZJK; as patterns, also written so
// that the pattern reader gives up on every one of the 100 (the first byte as an octal
// escape), which leaves each to be matched in turn. Each is run with each field scanned once
// for all its entries and with every entry searched in turn (the search as it was before the
// scans). Then the ratios, and the time and peak memory of swapwright run whole with 1, 15
// and 100 entries, with the ratios of 100 entries to 15.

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

// Measures how the time of the pass and the memory of the whole program grow with the number of
// entries. EntriesOf makes the lists, the fixture writes each to a search file once, as plain
// texts or patterns, and BM_Pass and BM_Program both read those files. The reporter keeps best
// times and counters under each benchmark's name, and PrintSummary builds the same names again to
// find them. A change to a benchmark's name or argument names must therefore be made in both
// places, or its figures come out as 0.
constexpr int kMisses = 85;
// The columns of the summary, which have to be among the counts the benchmarks are registered
// with.
const int kCounts[] = {1, 15, 100};

// Entries as four texts: field, case flag, search text, replace text.
using Entry = std::array<std::string, 4>;

// How the 85 entries that match nothing are written.
enum Misses {
    kCorrections = 0,  // corrections of typing errors
    kLetters = 1,      // five letters drawn from QXZJK
    kUnread = 2,       // corrections, and as patterns all 100 in a form the reader gives up on
};

// Entries that find nothing here, spread over every field, every other one case-free.
std::vector<Entry> MissesOf(Misses misses) {
    static const char* const kWords[] = {"Springfeild", "Stret", "Avenu",  "Mr.Smith", "Dr ",
                                         "Lane Rd",     "#N/A",  "Unknwn", "Co.Ltd",   "n/a"};
    static constexpr std::string_view kLetterSet = "QXZJK";
    std::vector<Entry> entries;
    uint32_t draw = 7;  // a fixed sequence of letters
    for (int i = 0; i < kMisses; ++i) {
        const auto& field = benchdb::kFields[static_cast<size_t>(i) % benchdb::kFields.size()];
        std::string text = std::string(kWords[i % 10]) + std::to_string(i);
        if (misses == kLetters) {
            text.clear();
            for (int k = 0; k < 5; ++k) {
                draw = draw * 1103515245 + 12345;
                text += kLetterSet[(draw >> 16) % kLetterSet.size()];
            }
        }
        const bool caseFree = i % 2 == 1;
        if (caseFree) {
            for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        entries.push_back({field.first, caseFree ? "C" : "", text, "x"});
    }
    return entries;
}

std::vector<Entry> EntriesOf(int count, Misses misses) {
    std::vector<Entry> entries;
    if (count == 100) entries = MissesOf(misses);
    const size_t first = count == 1 ? benchdb::kEntries.size() - 1 : 0;
    for (size_t i = first; i < benchdb::kEntries.size(); ++i) {
        const auto& e = benchdb::kEntries[i];
        entries.push_back({e[0], e[1], e[2], e[3]});
    }
    return entries;
}

// The pattern that matches what the plain text matches, with its first byte as an octal
// escape: a digit escape, which the pattern reader gives up on, and which upper case leaves
// as it is.
std::string UnreadPatternOf(std::string_view text) {
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\%03o", static_cast<unsigned char>(text[0]));
    return escape + benchdb::PatternOf(text.substr(1));
}

std::string SearchFileOf(const std::vector<Entry>& entries, bool patterns, bool unread) {
    std::string text;
    for (const Entry& e : entries) {
        const std::string search = !patterns ? e[2]
                                   : unread  ? UnreadPatternOf(e[2])
                                             : benchdb::PatternOf(e[2]);
        text += '"' + e[0] + "\",\"" + e[1] + "\",\"" + search + "\",\"" + e[3] + "\"\r\n";
    }
    return text + '\x1a';
}

struct Fixture : benchdb::Database {
    dbfile::FieldTable fields = dbfile::ReadHeader(database);

    // The search text file of count entries, as plain texts or as patterns.
    std::string SearchFile(int count, bool patterns, Misses misses) const {
        const std::string path = (dir / ("S" + std::to_string(count) + (patterns ? "R" : "") +
                                         std::to_string(misses) + ".TXT"))
                                     .string();
        if (!std::filesystem::exists(path)) {
            std::ofstream(path, std::ios::binary)
                << SearchFileOf(EntriesOf(count, misses), patterns, misses == kUnread);
        }
        return path;
    }
};

const Fixture& TheFixture() {
    static const Fixture fixture;
    return fixture;
}

// range(0): entries; range(1): 1 for patterns; range(2): 1 for every entry in turn;
// range(3): the misses.
void BM_Pass(benchmark::State& state) {
    const Fixture& f = TheFixture();
    const int count = static_cast<int>(state.range(0));
    const bool patterns = state.range(1) == 1;
    const auto misses = static_cast<Misses>(state.range(3));
    const engine::SearchList list =
        engine::ReadSearchTextFile(f.SearchFile(count, patterns, misses), f.fields);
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
// The 100 with the other misses (plain texts are never unread): entries, regex, misses.
const std::vector<std::array<int, 3>> kOtherMisses = {
    {100, 0, kLetters}, {100, 1, kLetters}, {100, 1, kUnread}};
BENCHMARK(BM_Pass)
    ->ArgNames({"entries", "regex", "in_turn", "misses"})
    ->ArgsProduct({{1, 15, 100}, {0, 1}, {0, 1}, {kCorrections}})
    ->Apply([](benchmark::internal::Benchmark* b) {
        for (const auto& [count, regex, misses] : kOtherMisses) {
            for (const int inTurn : {0, 1}) b->Args({count, regex, inTurn, misses});
        }
    })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// swapwright run whole: range(0) entries, range(1) 1 for --regex, range(2) the misses; peak
// memory in KB.
void BM_Program(benchmark::State& state) {
    const Fixture& f = TheFixture();
    const bool patterns = state.range(1) == 1;
    const auto misses = static_cast<Misses>(state.range(2));
    const std::string peakFile = (f.dir / "PEAK.TXT").string();
    std::vector<std::string> command = {
        PEAK_MEMORY_PROGRAM,
        peakFile,
        SWAPWRIGHT_PROGRAM,
        "--database",
        f.database,
        "--search",
        f.SearchFile(static_cast<int>(state.range(0)), patterns, misses),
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
    ->ArgNames({"entries", "regex", "misses"})
    ->ArgsProduct({{1, 15, 100}, {0, 1}, {kCorrections}})
    ->Apply([](benchmark::internal::Benchmark* b) {
        for (const auto& [count, regex, misses] : kOtherMisses) b->Args({count, regex, misses});
    })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Each benchmark's best time and its counters, for the summary; with repetitions the best
// counts, as others' work on the machine only ever makes a run slower.
class SummaryReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // A failed run must not enter as the fastest time, and aggregates such as the mean are
            // not runs of their own.
            if (run.run_type == Run::RT_Aggregate || run.error_occurred) continue;
            std::string name = run.benchmark_name();
            // Cuts the suffix that UseRealTime adds, so the keys equal the names PrintSummary
            // builds. Without the suffix rfind gives npos and the name stays whole.
            name = name.substr(0, name.rfind("/real_time"));
            const double ms = run.GetAdjustedRealTime();
            const auto [at, added] = best.emplace(name, ms);
            if (!added) at->second = std::min(at->second, ms);
            // Times keep the minimum, but a counter keeps the value of the last repetition
            // reported.
            for (const auto& [counter, value] : run.counters) counters[name][counter] = value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // Gives 0 for a benchmark that was filtered out or failed, which PrintRatio takes as no
    // figure.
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

std::string PassName(int count, int regex, int inTurn, int misses = kCorrections) {
    return "BM_Pass/entries:" + std::to_string(count) + "/regex:" + std::to_string(regex) +
           "/in_turn:" + std::to_string(inTurn) + "/misses:" + std::to_string(misses);
}

std::string ProgramName(int count, int regex, int misses = kCorrections) {
    return "BM_Program/entries:" + std::to_string(count) + "/regex:" + std::to_string(regex) +
           "/misses:" + std::to_string(misses);
}

void PrintRatio(const std::string& what, double numerator, double denominator, const char* target) {
    if (numerator > 0 && denominator > 0)
        std::printf("  %-58s %5.2f  %s\n", what.c_str(), numerator / denominator, target);
}

const char* const kMissNames[] = {"corrections", "QXZJK", "unread"};

void PrintSummary(const SummaryReporter& r) {
    std::printf("\nBest pass times over %d records (ms)\n", kRecords);
    std::printf("  %-28s %9s %9s %9s %9s %9s\n", "", "1", "15", "100", "100 QXZJK", "100 unread");
    for (int regex = 0; regex <= 1; ++regex) {
        for (int inTurn = 0; inTurn <= 1; ++inTurn) {
            std::printf("  %-28s", (std::string(regex ? "patterns" : "plain texts") +
                                    (inTurn ? ", entry by entry" : ", one scan"))
                                       .c_str());
            for (const int count : kCounts)
                std::printf(" %9.1f", r.Ms(PassName(count, regex, inTurn)));
            for (const int misses : {kLetters, kUnread})
                std::printf(" %9.1f", r.Ms(PassName(100, regex, inTurn, misses)));
            std::printf("\n");
        }
    }
    std::printf("Ratios\n");
    for (int regex = 0; regex <= 1; ++regex) {
        const std::string kind = regex ? "patterns" : "plain texts";
        for (const int misses : {kCorrections, kLetters, kUnread}) {
            const std::string of = std::string(" (misses: ") + kMissNames[misses] + ")";
            PrintRatio(kind + ": 100 entries / 15, one scan" + of,
                       r.Ms(PassName(100, regex, 0, misses)), r.Ms(PassName(15, regex, 0)),
                       misses == kUnread ? "" : "(target <= 1.25)");
            PrintRatio(kind + ": 100 entries / 15, entry by entry" + of,
                       r.Ms(PassName(100, regex, 1, misses)), r.Ms(PassName(15, regex, 1)), "");
        }
        PrintRatio(kind + ": 15 entries, one scan / entry by entry", r.Ms(PassName(15, regex, 0)),
                   r.Ms(PassName(15, regex, 1)), "(target <= 1.0)");
        PrintRatio(kind + ": 15 entries / 1, one scan", r.Ms(PassName(15, regex, 0)),
                   r.Ms(PassName(1, regex, 0)), "");
    }
    std::printf("swapwright run whole: best time (ms) and peak memory (KB)\n");
    std::printf("  %-12s %-12s %9s %9s %9s %9s\n", "", "misses", "1", "15", "100", "100 / 15");
    for (int regex = 0; regex <= 1; ++regex) {
        for (const int misses : {kCorrections, kLetters, kUnread}) {
            if (r.Ms(ProgramName(100, regex, misses)) == 0) continue;
            const auto ms = [&](int count) {
                return r.Ms(count == 100 ? ProgramName(100, regex, misses)
                                         : ProgramName(count, regex));
            };
            const auto peak = [&](int count) {
                return r.Counter(
                    count == 100 ? ProgramName(100, regex, misses) : ProgramName(count, regex),
                    "peak_kb");
            };
            std::printf("  %-12s %-12s", regex ? "patterns" : "plain texts", kMissNames[misses]);
            for (const int count : kCounts) std::printf(" %9.1f", ms(count));
            if (ms(15) > 0) std::printf(" %9.2f  time (target <= 1.25)", ms(100) / ms(15));
            std::printf("\n  %-12s %-12s", "", "");
            for (const int count : kCounts) std::printf(" %9.0f", peak(count));
            if (peak(15) > 0)
                std::printf(" %9.0f  peak KB more (target <= 512)", peak(100) - peak(15));
            std::printf("\n");
        }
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
