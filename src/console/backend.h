#pragma once
// The narrow seam between the console and a device: show the model, deliver input, beep,
// tell the time. The terminal and the headless test device implement it.

#include <functional>
#include <memory>
#include <optional>

#include "console/keys.h"
#include "console/screen.h"

namespace console {

struct InputEvent {
    enum class Kind { kKey, kFunctionKey };
    Kind kind = Kind::kKey;
    KeyCode key = 0;                          // kKey
    FunctionKey function = FunctionKey::kF1;  // kFunctionKey (a quit signal arrives as F10)
    // For an F10 made by a quit signal (SIGINT, SIGTERM, SIGHUP) rather than by a key, the
    // signal's number, else 0. Such an F10 also ends a line being read at once, where a
    // pressed F10 waits for Enter, and the program ends with status 128 + that number.
    int quitSignal = 0;
};

class Backend {
  public:
    virtual ~Backend() = default;
    // Brings the device up to date with the model. When urgent is false the device may skip
    // the update if it showed one less than about 1/30 s ago.
    virtual void Present(const Screen& screen, bool urgent) = 0;
    // The next input, waiting at most timeoutMs (0: do not wait; -1: wait as long as it
    // takes, without using the CPU). Empty when nothing arrived in time.
    virtual std::optional<InputEvent> NextInput(int timeoutMs) = 0;
    // A look without waiting from a polling point that comes very often (the record loop):
    // a device may answer "nothing" without asking the system while nothing can be new,
    // that is for about a millisecond after its last look unless a signal has arrived.
    // NextInput always looks.
    virtual std::optional<InputEvent> NextInputIfDue() { return NextInput(0); }
    // The system calls (poll, read) the device has made so far to look at the terminal and
    // at the signals, for benchmarks.
    virtual long long InputSystemCalls() const { return 0; }
    // True once the device can deliver no more input (the terminal hung up). It then reports
    // F10 on every NextInput, and a wait that holds the handlers must end instead of spinning.
    virtual bool HungUp() const { return false; }
    virtual void Beep() = 0;
    // The time of day in seconds since midnight, local time.
    virtual double SecondsSinceMidnight() = 0;
};

// Makes the device a run takes over: the terminal, or a test's device.
using BackendFactory = std::function<std::unique_ptr<Backend>()>;

}  // namespace console
