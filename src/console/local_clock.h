#pragma once
// The time of day for a progress screen that shows it at every record: converting the wall
// clock to local time (time zone rules) is done once a second, and in between the last
// conversion is moved on by the monotonic clock, which a device reads anyway.

#include <chrono>

#include "console/terminal.h"

namespace console {

class LocalClock {
  public:
    using Clock = std::chrono::steady_clock;

    // Local seconds since midnight at now, a recent reading of the monotonic clock; may pass
    // 86,400 shortly after midnight until the next conversion.
    double SecondsAt(Clock::time_point now) {
        if (!converted_ || now < base_ || now - base_ >= std::chrono::seconds(1)) {
            base_ = now;
            baseSeconds_ = LocalSecondsSinceMidnight();
            converted_ = true;
        }
        return baseSeconds_ + std::chrono::duration<double>(now - base_).count();
    }

  private:
    bool converted_ = false;
    Clock::time_point base_{};
    double baseSeconds_ = 0;
};

}  // namespace console
