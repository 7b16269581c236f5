// process_bench [PAIRS [SWAPWRIGHT...]]: swapwright's run without screens timed whole, as a
// process, against the C yardstick with the same barrier (plain_pass) over the benchmark
// database, in alternating rounds (PAIRS of them, 30 unless given), and swapwright --version
// against /bin/true for what starting the program costs. Other builds of swapwright named
// after PAIRS take part in the same rounds instead of the one built beside it, so that a
// build before a change and one after it are timed side by side. Before each run the
// pristine data file is copied and synced, so that a run's syncs send only what the run
// wrote; every pass is first checked to leave the data file and the old-record file byte
// for byte as the yardstick does.
//
// For each program it prints the best, the median and the worst of the real time and of the
// processor time (user and system) of its processes, then its ratios to the yardstick: of
// the bests, of the medians, and the median of the rounds' own ratios. Pin it to a core for
// steadier figures (taskset -c 3 build/bench/process_bench 40); TMPDIR=/dev/shm puts the
// database on a memory file system, whose syncs cost nothing, which leaves the processor's
// work alone.

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench_database.h"
#include "run_program.h"

namespace {

struct Timing {
    double realMs = 0;
    double cpuMs = 0;  // user and system time of the process
};

double Now() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double Ms(const timeval& t) {
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
}

// Runs the program to its end, its standard streams /dev/null; exits the benchmark when the
// program fails, since a failed run's time means nothing.
Timing Run(const std::vector<std::string>& arguments) {
    const double start = Now();
    rusage usage{};
    if (benchdb::Spawn(arguments, &usage) != 0) {
        std::fprintf(stderr, "process_bench: %s failed\n", arguments[0].c_str());
        std::exit(1);
    }
    Timing timing;
    timing.realMs = Now() - start;
    timing.cpuMs = Ms(usage.ru_utime) + Ms(usage.ru_stime);
    return timing;
}

std::string WholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Contender {
    const char* name;
    std::vector<std::string> command;
    bool needsFreshData;
    std::vector<Timing> timings;
};

Timing RunOnce(const benchdb::Database& db, const Contender& contender) {
    if (contender.needsFreshData) db.FreshDataFile();
    return Run(contender.command);
}

// The pass leaves the same files as the yardstick, or the comparison is void.
bool SameFiles(const benchdb::Database& db, const Contender& pass, const Contender& yardstick) {
    RunOnce(db, yardstick);
    const std::string data = WholeFile(db.dataFile), log = WholeFile(db.oldRecordFile);
    RunOnce(db, pass);
    return !log.empty() && data != WholeFile(db.pristine) && data == WholeFile(db.dataFile) &&
           log == WholeFile(db.oldRecordFile);
}

// Rounds of one run each, the order turned by one from a round to the next, after one run
// of each to warm the caches.
void RunRounds(const benchdb::Database& db, std::vector<Contender*> contenders, int rounds) {
    for (Contender* c : contenders) RunOnce(db, *c);
    for (int round = 0; round < rounds; ++round) {
        for (Contender* c : contenders) c->timings.push_back(RunOnce(db, *c));
        std::rotate(contenders.begin(), contenders.begin() + 1, contenders.end());
    }
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::vector<double> Values(const Contender& c, double Timing::*what) {
    std::vector<double> values;
    for (const Timing& t : c.timings) values.push_back(t.*what);
    return values;
}

void PrintContender(const Contender& c) {
    for (const auto& [label, what] :
         {std::pair{"real", &Timing::realMs}, std::pair{"processor", &Timing::cpuMs}}) {
        const std::vector<double> v = Values(c, what);
        std::printf("  %-34s %-9s best %7.2f  median %7.2f  worst %7.2f ms\n", c.name, label,
                    *std::min_element(v.begin(), v.end()), Median(v),
                    *std::max_element(v.begin(), v.end()));
    }
}

void PrintRatios(const Contender& a, const Contender& b) {
    for (const auto& [label, what] :
         {std::pair{"real", &Timing::realMs}, std::pair{"processor", &Timing::cpuMs}}) {
        const std::vector<double> x = Values(a, what), y = Values(b, what);
        std::vector<double> pairRatios;
        for (size_t i = 0; i < x.size(); ++i) pairRatios.push_back(x[i] / std::max(y[i], 1e-3));
        std::printf("  %-9s bests %5.3f  medians %5.3f  median of the pairs %5.3f\n", label,
                    *std::min_element(x.begin(), x.end()) / *std::min_element(y.begin(), y.end()),
                    Median(x) / Median(y), Median(pairRatios));
    }
}

Contender PassOf(const benchdb::Database& db, const char* name, const std::string& program) {
    return {name,
            {program, "--database", db.database, "--search", db.searchFile, "--old",
             db.oldRecordFile, "--force"},
            true,
            {}};
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    std::vector<std::string> programs(argv + std::min(argc, 2), argv + argc);
    if (programs.empty()) programs.push_back(SWAPWRIGHT_PROGRAM);
    const benchdb::Database db;
    Contender yardstick{"C yardstick, barrier (plain_pass)",
                        {PLAIN_PASS_PROGRAM, db.dataFile, db.oldRecordFile},
                        true,
                        {}};
    std::vector<std::string> names;
    for (size_t i = 0; i < programs.size(); ++i)
        names.push_back(programs.size() == 1 ? "swapwright"
                                             : "swapwright " + std::to_string(i + 1));
    std::vector<Contender> passes, versions;
    for (size_t i = 0; i < programs.size(); ++i) {
        passes.push_back(PassOf(db, names[i].c_str(), programs[i]));
        versions.push_back({names[i].c_str(), {programs[i], "--version"}, false, {}});
        if (!SameFiles(db, passes.back(), yardstick)) {
            std::fprintf(stderr, "process_bench: %s does not leave the files as the yardstick\n",
                         programs[i].c_str());
            return 1;
        }
    }
    Contender nothing{"/bin/true", {"/bin/true"}, false, {}};
    std::vector<Contender*> passRound = {&yardstick}, startRound = {&nothing};
    for (Contender& c : passes) passRound.push_back(&c);
    for (Contender& c : versions) startRound.push_back(&c);
    RunRounds(db, passRound, rounds);
    RunRounds(db, startRound, rounds);
    std::printf("%d rounds, %d records of %d bytes\n", rounds, db.records,
                static_cast<int>(std::filesystem::file_size(db.pristine) /
                                 static_cast<unsigned>(db.records)));
    for (size_t i = 0; i < programs.size(); ++i)
        std::printf("  %s: %s\n", names[i].c_str(), programs[i].c_str());
    std::printf("The pass\n");
    PrintContender(yardstick);
    for (const Contender& c : passes) PrintContender(c);
    for (const Contender& c : passes) {
        std::printf("%s / C yardstick\n", c.name);
        PrintRatios(c, yardstick);
    }
    std::printf("Starting: --version\n");
    PrintContender(nothing);
    for (const Contender& c : versions) PrintContender(c);
    for (const Contender& c : versions) {
        std::printf("%s --version / /bin/true\n", c.name);
        PrintRatios(c, nothing);
    }
    return 0;
}
