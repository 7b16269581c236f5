// How often the terminal devices look for input from the record loop's polling points: about
// once a millisecond by the clock, at once when a signal has arrived, and always at a wait or
// a look that must not be skipped.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "console/local_clock.h"
#include "console/look_gate.h"
#include "console/terminal.h"
#include "terminal_pty.h"

namespace {

using console::LookGate;
using console_test::PseudoTerminal;
using console_test::ScopedEnvironment;
using std::chrono::microseconds;
using Clock = std::chrono::steady_clock;

TEST(LookGate, LetsALookThroughOncePerMillisecondOrAtOnceForASignal) {
    struct Case {
        const char* name;
        microseconds sinceLastLook;
        bool signalFlagged;
        bool due;
    };
    const Case cases[] = {
        {"just looked", microseconds(0), false, false},
        {"almost a millisecond", microseconds(999), false, false},
        {"a millisecond", microseconds(1000), false, true},
        {"long ago", microseconds(250000), false, true},
        {"a signal right after a look", microseconds(0), true, true},
    };
    const Clock::time_point start = Clock::now();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LookGate gate;
        gate.Looked(start);
        EXPECT_EQ(gate.Due(start + c.sinceLastLook, c.signalFlagged), c.due);
    }
}

TEST(LookGate, TheLookItAllowsStartsTheNextInterval) {
    const Clock::time_point start = Clock::now();
    LookGate gate;
    gate.Looked(start);
    EXPECT_TRUE(gate.Due(start + microseconds(1500), false));
    EXPECT_FALSE(gate.Due(start + microseconds(2000), false));
    EXPECT_TRUE(gate.Due(start + microseconds(2500), false));
}

// Polling points 1 µs apart read the clock at points 1, 3, 7, 15, 31, then every 16th; points
// 30 µs apart read it at every one, and so does a point after a pause.
TEST(ClockStride, ReadsLessOftenWhileReadingsComeCloseAndAtOnceAfterAPause) {
    using std::chrono::nanoseconds;
    struct Case {
        const char* name;
        microseconds apart;  // between two polling points
        int points;
        std::vector<int> readingsAt;  // 1-based
    };
    const Case cases[] = {
        {"fast", microseconds(1), 80, {1, 3, 7, 15, 31, 47, 63, 79}},
        {"slow", microseconds(30), 5, {1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        console::ClockStride stride;
        std::vector<int> readingsAt;
        int lastReading = 0;
        for (int point = 1; point <= c.points; ++point) {
            if (!stride.Due()) continue;
            stride.Taken(nanoseconds(c.apart) * (point - lastReading));
            lastReading = point;
            readingsAt.push_back(point);
        }
        EXPECT_EQ(readingsAt, c.readingsAt);
    }
    console::ClockStride stride;
    for (int reading = 0; reading < 5; ++reading) stride.Taken(nanoseconds(1000));
    stride.Taken(std::chrono::milliseconds(1));  // the loop slowed down
    EXPECT_TRUE(stride.Due());
}

// A fast loop's polling points read the clock a few times a millisecond, and still look once
// a millisecond; a signal's flag is looked at on every point.
TEST(LookGate, AFastLoopReadsTheClockEveryFewPointsAndStillLooksEachMillisecond) {
    const Clock::time_point start = Clock::now();
    Clock::time_point now = start;
    int readings = 0;
    const auto read = [&] {
        ++readings;
        return now;
    };
    LookGate gate;
    gate.Looked(start);
    int looks = 0;
    const int points = 10100;  // 100 ns apart: a little over 1 ms
    for (int point = 1; point <= points; ++point) {
        now = start + std::chrono::nanoseconds(100) * point;
        looks += gate.DueReading(read, false) ? 1 : 0;
    }
    EXPECT_EQ(looks, 1);
    EXPECT_LE(readings, points / console::ClockStride::kLongest + 8);
    EXPECT_TRUE(gate.DueReading(read, true)) << "a signal looks at once";
}

// Seconds between two times of day the short way round the clock's face, so that a time
// read just before midnight and one read just after are a moment apart, not a day.
double SecondsApartOnTheDial(double first, double second) {
    constexpr double kDay = 86400;
    const double apart = std::fmod(std::fabs(first - second), kDay);
    return std::min(apart, kDay - apart);
}

// Between two conversions of the wall clock, a second apart, the time of day moves with the
// monotonic reading it is given; after a second it is taken from the wall clock again. The
// wall clock is read again to compare, and midnight may come between the two readings.
TEST(LocalClock, MovesWithTheMonotonicClockAndIsConvertedAgainEverySecond) {
    EXPECT_EQ(SecondsApartOnTheDial(86399.75, 0.25), 0.5);
    EXPECT_EQ(SecondsApartOnTheDial(0.25, 86399.75), 0.5);
    EXPECT_EQ(SecondsApartOnTheDial(3600, 7200), 3600);
    console::LocalClock clock;
    const Clock::time_point start = Clock::now();
    const double first = clock.SecondsAt(start);
    EXPECT_LT(SecondsApartOnTheDial(first, console::LocalSecondsSinceMidnight()), 1.0);
    EXPECT_NEAR(clock.SecondsAt(start + microseconds(250000)) - first, 0.25, 1e-6);
    EXPECT_NEAR(clock.SecondsAt(start + microseconds(999000)) - first, 0.999, 1e-6);
    // A reading ten seconds ahead of the real one is converted again: the wall clock's time.
    EXPECT_LT(SecondsApartOnTheDial(clock.SecondsAt(start + std::chrono::seconds(10)),
                                    console::LocalSecondsSinceMidnight()),
              1.0);
}

struct DeviceCase {
    const char* name;
    std::function<std::unique_ptr<console::Backend>(const PseudoTerminal&)> open;
};
void PrintTo(const DeviceCase& c, std::ostream* os) {
    *os << c.name;
}

class PollingLooks : public ::testing::TestWithParam<DeviceCase> {};

// Polls as fast as the loop goes for a few milliseconds: the device looks about once a
// millisecond, each look costing what a look that must not be skipped costs.
TEST_P(PollingLooks, PollsInBetweenMakeNoSystemCall) {
    const ScopedEnvironment locale("LC_ALL", "C.UTF-8");
    PseudoTerminal pty(25, 80);
    const std::unique_ptr<console::Backend> device = GetParam().open(pty);
    const long long beforeLook = device->InputSystemCalls();
    EXPECT_FALSE(device->NextInput(0).has_value());
    const long long callsPerLook = device->InputSystemCalls() - beforeLook;
    ASSERT_GT(callsPerLook, 0);

    const long long before = device->InputSystemCalls();
    const Clock::time_point start = Clock::now();
    long long polls = 0;
    // On a loaded machine the loop may be descheduled past its few milliseconds before a look
    // was due; it then goes on until one look has happened, so that "it still looks" is fair.
    const auto polling = [&] {
        const auto elapsed = Clock::now() - start;
        if (elapsed >= std::chrono::seconds(2)) return false;
        return elapsed < std::chrono::milliseconds(5) || device->InputSystemCalls() == before;
    };
    while (polling()) {
        EXPECT_FALSE(device->NextInputIfDue().has_value());
        ++polls;
    }
    const auto elapsedMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    const long long calls = device->InputSystemCalls() - before;
    EXPECT_GE(calls, callsPerLook) << "it still looks";
    EXPECT_LE(calls, (elapsedMs + 1) * callsPerLook) << polls << " polls in " << elapsedMs << " ms";
}

TEST_P(PollingLooks, ASignalIsTakenAtTheNextPollAndAForcedLookAlwaysLooks) {
    const ScopedEnvironment locale("LC_ALL", "C.UTF-8");
    PseudoTerminal pty(25, 80);
    const std::unique_ptr<console::Backend> device = GetParam().open(pty);
    EXPECT_FALSE(device->NextInput(0).has_value());
    const long long afterLook = device->InputSystemCalls();
    EXPECT_FALSE(device->NextInput(0).has_value());
    EXPECT_GT(device->InputSystemCalls(), afterLook);

    raise(SIGTERM);
    const std::optional<console::InputEvent> quit = device->NextInputIfDue();
    ASSERT_TRUE(quit.has_value());
    EXPECT_EQ(quit->quitSignal, SIGTERM);
}

INSTANTIATE_TEST_SUITE_P(
    Devices, PollingLooks,
    ::testing::Values(
        DeviceCase{
            "FullScreen",
            [](const PseudoTerminal& pty) {
                return console::MakeTerminalBackendOn({pty.slave(), pty.slave(), "tmux-256color"});
            }},
        DeviceCase{"CommandLine",
                   [](const PseudoTerminal& pty) {
                       return console::MakeCommandLineBackendOn(pty.slave());
                   }}),
    [](const ::testing::TestParamInfo<DeviceCase>& info) { return std::string(info.param.name); });

}  // namespace
