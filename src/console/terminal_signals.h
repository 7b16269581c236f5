#pragma once
// The signals a terminal device watches. Handlers only set flags and write one byte to a
// pipe, so a blocking wait on the terminal can also wait on the pipe and wake at once.

#include <csignal>

namespace console {

struct SignalFlags {
    int quit = 0;          // SIGINT, SIGTERM or SIGHUP, by its number: end like F10
    bool resize = false;   // SIGWINCH
    bool suspend = false;  // SIGTSTP
    // SIGCONT after a stop the program did not make itself (SIGSTOP, SIGTTOU, SIGTTIN): the
    // terminal may have been changed meanwhile and must be taken back.
    bool resume = false;
};

// The signals a device takes in.
enum class WatchedSignals {
    kQuit,            // SIGINT, SIGTERM, SIGHUP: a command-line program
    kQuitAndStops,    // those, SIGTSTP and SIGCONT: a command-line program that asks
    kQuitStopsResize  // those and SIGWINCH: the screens
};

// Installs the handlers while it lives and puts the previous ones back when destroyed.
// Only one may live at a time.
class SignalWatch {
  public:
    explicit SignalWatch(WatchedSignals watched);
    ~SignalWatch();
    SignalWatch(const SignalWatch&) = delete;
    SignalWatch& operator=(const SignalWatch&) = delete;

    // Readable whenever a watched signal has arrived since the last Take.
    int wakeFd() const;
    // Whether a watched signal has arrived since the last Take; makes no system call.
    bool Flagged() const;
    // The signals that arrived since the last call; empties the pipe. Makes no system call
    // when no signal has arrived.
    SignalFlags Take();
    // Reads what the pipe holds; for a wait that found it readable, as a byte may come in
    // after the flags were taken.
    void EmptyPipe();
    // The reads of the pipe made so far.
    long long systemCalls() const { return systemCalls_; }

    // Stops the process as the default SIGTSTP action would, returning once it continues;
    // that continuing is not reported as resume.
    void StopProcess();

  private:
    bool Watches(int signal) const;

    WatchedSignals watched_;
    long long systemCalls_ = 0;
    struct sigaction previous_[6]{};
};

}  // namespace console
