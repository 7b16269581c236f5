// The pass and its undo against what the disk costs, in one run: over a database of 32,767
// records of 200 bytes (four records in five changed, 15 entries, an old-record file), the
// pass through the screens' code (headless device, and the terminal device on a
// pseudo-terminal), the run without screens, RESTORA of that run's log, the plain C
// yardstick with one write per run of changed records and with one write per block, and cp
// of the data file. Then the ratios, the system calls of a pass, the bytes sent to the
// terminal, and the peak memory of the two programs run whole on 100 and 32,767 records.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_database.h"
#include "console/console.h"
#include "console/headless.h"
#include "console/terminal.h"
#include "dbfile/item_file.h"
#include "engine/progress.h"
#include "engine/record_pass.h"
#include "engine/search_list.h"
#include "plain_loop.h"
#include "replace/batch.h"
#include "run_program.h"
#include "undo/restora.h"

namespace {

using benchdb::kRecords;

std::string WholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The system's file operations, counted.
struct CountingOps : dbfile::FileOps {
    long long calls = 0;
    long long writes = 0;
    long long syncs = 0;
    dbfile::FileOps& real = dbfile::SystemFileOps();
    int Open(const char* p, int f, mode_t m) override { return ++calls, real.Open(p, f, m); }
    ssize_t Pread(int fd, void* b, size_t s, off_t o) override {
        return ++calls, real.Pread(fd, b, s, o);
    }
    ssize_t Pwrite(int fd, const void* b, size_t s, off_t o) override {
        ++writes;
        return ++calls, real.Pwrite(fd, b, s, o);
    }
    int Fsync(int fd) override { return ++calls, ++syncs, real.Fsync(fd); }
    off_t FileSize(int fd) override { return ++calls, real.FileSize(fd); }
    int Close(int fd) override { return ++calls, real.Close(fd); }
    int Unlink(const char* p) override { return ++calls, real.Unlink(p); }
    int Fstat(int fd, struct stat* s) override { return ++calls, real.Fstat(fd, s); }
    int Lstat(const char* p, struct stat* s) override { return ++calls, real.Lstat(p, s); }
    int Flock(int fd, int operation) override { return ++calls, real.Flock(fd, operation); }
};

// A device that hands everything to another and, when the run is over, leaves behind how
// many system calls that one made to look at the terminal and the signals.
class CountedDevice : public console::Backend {
  public:
    CountedDevice(std::unique_ptr<console::Backend> real, long long& calls)
        : real_(std::move(real)), calls_(calls) {}
    ~CountedDevice() override { calls_ = real_->InputSystemCalls(); }
    void Present(const console::Screen& s, bool urgent) override { real_->Present(s, urgent); }
    std::optional<console::InputEvent> NextInput(int ms) override { return real_->NextInput(ms); }
    std::optional<console::InputEvent> NextInputIfDue() override { return real_->NextInputIfDue(); }
    long long InputSystemCalls() const override { return real_->InputSystemCalls(); }
    bool HungUp() const override { return real_->HungUp(); }
    void Beep() override { real_->Beep(); }
    double SecondsSinceMidnight() override { return real_->SecondsSinceMidnight(); }

  private:
    std::unique_ptr<console::Backend> real_;
    long long& calls_;
};

struct Fixture : benchdb::Database {
    dbfile::FieldTable fields = dbfile::ReadHeader(database);
    engine::SearchList list = engine::ReadSearchTextFile(searchFile, fields);
    std::vector<plainloop::Entry> entries = plainloop::Entries(benchdb::kFields, list);
    std::string copyTarget = (dir / "COPY.DTA").string();
    std::string changed = (dir / "CHANGED.DTA").string();  // the data file after the run
    std::string runLog = (dir / "RUN.OLD").string();       // the run's old-record file

    explicit Fixture(int recordCount = kRecords) : benchdb::Database(recordCount) {
        FreshDataFile();
        RunBatchOnce();
        std::filesystem::copy_file(dataFile, changed);
        std::filesystem::copy_file(oldRecordFile, runLog);
        ::sync();  // nothing the fixture wrote is left for a run's sync to send
    }

    int RunBatchOnce() const {
        replace::BatchOptions options;
        options.databaseName = database;
        options.searchFiles = {searchFile};
        options.oldRecordFileName = oldRecordFile;
        options.force = true;
        std::ostringstream out, err;
        return replace::RunBatch(options, console::MakeCommandLineBackend, {out, err, false});
    }

    void ChangedDataFile() const { CopySynced(changed, dataFile); }
};

Fixture& TheFixture() {
    static Fixture fixture;
    return fixture;
}

Fixture& SmallFixture() {
    static Fixture fixture(100);
    return fixture;
}

// The pass as the screen program runs it after F9: progress screen drawn, old-record file
// written and closed.
void ScreensPass(const Fixture& f, dbfile::FileOps& ops) {
    engine::PassSettings settings;
    settings.databaseName = f.database;
    settings.fields = &f.fields;
    settings.list = &f.list;
    settings.oldRecordFileName = f.oldRecordFile;
    engine::ScreenProgress progress;
    engine::RunPass(settings, progress, ops);
}

void BM_ScreensPass(benchmark::State& state) {
    const Fixture& f = TheFixture();
    console::Session session(std::make_unique<console::HeadlessBackend>());
    CountingOps ops;
    long long calls = 0, writes = 0, syncs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        f.FreshDataFile();
        calls = ops.calls;
        writes = ops.writes;
        syncs = ops.syncs;
        state.ResumeTiming();
        ScreensPass(f, ops);
    }
    state.counters["file_calls"] = static_cast<double>(ops.calls - calls);
    state.counters["writes"] = static_cast<double>(ops.writes - writes);
    state.counters["syncs"] = static_cast<double>(ops.syncs - syncs);
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_ScreensPass)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reads what the device sends to the pseudo-terminal while the pass runs, and counts it.
class TerminalReader {
  public:
    explicit TerminalReader(int master) : master_(master), thread_([this] { Read(); }) {}
    ~TerminalReader() {
        stop_ = true;
        thread_.join();
    }
    long long bytes() const { return bytes_; }

  private:
    void Read() {
        char chunk[65536];
        pollfd watched{master_, POLLIN, 0};
        while (!stop_) {
            if (::poll(&watched, 1, 10) <= 0) continue;
            const ssize_t got = ::read(master_, chunk, sizeof chunk);
            if (got > 0) bytes_ += got;
        }
    }
    int master_;
    std::atomic<bool> stop_{false};
    std::atomic<long long> bytes_{0};
    std::thread thread_;
};

// The same pass on the terminal device, on a pseudo-terminal of 80 x 25.
void BM_ScreensPassOnTerminal(benchmark::State& state) {
    const Fixture& f = TheFixture();
    int master = -1, slave = -1;
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    {
        TerminalReader reader(master);
        std::unique_ptr<console::Backend> device;
        try {
            device = console::MakeTerminalBackendOn({slave, slave, "xterm-256color"});
        } catch (const std::exception& failure) {
            state.SkipWithError(failure.what());
        }
        if (device) {
            console::Backend* terminal = device.get();
            console::Session session(std::move(device));
            // The most of any pass: the first one draws the progress screen over an empty one.
            long long mostBytes = 0, mostCalls = 0;
            double mostCallsPerMs = 0;
            for (auto _ : state) {
                state.PauseTiming();
                f.FreshDataFile();
                ::usleep(20000);  // what came before has been read
                const long long bytes = reader.bytes();
                const long long calls = terminal->InputSystemCalls();
                const auto start = std::chrono::steady_clock::now();
                state.ResumeTiming();
                ScreensPass(f, dbfile::SystemFileOps());
                state.PauseTiming();
                const double ms = std::chrono::duration<double, std::milli>(
                                      std::chrono::steady_clock::now() - start)
                                      .count();
                ::usleep(20000);
                mostBytes = std::max(mostBytes, reader.bytes() - bytes);
                const long long passCalls = terminal->InputSystemCalls() - calls;
                mostCalls = std::max(mostCalls, passCalls);
                mostCallsPerMs = std::max(mostCallsPerMs, passCalls / ms);
                state.ResumeTiming();
            }
            state.counters["terminal_bytes"] = static_cast<double>(mostBytes);
            state.counters["input_calls"] = static_cast<double>(mostCalls);
            state.counters["input_calls_per_ms"] = mostCallsPerMs;
        }
    }
    ::close(slave);
    ::close(master);
}
BENCHMARK(BM_ScreensPassOnTerminal)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole run without screens on the command-line device, header and search file included.
void BM_BatchRun(benchmark::State& state) {
    const Fixture& f = TheFixture();
    replace::BatchOptions options;
    options.databaseName = f.database;
    options.searchFiles = {f.searchFile};
    options.oldRecordFileName = f.oldRecordFile;
    options.force = true;
    long long calls = 0;
    const auto device = [&calls] {
        return std::make_unique<CountedDevice>(console::MakeCommandLineBackend(), calls);
    };
    int status = 0;
    for (auto _ : state) {
        state.PauseTiming();
        f.FreshDataFile();
        std::ostringstream out, err;
        state.ResumeTiming();
        status = replace::RunBatch(options, device, {out, err, false});
    }
    if (status != 0) state.SkipWithError("the run failed");
    state.counters["input_calls"] = static_cast<double>(calls);
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_BatchRun)->Unit(benchmark::kMillisecond)->UseRealTime();

// The preview (--dry-run): the same pass, every change listed, nothing written.
void BM_BatchPreview(benchmark::State& state) {
    const Fixture& f = TheFixture();
    replace::BatchOptions options;
    options.databaseName = f.database;
    options.searchFiles = {f.searchFile};
    options.dryRun = true;
    f.FreshDataFile();
    int status = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::ostringstream out, err;
        state.ResumeTiming();
        status = replace::RunBatch(options, console::MakeCommandLineBackend, {out, err, false});
    }
    if (status != 0) state.SkipWithError("the preview failed");
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_BatchPreview)->Unit(benchmark::kMillisecond)->UseRealTime();

// RESTORA writing back the whole log of that run into the data file the run left.
void BM_Restora(benchmark::State& state) {
    const Fixture& f = TheFixture();
    const std::string pristine = WholeFile(f.pristine);
    console::Session session(console::MakeCommandLineBackend());
    CountingOps ops;
    long long calls = 0, writes = 0;
    int status = 0;
    bool restored = true;
    for (auto _ : state) {
        state.PauseTiming();
        f.ChangedDataFile();
        calls = ops.calls;
        writes = ops.writes;
        std::ostringstream out, err;
        state.ResumeTiming();
        status = undo::RunRestora({f.database, f.runLog}, out, err, false, ops);
        state.PauseTiming();
        restored = restored && WholeFile(f.dataFile) == pristine;
        state.ResumeTiming();
    }
    if (status != 0 || !restored) state.SkipWithError("the restore did not give the original");
    state.counters["file_calls"] = static_cast<double>(ops.calls - calls);
    state.counters["writes"] = static_cast<double>(ops.writes - writes);
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_Restora)->Unit(benchmark::kMillisecond)->UseRealTime();

// The yardstick counts only if it leaves both files as the pass leaves them.
bool SameAsThePass(const Fixture& f, plainloop::Writes mode, plainloop::Barrier barrier) {
    f.FreshDataFile();
    plainloop::Pass(f.dataFile, f.oldRecordFile, kRecords, f.fields.totalLength, f.entries, mode,
                    barrier);
    return WholeFile(f.dataFile) == WholeFile(f.changed) &&
           WholeFile(f.oldRecordFile) == WholeFile(f.runLog);
}

// range(0): 0 one write per run of adjacent changed records, 1 one write per block, 2 one
// write per block after the barrier (the log synced before each block's data writes, its
// folder once), as the pass does.
void BM_Yardstick(benchmark::State& state) {
    const Fixture& f = TheFixture();
    const auto mode =
        state.range(0) == 0 ? plainloop::Writes::kPerRun : plainloop::Writes::kPerBlock;
    const auto barrier =
        state.range(0) == 2 ? plainloop::Barrier::kBeforeEachBlock : plainloop::Barrier::kNone;
    if (!SameAsThePass(f, mode, barrier)) {
        state.SkipWithError("the C loop does not leave the files as the pass does");
        return;
    }
    plainloop::Outcome outcome;
    for (auto _ : state) {
        state.PauseTiming();
        f.FreshDataFile();
        state.ResumeTiming();
        outcome = plainloop::Pass(f.dataFile, f.oldRecordFile, kRecords, f.fields.totalLength,
                                  f.entries, mode, barrier);
    }
    state.counters["changed"] = outcome.changed;
    state.counters["data_writes"] = static_cast<double>(outcome.dataWrites);
    state.counters["syncs"] = static_cast<double>(outcome.syncs);
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_Yardstick)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CopyDataFile(benchmark::State& state) {
    const Fixture& f = TheFixture();
    for (auto _ : state) {
        if (benchdb::Spawn({"/bin/cp", f.pristine, f.copyTarget}) != 0) {
            state.SkipWithError("cp failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_CopyDataFile)->Unit(benchmark::kMillisecond)->UseRealTime();

// The run's log with its lines eight times over (each later line writes the same image
// again): a log far longer than the database.
std::string LongLog(const Fixture& f) {
    const std::string path = (f.dir / "LONG.OLD").string();
    if (!std::filesystem::exists(path)) {
        std::string lines = WholeFile(f.runLog);
        lines.resize(lines.find('\x1a'));
        std::ofstream out(path, std::ios::binary);
        for (int copy = 0; copy < 8; ++copy) out << lines;
        out << '\x1a';
    }
    return path;
}

// The programs run whole: range(0) 0 for swapwright's run without screens, 1 for restora of
// its log, 2 for restora of a log eight times as long; range(1) the records of the database.
// Peak memory in KB, measured by a small process between, so the time includes starting
// that one too.
void BM_Program(benchmark::State& state) {
    const Fixture& f = state.range(1) == kRecords ? TheFixture() : SmallFixture();
    const bool restore = state.range(0) >= 1;
    const std::string peakFile = (f.dir / "PEAK.TXT").string();
    std::vector<std::string> command = {PEAK_MEMORY_PROGRAM, peakFile};
    if (restore) {
        const std::string log = state.range(0) == 2 ? LongLog(f) : f.runLog;
        command.insert(command.end(), {RESTORA_PROGRAM, f.database, log});
    } else {
        command.insert(command.end(), {SWAPWRIGHT_PROGRAM, "--database", f.database, "--search",
                                       f.searchFile, "--old", f.oldRecordFile, "--force"});
    }
    for (auto _ : state) {
        state.PauseTiming();
        if (restore) {
            f.ChangedDataFile();
        } else {
            f.FreshDataFile();
        }
        state.ResumeTiming();
        if (benchdb::Spawn(command) != 0) {
            state.SkipWithError("the program failed");
            break;
        }
    }
    state.counters["peak_kb"] = std::stod("0" + WholeFile(peakFile));
}
BENCHMARK(BM_Program)
    ->ArgsProduct({{0, 1}, {100, kRecords}})
    ->Args({2, kRecords})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Keeps each benchmark's best time per iteration and its counters, for the closing summary;
// with --benchmark_repetitions the best repetition counts, as others' work on the machine
// only ever makes a run slower.
class SummaryReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate || run.error_occurred) continue;
            std::string name = run.benchmark_name();
            name = name.substr(0, name.rfind("/real_time"));
            const double time = run.GetAdjustedRealTime() / 1e3;
            const auto [at, added] = seconds.emplace(name, time);
            if (!added) at->second = std::min(at->second, time);
            for (const auto& [counter, value] : run.counters) counters[name][counter] = value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double Ms(const std::string& name) const {
        const auto at = seconds.find(name);
        return at == seconds.end() ? 0 : at->second * 1e3;
    }
    double Counter(const std::string& name, const std::string& counter) const {
        const auto at = counters.find(name);
        if (at == counters.end()) return 0;
        const auto value = at->second.find(counter);
        return value == at->second.end() ? 0 : static_cast<double>(value->second);
    }

  private:
    std::map<std::string, double> seconds;
    std::map<std::string, std::map<std::string, benchmark::Counter>> counters;
};

void PrintRatio(const char* what, double numerator, double denominator, const char* target) {
    if (numerator > 0 && denominator > 0)
        std::printf("  %-52s %5.2f  %s\n", what, numerator / denominator, target);
}

void PrintSummary(const SummaryReporter& r) {
    const double screens = r.Ms("BM_ScreensPass"), terminal = r.Ms("BM_ScreensPassOnTerminal");
    const double batch = r.Ms("BM_BatchRun"), restora = r.Ms("BM_Restora");
    const double perRun = r.Ms("BM_Yardstick/0"), perBlock = r.Ms("BM_Yardstick/1");
    const double withBarrier = r.Ms("BM_Yardstick/2");
    const double cp = r.Ms("BM_CopyDataFile");
    std::printf("\nBest times over %d records (ms)\n", kRecords);
    const std::pair<const char*, double> times[] = {
        {"screens' pass, headless device", screens},
        {"screens' pass, terminal device", terminal},
        {"run without screens", batch},
        {"preview (--dry-run)", r.Ms("BM_BatchPreview")},
        {"RESTORA of the run's log", restora},
        {"C yardstick, one write per run", perRun},
        {"C yardstick, one write per block", perBlock},
        {"C yardstick, one write per block, barrier before each", withBarrier},
        {"cp of the data file", cp},
    };
    for (const auto& [what, ms] : times) std::printf("  %-52s %7.1f\n", what, ms);
    std::printf("Ratios\n");
    PrintRatio("screens' pass (headless) / run without screens", screens, batch, "(target <= 1.1)");
    PrintRatio("screens' pass (terminal) / run without screens", terminal, batch,
               "(target <= 1.1)");
    PrintRatio("run without screens / yardstick with the barrier", batch, withBarrier,
               "(target <= 1.0)");
    PrintRatio("run without screens / yardstick per block", batch, perBlock, "");
    PrintRatio("run without screens / yardstick per run", batch, perRun, "");
    PrintRatio("RESTORA / run without screens", restora, batch, "(target <= 1.0)");
    PrintRatio("screens' pass (headless) / cp", screens, cp, "");
    PrintRatio("run without screens / cp", batch, cp, "");
    PrintRatio("RESTORA / cp", restora, cp, "");
    PrintRatio("yardstick per block / cp", perBlock, cp, "");
    std::printf("System calls of one pass\n");
    std::printf("  %-52s %7.0f (%0.f writes)\n", "file calls, screens' pass",
                r.Counter("BM_ScreensPass", "file_calls"), r.Counter("BM_ScreensPass", "writes"));
    std::printf("  %-52s %7.0f (%0.f writes)\n", "file calls, RESTORA",
                r.Counter("BM_Restora", "file_calls"), r.Counter("BM_Restora", "writes"));
    std::printf("  %-52s %7.0f\n", "data file writes, yardstick per block",
                r.Counter("BM_Yardstick/1", "data_writes"));
    std::printf("  %-52s %7.0f (yardstick with the barrier %.0f)\n", "syncs, screens' pass",
                r.Counter("BM_ScreensPass", "syncs"), r.Counter("BM_Yardstick/2", "syncs"));
    std::printf("  %-52s %7.0f (%.2f per ms; target <= 2)\n",
                "terminal and signal calls, terminal device",
                r.Counter("BM_ScreensPassOnTerminal", "input_calls"),
                r.Counter("BM_ScreensPassOnTerminal", "input_calls_per_ms"));
    std::printf("  %-52s %7.0f\n", "terminal and signal calls, run without screens",
                r.Counter("BM_BatchRun", "input_calls"));
    std::printf("  %-52s %7.0f (target < 65536)\n", "bytes sent to the terminal during the pass",
                r.Counter("BM_ScreensPassOnTerminal", "terminal_bytes"));
    std::printf("Peak memory of the whole program (KB), 100 and %d records\n", kRecords);
    for (const auto& [what, program] :
         {std::pair{"swapwright, run without screens", 0}, std::pair{"restora of its log", 1}}) {
        const std::string base = "BM_Program/" + std::to_string(program) + "/";
        std::printf("  %-52s %7.0f %7.0f\n", what, r.Counter(base + "100", "peak_kb"),
                    r.Counter(base + std::to_string(kRecords), "peak_kb"));
    }
    std::printf("  %-52s %7s %7.0f (%.0f MB log)\n", "restora of a log eight times as long", "",
                r.Counter("BM_Program/2/" + std::to_string(kRecords), "peak_kb"),
                std::filesystem::file_size(TheFixture().runLog) * 8 / 1e6);
}

}  // namespace

int main(int argc, char** argv) {
    // The terminal device draws in UTF-8.
    ::setenv("LC_ALL", "C.UTF-8", 1);
    benchmark::Initialize(&argc, argv);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintSummary(reporter);
    benchmark::Shutdown();
    return 0;
}
