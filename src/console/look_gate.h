#pragma once
// How often a device looks for input from the polling points of a loop that runs thousands
// of times a second: a look costs system calls, the clock costs none (it is read through
// the vDSO), and a key or signal acted on a millisecond late is acted on at once for the
// person at the keyboard.

#include <algorithm>
#include <chrono>

namespace console {

// Which polling points of a fast loop read the clock. A pass's polling points come a few
// hundred nanoseconds apart, and a reading costs about 20 ns, as much again as the rest of a
// point in batch mode: while one reading comes soon after the one before, the clock is read
// at every second point, then every fourth, and so on up to every kLongest-th; as soon as
// readings come further apart, at every point again. A loop that slows down suddenly (a long
// value) reads it at most kLongest - 1 points late, once.
class ClockStride {
  public:
    static constexpr int kLongest = 16;
    // Readings closer than this were read too often: the stride doubles.
    static constexpr std::chrono::microseconds kClose{20};

    // Whether this polling point reads the clock.
    bool Due() { return --untilReading_ <= 0; }
    // A reading was taken, sinceLast after the one before.
    void Taken(std::chrono::nanoseconds sinceLast) {
        stride_ = sinceLast < kClose ? std::min(stride_ * 2, kLongest) : 1;
        untilReading_ = stride_;
    }

  private:
    int stride_ = 1;
    int untilReading_ = 0;
};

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
    // The same at a polling point of a fast loop, which reads the clock (now() gives the
    // reading) only where the stride says so; a signal's flag is looked at every time.
    template <typename Now>
    bool DueReading(Now&& now, bool signalFlagged) {
        if (!signalFlagged && !stride_.Due()) return false;
        const Clock::time_point reading = now();
        stride_.Taken(reading - lastReading_);
        lastReading_ = reading;
        return Due(reading, signalFlagged);
    }
    // Any other look (a wait, a look that must not be skipped) starts the interval again.
    void Looked(Clock::time_point now) { lastLook_ = now; }

  private:
    Clock::time_point lastLook_{};
    Clock::time_point lastReading_{};
    ClockStride stride_;
};

}  // namespace console
