// The whole record pass, headless, over a database of 32,767 records of 200 bytes (10 fields,
// four records in five matching) with 15 entries and an old-record file, against copying the
// data file with cp as the yardstick.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "console/console.h"
#include "console/headless.h"
#include "engine/record_pass.h"

extern char** environ;

namespace {

constexpr int kRecords = 32767;
const std::vector<std::pair<std::string, int>> kFields = {
    {"NAME", 24},  {"STREET", 30}, {"CITY", 18}, {"STATE", 2}, {"ZIP", 10},
    {"PHONE", 14}, {"EMAIL", 40},  {"COMPANY", 30}, {"NOTE", 25}, {"CODE", 6},
};  // TL = 199, records of 200 bytes

std::string Pad(std::string text, int length) {
    text.resize(static_cast<size_t>(length), ' ');
    return text;
}

struct Fixture {
    std::filesystem::path dir;
    dbfile::FieldTable fields;
    engine::SearchList list;
    std::string pristine, database, dataFile, oldRecordFile, copyTarget;

    Fixture() {
        std::string pattern = (std::filesystem::temp_directory_path() / "bench-XXXXXX").string();
        dir = ::mkdtemp(pattern.data());
        database = (dir / "BENCH").string();
        dataFile = database + ".DTA";
        oldRecordFile = (dir / "BENCH.OLD").string();
        pristine = (dir / "PRISTINE.DTA").string();
        copyTarget = (dir / "COPY.DTA").string();
        std::ofstream header(database + ".HDR", std::ios::binary);
        for (const auto& [name, length] : kFields) header << name << ',' << length << "\r\n";
        header.close();
        fields = dbfile::ReadHeader(database);
        WriteRecords();
        // Fourteen entries that miss, then the one that matches: the worst order for the search.
        const char* misses[][4] = {
            {"NAME", "C", "ZEBEDEE", "x"},   {"CITY", "", "Atlantis", "x"},
            {"STATE", "C", "ZZ", "x"},       {"ZIP", "", "99999", "x"},
            {"PHONE", "", "000-000", "x"},   {"EMAIL", "C", "@NOWHERE.", "x"},
            {"COMPANY", "", "Initech", "x"}, {"NOTE", "C", "URGENT", "x"},
            {"CODE", "", "ZZZ", "x"},        {"NAME", "", "Smithers", "x"},
            {"STREET", "", "Boulevard", "x"}, {"CITY", "C", "GOTHAM", "x"},
            {"EMAIL", "", "example.org", "x"}, {"COMPANY", "C", "ACME LTD", "x"},
        };
        for (const auto& m : misses) list.entries.push_back({m[0], m[1], m[2], m[3], 0});
        list.entries.push_back({"STREET", "C", "ELMCREST", "Ashdown", 0});
        for (auto& entry : list.entries) {
            entry.fieldNumber = engine::LookUpFieldNumber(entry.fieldName, fields);
        }
    }
    ~Fixture() { std::filesystem::remove_all(dir); }

    void WriteRecords() {
        std::ofstream data(pristine, std::ios::binary);
        for (int n = 1; n <= kRecords; ++n) {
            const std::string street = n % 5 == 0 ? "1 Oak Street" : "12 Elmcrest Road";
            data << Pad("Person " + std::to_string(n), 24) << Pad(street, 30)
                 << Pad("Springfield", 18) << "IL" << Pad(std::to_string(62700 + n % 100), 10)
                 << Pad("217-555-0100", 14) << Pad("person@example.com", 40)
                 << Pad("Widgets Inc", 30) << Pad("", 25) << Pad("A1", 6) << '\r';
        }
    }

    void FreshDataFile() {
        std::filesystem::copy_file(pristine, dataFile,
                                   std::filesystem::copy_options::overwrite_existing);
    }
};

Fixture& TheFixture() {
    static Fixture fixture;
    return fixture;
}

void BM_RecordPass(benchmark::State& state) {
    Fixture& f = TheFixture();
    console::Session session(std::make_unique<console::HeadlessBackend>());
    int16_t changed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        f.FreshDataFile();
        state.ResumeTiming();
        engine::RecordPass pass;
        engine::Prepare(pass, f.database, f.fields, f.list, f.oldRecordFile);
        engine::Run(pass);
        changed = pass.recordsChanged;
        // The program's end closes the old-record file.
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
    state.counters["changed"] = changed;
}
BENCHMARK(BM_RecordPass)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CopyDataFile(benchmark::State& state) {
    Fixture& f = TheFixture();
    for (auto _ : state) {
        const char* argv[] = {"cp", f.pristine.c_str(), f.copyTarget.c_str(), nullptr};
        pid_t child = 0;
        if (::posix_spawnp(&child, "cp", nullptr, nullptr, const_cast<char**>(argv), environ) !=
            0) {
            state.SkipWithError("cp cannot be started");
            break;
        }
        int status = 0;
        ::waitpid(child, &status, 0);
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_CopyDataFile)->Unit(benchmark::kMillisecond)->UseRealTime();

// Remembers each benchmark's time per iteration, for the closing comparison.
class RatioReporter : public benchmark::ConsoleReporter {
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
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto pass = reporter.seconds.find("BM_RecordPass/real_time");
    const auto copy = reporter.seconds.find("BM_CopyDataFile/real_time");
    if (pass != reporter.seconds.end() && copy != reporter.seconds.end()) {
        std::printf("record pass: %.1f ms, %.0f records/s\n", pass->second * 1e3,
                    kRecords / pass->second);
        std::printf("cp of the data file: %.1f ms, %.0f records/s\n", copy->second * 1e3,
                    kRecords / copy->second);
        std::printf("pass / copy: %.2f (target: at most 6)\n", pass->second / copy->second);
    }
    benchmark::Shutdown();
    return 0;
}
