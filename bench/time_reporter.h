#pragma once
// The console reporter that also keeps each benchmark's real time, so that a benchmark's main
// can print the ratios its targets are given in.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace benchdb {

class TimeReporter : public benchmark::ConsoleReporter {
  public:
    using Seconds = std::map<std::string, double>;

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) seconds[run.benchmark_name()] = run.GetAdjustedRealTime() / 1e3;
        ConsoleReporter::ReportRuns(runs);
    }

    // The benchmark of that name: with --benchmark_repetitions its median stands for it;
    // seconds.end() when it did not run.
    Seconds::const_iterator Find(const std::string& name) const {
        const auto median = seconds.find(name + "_median");
        return median != seconds.end() ? median : seconds.find(name);
    }

    Seconds seconds;
};

}  // namespace benchdb
