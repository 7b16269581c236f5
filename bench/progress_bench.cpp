// What the screens add to each record of a pass: the record loop's polling point and the
// progress screen's updates (the count read, four records in five the count changed), on
// the headless device and on the terminal device (ncursesw on a pseudo-terminal of 80 x 25,
// read by a thread). Without the progress screen the polling point alone, as batch mode
// pays it on the command-line device.

#include <benchmark/benchmark.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <thread>

#include "console/console.h"
#include "console/headless.h"
#include "console/terminal.h"
#include "engine/progress.h"

namespace {

constexpr int16_t kRecords = 32767;

// A pseudo-terminal of 80 x 25 whose output a thread reads and throws away.
class DrainedTerminal {
  public:
    DrainedTerminal() {
        winsize size{};
        size.ws_row = 25;
        size.ws_col = 80;
        if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) return;
        reader_ = std::thread([this] { Drain(); });
    }
    ~DrainedTerminal() {
        stop_ = true;
        if (reader_.joinable()) reader_.join();
        if (slave_ >= 0) ::close(slave_);
        if (master_ >= 0) ::close(master_);
    }
    DrainedTerminal(const DrainedTerminal&) = delete;
    DrainedTerminal& operator=(const DrainedTerminal&) = delete;
    int slave() const { return slave_; }

  private:
    void Drain() {
        char chunk[65536];
        pollfd watched{master_, POLLIN, 0};
        while (!stop_) {
            if (::poll(&watched, 1, 10) > 0) [[maybe_unused]]
                const ssize_t got = ::read(master_, chunk, sizeof chunk);
        }
    }
    int master_ = -1;
    int slave_ = -1;
    std::atomic<bool> stop_{false};
    std::thread reader_;
};

// One record's screen work as the record loop does it.
void RecordOnScreen(engine::ProgressDisplay& display, int16_t recordNumber,
                    int16_t& recordsChanged) {
    console::Poll();
    engine::ShowRecordRead(display, recordNumber);
    if (recordNumber % 5 != 0) engine::ShowChanged(display, ++recordsChanged);
}

void RunRecords(benchmark::State& state) {
    engine::ProgressDisplay display;
    engine::Paint(display, kRecords, "BENCH", 10, 15);
    int16_t recordNumber = 0;
    int16_t recordsChanged = 0;
    for (auto _ : state) {
        if (recordNumber == kRecords) {
            recordNumber = 0;
            recordsChanged = 0;
        }
        RecordOnScreen(display, ++recordNumber, recordsChanged);
    }
    console::Flush();
    state.SetItemsProcessed(state.iterations());
}

void BM_RecordOnHeadlessScreen(benchmark::State& state) {
    console::Session session(std::make_unique<console::HeadlessBackend>());
    RunRecords(state);
}
BENCHMARK(BM_RecordOnHeadlessScreen);

void BM_RecordOnTerminalScreen(benchmark::State& state) {
    DrainedTerminal terminal;
    if (terminal.slave() < 0) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    console::Session session(
        console::MakeTerminalBackendOn({terminal.slave(), terminal.slave(), "xterm-256color"}));
    RunRecords(state);
}
BENCHMARK(BM_RecordOnTerminalScreen);

// Batch mode's polling point, on a pseudo-terminal as when the run is started from a shell.
void BM_RecordPollInBatchMode(benchmark::State& state) {
    DrainedTerminal terminal;
    if (terminal.slave() < 0) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    console::Session session(console::MakeCommandLineBackendOn(terminal.slave()));
    for (auto _ : state) console::Poll();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RecordPollInBatchMode);

}  // namespace

BENCHMARK_MAIN();
