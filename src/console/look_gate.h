#pragma once
// How often a device looks for input from the polling points of a loop that runs thousands
// of times a second: a look costs system calls, the clock costs none (it is read through
// the vDSO), and a key or signal acted on a millisecond late is acted on at once for the
// person at the keyboard.

#include <chrono>

namespace console {

class LookGate {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr auto kInterval = std::chrono::milliseconds(1);

    // Whether a polling point at now must look: a signal has set a flag, or the last look
    // was at least kInterval ago. The look it allows counts as made.
    bool Due(Clock::time_point now, bool signalFlagged) {
        if (!signalFlagged && now - lastLook_ < kInterval) return false;
        lastLook_ = now;
        return true;
    }
    // Any other look (a wait, a look that must not be skipped) starts the interval again.
    void Looked(Clock::time_point now) { lastLook_ = now; }

  private:
    Clock::time_point lastLook_{};
};

}  // namespace console
