// Function-key events, the key queue, polling points, line reading and the clock, through
// the headless device.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/headless.h"

namespace {

using console::FunctionKey;
namespace key = console::key;

struct Quit {};

class ConsoleEvents : public ::testing::Test {
  protected:
    ConsoleEvents() : device_(new console::HeadlessBackend), session_(Own(device_)) {}

    static std::unique_ptr<console::Backend> Own(console::HeadlessBackend* device) {
        return std::unique_ptr<console::Backend>(device);
    }

    // A handler that notes its start and end in the trace, calling inside() in between.
    std::function<void()> Traced(const std::string& name, std::function<void()> inside = {}) {
        return [this, name, inside] {
            trace_.push_back(name + "+");
            if (inside) inside();
            trace_.push_back(name + "-");
        };
    }

    console::HeadlessBackend* device_;
    console::Session session_;
    std::vector<std::string> trace_;
};

TEST_F(ConsoleEvents, PressesAreConsumedAndHandledAtThePollingPointBetweenQueuedKeys) {
    console::ArmFunctionKey(FunctionKey::kF9, Traced("F9"));
    device_->Press('a');
    device_->PressFunction(FunctionKey::kF9);
    device_->Press('b');
    EXPECT_EQ(console::WaitForKey(), 'a');
    EXPECT_TRUE(trace_.empty());
    EXPECT_EQ(console::WaitForKey(), 'b');
    EXPECT_EQ(trace_, (std::vector<std::string>{"F9+", "F9-"}));
    EXPECT_EQ(console::ReadKeyNoWait(), std::nullopt);
}

// A press counts under the handler armed when it arrived: one made while the key did nothing
// stays nothing once a handler is armed, one made while a handler was armed is handled.
TEST_F(ConsoleEvents, APressBeforeItsHandlerWasArmedIsDropped) {
    console::ArmFunctionKey(FunctionKey::kF1, {});
    console::ArmFunctionKey(FunctionKey::kF9, Traced("F9"));
    device_->PressFunction(FunctionKey::kF9);
    device_->PressFunction(FunctionKey::kF1);
    device_->Press('a');
    // The screen's wait ends at the F9; the F1 and the key have arrived but are not taken in.
    console::WaitUntil([this] { return !trace_.empty(); });
    console::ArmFunctionKey(FunctionKey::kF1, Traced("F1"));
    EXPECT_EQ(console::WaitForKey(), 'a');
    EXPECT_EQ(trace_, (std::vector<std::string>{"F9+", "F9-"}));
    // Pressed once the handler is armed, the key counts.
    device_->PressFunction(FunctionKey::kF1);
    device_->Press('b');
    EXPECT_EQ(console::WaitForKey(), 'b');
    EXPECT_EQ(trace_, (std::vector<std::string>{"F9+", "F9-", "F1+", "F1-"}));
}

TEST_F(ConsoleEvents, UnarmedKeysAndEmptyHandlersSwallowPresses) {
    console::ArmFunctionKey(FunctionKey::kF9, {});
    device_->PressFunction(FunctionKey::kF1);
    device_->PressFunction(FunctionKey::kF9);
    device_->Press(key::kTab);
    EXPECT_EQ(console::WaitForKey(), key::kTab);
}

TEST_F(ConsoleEvents, ALaterArmingReplacesTheHandler) {
    console::ArmFunctionKey(FunctionKey::kF10, Traced("first"));
    console::ArmFunctionKey(FunctionKey::kF10, Traced("second"));
    device_->PressFunction(FunctionKey::kF10);
    console::Poll();
    EXPECT_EQ(trace_, (std::vector<std::string>{"second+", "second-"}));
}

TEST_F(ConsoleEvents, OnePressDuringItsOwnHandlerIsRememberedAndHandledAfterIt) {
    int runs = 0;
    console::ArmFunctionKey(FunctionKey::kF9, Traced("F9", [&runs] {
                                if (++runs > 1) return;
                                console::Poll();  // a second press: remembered
                                console::Poll();  // a third: still one remembered
                            }));
    for (int press = 0; press < 3; ++press) device_->PressFunction(FunctionKey::kF9);
    console::Poll();
    EXPECT_EQ(trace_, (std::vector<std::string>{"F9+", "F9-", "F9+", "F9-"}));
    console::Poll();
    EXPECT_EQ(trace_.size(), 4u);
}

// The second press is remembered whether a polling point took it in before the arming or it
// was still in the device; the arming runs its handler at once, inside the arming.
TEST_F(ConsoleEvents, ReArmingInsideTheHandlerReleasesTheRememberedPressAtOnce) {
    for (const bool polledBeforeArming : {true, false}) {
        SCOPED_TRACE(polledBeforeArming);
        trace_.clear();
        int runs = 0;
        std::function<void()> help;
        help = Traced("F1", [&] {
            if (++runs > 1) return;
            if (polledBeforeArming) console::Poll();
            console::ArmFunctionKey(FunctionKey::kF1, help);  // a help screen arms F1 again
            trace_.push_back("armed");
        });
        console::ArmFunctionKey(FunctionKey::kF1, help);
        device_->PressFunction(FunctionKey::kF1);
        device_->PressFunction(FunctionKey::kF1);
        device_->Press('x');
        console::Poll();
        EXPECT_EQ(trace_, (std::vector<std::string>{"F1+", "F1+", "F1-", "armed", "F1-"}));
        EXPECT_EQ(console::ReadKeyNoWait(), 'x');
    }
}

// Before a screen clears its continue flag: every press that has arrived is noted and
// handled, ordinary keys stay queued in order, and nothing is left in the device.
TEST_F(ConsoleEvents, TakingInArrivedInputHandlesEveryPressAndQueuesTheKeys) {
    console::ArmFunctionKey(FunctionKey::kF9, Traced("F9"));
    console::ArmFunctionKey(FunctionKey::kF1, Traced("F1"));
    device_->Press('a');
    device_->PressFunction(FunctionKey::kF1);
    device_->Press('b');
    device_->PressFunction(FunctionKey::kF9);
    device_->Press('c');
    device_->PressFunction(FunctionKey::kF9, 50);  // not arrived yet
    console::TakeInArrivedInput();
    EXPECT_EQ(trace_, (std::vector<std::string>{"F1+", "F1-", "F9+", "F9-"}));
    EXPECT_FALSE(device_->scriptEmpty());
    EXPECT_EQ(console::ReadKeyNoWait(), 'a');
    EXPECT_EQ(console::ReadKeyNoWait(), 'b');
    EXPECT_EQ(console::ReadKeyNoWait(), 'c');
    EXPECT_EQ(console::ReadKeyNoWait(), std::nullopt);
}

// A polling point that is not due may leave input in the device; a take-in looks anyway.
class SkippingDevice final : public console::HeadlessBackend {
  public:
    std::optional<console::InputEvent> NextInputIfDue() override { return std::nullopt; }
};

TEST(ConsoleTakeIn, LooksEvenWhenAPollingPointWouldNot) {
    auto owned = std::make_unique<SkippingDevice>();
    SkippingDevice* device = owned.get();
    console::Session session(std::move(owned));
    int continues = 0;
    console::ArmFunctionKey(FunctionKey::kF9, [&continues] { ++continues; });
    device->PressFunction(FunctionKey::kF9);
    console::Poll();
    EXPECT_EQ(continues, 0);
    console::TakeInArrivedInput();
    EXPECT_EQ(continues, 1);
}

// A device that has hung up reports F10 on every look; taking in stops after one.
TEST_F(ConsoleEvents, TakingInFromAHungUpDeviceEnds) {
    int quits = 0;
    console::ArmFunctionKey(FunctionKey::kF10, [&quits] { ++quits; });
    device_->HangUp();
    console::TakeInArrivedInput();
    EXPECT_EQ(quits, 1);
}

TEST_F(ConsoleEvents, OtherKeysHandlersRunInsideAHandlerAndItsKeysStayQueued) {
    console::ArmFunctionKey(FunctionKey::kF9, Traced("F9"));
    console::ArmFunctionKey(FunctionKey::kF1, Traced("F1", [] {
                                console::Poll();
                                console::Poll();
                            }));
    device_->PressFunction(FunctionKey::kF1);
    device_->Press('x');
    device_->PressFunction(FunctionKey::kF9);
    device_->Press('y');
    console::Poll();
    EXPECT_EQ(trace_, (std::vector<std::string>{"F1+", "F9+", "F9-", "F1-"}));
    EXPECT_EQ(console::WaitForKey(), 'x');
    EXPECT_EQ(console::WaitForKey(), 'y');
}

TEST_F(ConsoleEvents, AScriptedPressArrivesAfterItsNumberOfPolls) {
    for (int afterPolls : {1, 3, 50}) {
        SCOPED_TRACE(afterPolls);
        int runs = 0;
        console::ArmFunctionKey(FunctionKey::kF9, [&runs] { ++runs; });
        device_->PressFunction(FunctionKey::kF9, afterPolls);
        int polls = 0;
        while (runs == 0 && polls < 100) {
            console::Poll();
            ++polls;
        }
        EXPECT_EQ(polls, afterPolls + 1);
    }
}

TEST_F(ConsoleEvents, AWaitBlocksUntilAGatedPressArrives) {
    bool continued = false;
    console::ArmFunctionKey(FunctionKey::kF9, [&continued] { continued = true; });
    device_->Type("ab");
    device_->PressFunction(FunctionKey::kF9, 1000);
    console::WaitUntil([&continued] { return continued; });
    EXPECT_GE(device_->polls(), 1000);
    EXPECT_EQ(console::ReadKeyNoWait(), 'a');  // a wait for a flag reads no key
    EXPECT_EQ(console::ReadKeyNoWait(), 'b');
    EXPECT_THROW(console::WaitForKey(), console::ScriptExhausted);
}

TEST_F(ConsoleEvents, AThrowingHandlerLeavesTheEventsUsable) {
    int quits = 0;
    console::ArmFunctionKey(FunctionKey::kF10, [&quits] {
        ++quits;
        console::Poll();  // a second press, remembered across the throw
        throw Quit{};
    });
    console::ArmFunctionKey(FunctionKey::kF1, Traced("F1", [] { console::Poll(); }));
    device_->PressFunction(FunctionKey::kF1);
    device_->PressFunction(FunctionKey::kF10);
    device_->PressFunction(FunctionKey::kF10);
    EXPECT_THROW(console::WaitUntil([] { return false; }), Quit);
    EXPECT_EQ(trace_, (std::vector<std::string>{"F1+"}));
    EXPECT_EQ(quits, 1);

    EXPECT_THROW(console::Poll(), Quit);  // the remembered press
    EXPECT_EQ(quits, 2);
    device_->PressFunction(FunctionKey::kF1);
    console::Poll();  // F1 is not left busy by the throw that passed through it
    EXPECT_EQ(trace_, (std::vector<std::string>{"F1+", "F1+", "F1-"}));
}

TEST_F(ConsoleEvents, ReadLineEchoesEditsAndHoldsHandlersUntilTheNextPollingPoint) {
    int helps = 0;
    console::ArmFunctionKey(FunctionKey::kF1, [&helps] { ++helps; });
    console::Locate(25, 10);
    device_->Press(key::kBackspace);
    device_->Type("abc");
    device_->PressFunction(FunctionKey::kF1);
    device_->Press(key::kBackspace);
    device_->Press(key::kLeft);
    device_->Type("d");
    device_->Press(key::kEnter);
    device_->Press('z');
    EXPECT_EQ(console::ReadLine(), "abd");
    const console::Screen& screen = console::CurrentScreen();
    EXPECT_EQ(console::RowText(screen, 25).substr(8, 6), " abd  ");
    EXPECT_EQ(screen.cursor.row, 25);
    EXPECT_EQ(screen.cursor.column, 13);
    EXPECT_EQ(helps, 0);
    console::Poll();
    EXPECT_EQ(helps, 1);
    EXPECT_EQ(console::WaitForKey(), 'z');
}

// A pressed F10 waits for Enter; a quit signal ends the line at once. Either way the quit
// runs at the next polling point, once.
TEST_F(ConsoleEvents, ReadLineEndsAtAQuitSignalButNotAtAPressedF10) {
    int quits = 0;
    console::ArmFunctionKey(FunctionKey::kF10, [&quits] { ++quits; });
    device_->Type("AB");
    device_->PressFunction(FunctionKey::kF10);
    device_->Type("C\r");
    EXPECT_EQ(console::ReadLine(), "ABC");
    EXPECT_EQ(quits, 0);
    console::Poll();
    EXPECT_EQ(quits, 1);

    device_->Type("PHO");
    device_->Signal();
    device_->Type("NES\r");
    EXPECT_EQ(console::ReadLine(), "PHO");
    EXPECT_EQ(quits, 1) << "handlers stay held while the line is read";
    console::Poll();
    EXPECT_EQ(quits, 2);
    EXPECT_EQ(console::ReadLine(), "NES") << "keys after the signal stay queued";
}

TEST_F(ConsoleEvents, ReadLineStaysOnItsRowWhenTheLineReachesTheLastColumn) {
    console::Locate(25, 75);
    device_->Type("abcdefgh");
    device_->Press(key::kBackspace);
    device_->Type("X");
    device_->Press(key::kEnter);
    EXPECT_EQ(console::ReadLine(), "abcdX");
    const console::Screen& screen = console::CurrentScreen();
    EXPECT_EQ(console::RowText(screen, 25).substr(74), "abcdX ");
    EXPECT_EQ(console::RowText(screen, 24), std::string(80, ' '));
    EXPECT_EQ(screen.cursor.row, 25);
    EXPECT_EQ(screen.cursor.column, 80);
    EXPECT_EQ(device_->beeps(), 3);
}

TEST_F(ConsoleEvents, WaitsShowTheScreenBeforeBlockingAndPollsLeaveItToTheDevice) {
    console::Write("drawn");
    console::Poll();
    EXPECT_EQ(device_->urgentPresents(), 0);
    EXPECT_GT(device_->presents(), 0);
    device_->Press('k', 5);
    EXPECT_EQ(console::WaitForKey(), 'k');
    EXPECT_EQ(device_->urgentPresents(), 1);
    EXPECT_EQ(console::RowText(device_->shown(), 1).substr(0, 5), "drawn");
}

TEST_F(ConsoleEvents, TimeOfDayRoundsToTheNearestSecond) {
    const struct {
        int hours, minutes;
        double seconds;
        int secondOfDay;
        const char* text;
    } cases[] = {
        {0, 0, 0, 0, "00:00:00"},        {13, 5, 9.4, 47109, "13:05:09"},
        {13, 5, 9.5, 47110, "13:05:10"}, {9, 59, 59.6, 36000, "10:00:00"},
        {23, 59, 59.7, 0, "00:00:00"},   {23, 59, 59.2, 86399, "23:59:59"},
    };
    for (const auto& c : cases) {
        device_->SetTime(c.hours, c.minutes, c.seconds);
        EXPECT_EQ(console::SecondOfDay(), c.secondOfDay) << c.seconds;
        EXPECT_EQ(console::TimeOfDay(), c.text) << c.seconds;
        EXPECT_EQ(console::TimeOfDay(c.secondOfDay), c.text) << c.seconds;
    }
}

TEST_F(ConsoleEvents, OnlyOneSessionAtATime) {
    EXPECT_THROW(console::Session second(std::make_unique<console::HeadlessBackend>()),
                 std::logic_error);
    console::Write("still here");
    EXPECT_EQ(console::RowText(console::CurrentScreen(), 1).substr(0, 10), "still here");
}

}  // namespace
