// The device of a command-line program: no screen, only F10, Alt-0 and the quit signals; for
// a program that asks, every key as well.

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <deque>
#include <exception>

#include "console/answer_keys.h"
#include "console/key_decoder.h"
#include "console/look_gate.h"
#include "console/terminal.h"
#include "console/terminal_signals.h"

namespace console {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kEscDelayMs = 25;

// The modes the terminal was found in, for the paths that bypass destructors.
int modesFd = -1;
termios foundModes{};
std::terminate_handler previousTerminate = nullptr;

// A job that changes the modes of its controlling terminal while in the background is
// stopped (SIGTTOU), and one that reads it is stopped too (SIGTTIN); a terminal that is not
// the controlling one may be used freely.
bool MayUseTerminal(int fd) {
    const pid_t foreground = tcgetpgrp(fd);
    if (foreground == -1) return errno == ENOTTY;
    return foreground == getpgrp();
}

// A terminal whose far side has closed answers every question about it with EIO.
bool TerminalGone(int fd) {
    return tcgetpgrp(fd) == -1 && errno == EIO;
}

// Moved to the background meanwhile, the shell holds the terminal: leave it alone.
void RestoreFoundModes() {
    if (modesFd < 0) return;
    if (MayUseTerminal(modesFd)) tcsetattr(modesFd, TCSANOW, &foundModes);
    modesFd = -1;
}

[[noreturn]] void RestoreThenTerminate() {
    RestoreFoundModes();
    if (previousTerminate != nullptr) previousTerminate();
    std::abort();
}

// Characters one at a time and no echo; Ctrl-C and Ctrl-Z keep their meaning. A background
// job leaves the terminal as it is and reads no keys; signals still end it.
struct QuietInput {
    bool active = false;
    int fd = -1;
    termios quietModes{};
    explicit QuietInput(int inputFd) : fd(inputFd) {
        if (isatty(fd) != 1 || !MayUseTerminal(fd) || tcgetattr(fd, &foundModes) != 0) return;
        quietModes = foundModes;
        quietModes.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        quietModes.c_cc[VMIN] = 1;
        quietModes.c_cc[VTIME] = 0;
        if (tcsetattr(fd, TCSANOW, &quietModes) != 0) return;
        modesFd = fd;
        active = true;
        previousTerminate = std::set_terminate(RestoreThenTerminate);
    }
    ~QuietInput() {
        if (!active) return;
        std::set_terminate(previousTerminate);
        RestoreFoundModes();
    }
    QuietInput(const QuietInput&) = delete;
    QuietInput& operator=(const QuietInput&) = delete;

    // While the program is stopped the terminal is the shell's, in the modes it was found in.
    void GiveBack() const {
        if (active && MayUseTerminal(fd)) tcsetattr(fd, TCSANOW, &foundModes);
    }
    // Whether the terminal reads without Enter again: not while the job is in the background,
    // where the shell holds it (a later SIGCONT, from fg, takes it back then).
    bool TakeBack() const {
        return active && MayUseTerminal(fd) && tcsetattr(fd, TCSANOW, &quietModes) == 0;
    }
};

// What the device makes of the bytes typed: only F10 and Alt-0, or every key (answers).
enum class KeysRead { kQuitOnly, kEvery };

class CommandLineTerminal final : public Backend {
  public:
    // A program that asks takes Ctrl-Z itself: stopped by the default action it would leave
    // the shell a terminal without echo, and after fg the shell's line mode would make every
    // answer wait for Enter.
    CommandLineTerminal(int inputFd, KeysRead keys)
        : signals_(keys == KeysRead::kEvery ? WatchedSignals::kQuitAndStops
                                            : WatchedSignals::kQuit),
          inputFd_(inputFd),
          input_(inputFd),
          keys_(keys) {}

    void Present(const Screen&, bool) override {}

    std::optional<InputEvent> NextInput(int timeoutMs) override {
        const Clock::time_point start = Clock::now();
        lookGate_.Looked(start);
        const Clock::time_point deadline = start + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const SignalFlags flags = signals_.Take();
            if (flags.quit) return QuitSignalEvent(flags.quit);
            if (flags.suspend) {
                Suspend();
            } else if (flags.resume) {
                TakeTerminalBack();
            }
            if (!arrived_.empty()) {
                const InputEvent next = arrived_.front();
                arrived_.pop_front();
                return next;
            }
            // No answer can come any more: the end of the input ends the questions as F10.
            if (HungUp()) return FunctionKeyEvent(FunctionKey::kF10);
            int waitMs = -1;
            if (timeoutMs >= 0) {
                const auto left =
                    std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
                waitMs = static_cast<int>(std::max<long long>(left.count(), 0));
            }
            if (MidSequence()) waitMs = waitMs < 0 ? kEscDelayMs : std::min(waitMs, kEscDelayMs);
            const WaitResult result = Wait(waitMs);
            if (result == WaitResult::kQuitKey) return FunctionKeyEvent(FunctionKey::kF10);
            if (result == WaitResult::kNothing) {
                if (MidSequence()) {
                    scanner_.Timeout();
                    if (const std::optional<InputEvent> key = answers_.Timeout())
                        arrived_.push_back(*key);
                    continue;
                }
                if (timeoutMs >= 0 && Clock::now() >= deadline) return std::nullopt;
            }
        }
    }

    std::optional<InputEvent> NextInputIfDue() override {
        if (!lookGate_.DueReading([] { return Clock::now(); }, signals_.Flagged()))
            return std::nullopt;
        return NextInput(0);
    }

    long long InputSystemCalls() const override { return systemCalls_ + signals_.systemCalls(); }

    // Only where every key is read: a device that reads F10 alone goes on without its input.
    bool HungUp() const override { return keys_ == KeysRead::kEvery && inputGone_; }

    void Beep() override {
        if (isatty(STDOUT_FILENO) == 1) {
            [[maybe_unused]] const ssize_t ignored = write(STDOUT_FILENO, "\a", 1);
        }
    }

    double SecondsSinceMidnight() override { return LocalSecondsSinceMidnight(); }

  private:
    enum class WaitResult { kNothing, kSomething, kQuitKey };

    // Ctrl-Z (SIGTSTP): the terminal as it was found while stopped, as the default action
    // would stop the program; taken back once it continues.
    void Suspend() {
        input_.GiveBack();
        signals_.StopProcess();
        TakeTerminalBack();
    }

    // Continued (SIGCONT), after its own stop or one it did not make (SIGSTOP, SIGTTOU): the
    // shell may have set its own modes meanwhile. What was asked may have scrolled away under
    // the shell's lines, so the program is told to show it again.
    void TakeTerminalBack() {
        if (input_.TakeBack()) arrived_.push_back(KeyEvent(key::kTerminalTakenBack));
    }

    WaitResult Wait(int waitMs) {
        bool reading = input_.active && !inputGone_;
        if (reading) {
            systemCalls_ += 2;  // the terminal's foreground group and the program's
            reading = MayUseTerminal(inputFd_);
            if (!reading && TerminalGone(inputFd_)) {
                inputGone_ = true;
                return WaitResult::kSomething;
            }
        }
        std::array<pollfd, 2> watched = {pollfd{signals_.wakeFd(), POLLIN, 0},
                                         pollfd{reading ? inputFd_ : -1, POLLIN, 0}};
        ++systemCalls_;
        if (poll(watched.data(), watched.size(), waitMs) <= 0) return WaitResult::kNothing;
        if (watched[0].revents != 0) {
            signals_.EmptyPipe();
            return WaitResult::kSomething;
        }
        if ((watched[1].revents & POLLIN) == 0) {
            inputGone_ = true;  // hung up: nothing more will come from it
            return WaitResult::kSomething;
        }
        std::array<unsigned char, 64> bytes{};
        ++systemCalls_;
        const ssize_t got = read(inputFd_, bytes.data(), bytes.size());
        if (got <= 0) {
            inputGone_ = true;
            return WaitResult::kSomething;
        }
        if (keys_ == KeysRead::kEvery) {
            for (ssize_t i = 0; i < got; ++i) {
                if (const std::optional<InputEvent> key =
                        answers_.Feed(bytes[static_cast<size_t>(i)]))
                    arrived_.push_back(*key);
            }
            return WaitResult::kSomething;
        }
        bool quit = false;
        for (ssize_t i = 0; i < got; ++i)
            quit = scanner_.Feed(bytes[static_cast<size_t>(i)]) || quit;
        return quit ? WaitResult::kQuitKey : WaitResult::kSomething;
    }

    bool MidSequence() const { return scanner_.midSequence() || answers_.midSequence(); }

    SignalWatch signals_;
    int inputFd_;
    QuietInput input_;
    KeysRead keys_;
    QuitKeyScanner scanner_;
    AnswerKeyScanner answers_;
    std::deque<InputEvent> arrived_;  // keys read but not yet delivered, in order
    bool inputGone_ = false;
    LookGate lookGate_;
    long long systemCalls_ = 0;
};

}  // namespace

double LocalSecondsSinceMidnight() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + now.tv_nsec / 1e9;
}

int TerminalColumns(int fd) {
    winsize size{};
    if (ioctl(fd, TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}

int TerminalRows(int fd) {
    winsize size{};
    if (ioctl(fd, TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_row;
}

std::unique_ptr<Backend> MakeCommandLineBackendOn(int inputFd) {
    return std::make_unique<CommandLineTerminal>(inputFd, KeysRead::kQuitOnly);
}

std::unique_ptr<Backend> MakeAnsweringBackendOn(int inputFd) {
    return std::make_unique<CommandLineTerminal>(inputFd, KeysRead::kEvery);
}

std::unique_ptr<Backend> MakeAnsweringBackend() {
    return MakeAnsweringBackendOn(STDIN_FILENO);
}

bool MayReadTerminal(int fd) {
    return isatty(fd) == 1 && MayUseTerminal(fd);
}

std::unique_ptr<Backend> MakeCommandLineBackend() {
    return MakeCommandLineBackendOn(STDIN_FILENO);
}

}  // namespace console
