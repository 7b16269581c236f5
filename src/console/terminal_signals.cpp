#include "console/terminal_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace console {
namespace {

// The signal flags: set by the handlers, taken by the device at its next input check.
volatile sig_atomic_t quitPending = 0;
volatile sig_atomic_t resizePending = 0;
volatile sig_atomic_t suspendPending = 0;
volatile sig_atomic_t resumePending = 0;
int wakePipe[2] = {-1, -1};

constexpr int kSignalCount = 6;
constexpr int kSignals[kSignalCount] = {SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGTSTP, SIGCONT};

extern "C" void NoteSignal(int number) {
    const int savedErrno = errno;
    if (number == SIGWINCH) {
        resizePending = 1;
    } else if (number == SIGTSTP) {
        suspendPending = 1;
    } else if (number == SIGCONT) {
        resumePending = 1;
    } else if (quitPending == 0) {
        quitPending = number;  // the first one is the one the program ends by
    }
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = write(wakePipe[1], &byte, 1);
    errno = savedErrno;
}

bool IsQuitSignal(int signal) {
    return signal == SIGINT || signal == SIGTERM || signal == SIGHUP;
}

}  // namespace

bool SignalWatch::Watches(int signal) const {
    switch (watched_) {
        case WatchedSignals::kQuit:
            return IsQuitSignal(signal);
        case WatchedSignals::kQuitAndStops:
            return signal != SIGWINCH;
        case WatchedSignals::kQuitStopsResize:
            return true;
    }
    return false;
}

SignalWatch::SignalWatch(WatchedSignals watched) : watched_(watched) {
    if (wakePipe[0] != -1) throw std::logic_error("signals are already watched");
    if (pipe2(wakePipe, O_NONBLOCK | O_CLOEXEC) != 0) {
        throw std::runtime_error("cannot create the signal pipe");
    }
    quitPending = 0;
    resizePending = 0;
    suspendPending = 0;
    resumePending = 0;
    struct sigaction action {};
    action.sa_handler = NoteSignal;
    sigemptyset(&action.sa_mask);
    // The screens' device takes every signal in its waits. In a command-line program a quit
    // signal must also end a write that waits on a pipe nobody reads: not restarted, the
    // write gives up and the quit is taken at the next look. A stop or a continuing ends
    // nothing, so what it interrupts goes on.
    for (int i = 0; i < kSignalCount; ++i) {
        if (!Watches(kSignals[i])) continue;
        const bool screens = watched_ == WatchedSignals::kQuitStopsResize;
        action.sa_flags = screens || !IsQuitSignal(kSignals[i]) ? SA_RESTART : 0;
        sigaction(kSignals[i], &action, &previous_[i]);
    }
}

SignalWatch::~SignalWatch() {
    for (int i = kSignalCount - 1; i >= 0; --i) {
        if (Watches(kSignals[i])) sigaction(kSignals[i], &previous_[i], nullptr);
    }
    close(wakePipe[0]);
    close(wakePipe[1]);
    wakePipe[0] = wakePipe[1] = -1;
}

int SignalWatch::wakeFd() const {
    return wakePipe[0];
}

bool SignalWatch::Flagged() const {
    return quitPending != 0 || resizePending != 0 || suspendPending != 0 || resumePending != 0;
}

void SignalWatch::EmptyPipe() {
    char drain[64];
    do {
        ++systemCalls_;
    } while (read(wakePipe[0], drain, sizeof drain) > 0);
}

// A handler sets its flag before it writes to the pipe: with no flag set there is nothing to
// take, and a byte written after the flags were taken wakes the next wait, which empties
// the pipe.
SignalFlags SignalWatch::Take() {
    if (!Flagged()) return {};
    EmptyPipe();
    SignalFlags flags;
    if (quitPending != 0) {
        flags.quit = quitPending;
        quitPending = 0;
    }
    if (resizePending != 0) {
        resizePending = 0;
        flags.resize = true;
    }
    if (suspendPending != 0) {
        suspendPending = 0;
        flags.suspend = true;
    }
    if (resumePending != 0) {
        resumePending = 0;
        flags.resume = true;
    }
    return flags;
}

void SignalWatch::StopProcess() {
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    struct sigaction ours {};
    sigaction(SIGTSTP, &defaultAction, &ours);
    raise(SIGTSTP);  // stops here until SIGCONT
    sigaction(SIGTSTP, &ours, nullptr);
    resumePending = 0;  // the caller takes the terminal back itself
}

}  // namespace console
