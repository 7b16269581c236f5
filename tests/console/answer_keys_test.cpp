// Keys for answers: the scanner's reading of terminal bytes, and the answering device on a
// pseudo-terminal, which delivers each key without Enter, ends on the end of its input and
// leaves the terminal as it found it.

#include "console/answer_keys.h"

#include <gtest/gtest.h>
#include <termios.h>

#include <string>
#include <vector>

#include "console/keys.h"
#include "console/terminal.h"
#include "terminal_pty.h"

namespace {

// The inputs the scanner makes of the bytes, with an Esc delay passing at each '|': a key as
// its code, F10 as "F10".
std::vector<std::string> InputsIn(const std::string& bytes) {
    console::AnswerKeyScanner scanner;
    std::vector<std::string> inputs;
    const auto note = [&inputs](const std::optional<console::InputEvent>& input) {
        if (!input) return;
        inputs.push_back(input->kind == console::InputEvent::Kind::kFunctionKey
                             ? "F10"
                             : std::to_string(input->key));
    };
    for (const char byte : bytes) {
        note(byte == '|' ? scanner.Timeout() : scanner.Feed(static_cast<uint8_t>(byte)));
    }
    return inputs;
}

TEST(AnswerKeyScanner, MakesOneKeyOfEachByteSequenceAndCharacter) {
    using V = std::vector<std::string>;
    const std::string unknown = std::to_string(console::key::kUnknown);
    const std::string esc = std::to_string(console::key::kEsc);
    struct Case {
        const char* name;
        std::string bytes;
        V inputs;
    };
    const Case cases[] = {
        {"letters one by one", "ynaq", {"121", "110", "97", "113"}},
        {"Ctrl-D", "\x04", {"4"}},
        {"Enter", "\r", {"13"}},
        {"F10", "\x1b[21~", {"F10"}},
        {"Shift-F10", "\x1b[21;2~", {"F10"}},
        {"Alt-0",
         "\x1b"
         "0",
         {"F10"}},
        {"an arrow is one unknown key, not the letter A", "\x1b[A", {unknown}},
        {"F1 of a keypad-mode terminal", "\x1bOP", {unknown}},
        {"Alt-y is not y", "\x1by", {unknown}},
        {"a lone Esc once the delay passed", "\x1b|y", {esc, "121"}},
        {"Esc Esc", "\x1b\x1b|", {esc, esc}},
        {"an accented letter is one unknown key", "\xc3\xa9y", {unknown, "121"}},
        {"a three-byte character", "\xe2\x82\xac", {unknown}},
        {"a stray continuation byte", "\xa9", {unknown}},
        {"a character cut short, then a letter", "\xc3y", {"121"}},
        {"a sequence cut short by the delay", "\x1b[2|", {unknown}},
        {"a sequence too long to be a key",
         "\x1b[" + std::string(20, '1') + "~",
         {unknown, "49", "49", "49", "49", "49", "126"}},
    };
    for (const Case& c : cases) EXPECT_EQ(InputsIn(c.bytes), c.inputs) << c.name;
}

TEST(AnsweringDevice, DeliversEachKeyWithoutEnterAndEndsWithTheInput) {
    console_test::PseudoTerminal pty(25, 80);
    termios before{};
    tcgetattr(pty.slave(), &before);
    {
        auto backend = console::MakeAnsweringBackendOn(pty.slave());
        termios during{};
        tcgetattr(pty.slave(), &during);
        EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0u);
        EXPECT_NE(during.c_lflag & ISIG, 0u) << "Ctrl-C still interrupts";
        pty.Send("y\x1b[21~");
        const std::optional<console::InputEvent> y = backend->NextInput(-1);
        ASSERT_TRUE(y.has_value());
        EXPECT_EQ(y->kind, console::InputEvent::Kind::kKey);
        EXPECT_EQ(y->key, 'y');
        const std::optional<console::InputEvent> f10 = backend->NextInput(-1);
        ASSERT_TRUE(f10.has_value());
        EXPECT_EQ(f10->kind, console::InputEvent::Kind::kFunctionKey);
        EXPECT_EQ(f10->function, console::FunctionKey::kF10);
        EXPECT_FALSE(backend->HungUp());
        EXPECT_EQ(pty.Drain(), "") << "nothing typed is echoed";
    }
    termios after{};
    tcgetattr(pty.slave(), &after);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
}

// The terminal's far side gone: no answer can come, and every look says F10 at once.
TEST(AnsweringDevice, TheEndOfTheInputIsF10OnEveryLook) {
    auto pty = std::make_unique<console_test::PseudoTerminal>(25, 80);
    const int input = dup(pty->slave());
    auto backend = console::MakeAnsweringBackendOn(input);
    pty.reset();  // both ends closed but the device's own
    for (int look = 0; look < 2; ++look) {
        const std::optional<console::InputEvent> end = backend->NextInput(-1);
        ASSERT_TRUE(end.has_value());
        EXPECT_EQ(end->kind, console::InputEvent::Kind::kFunctionKey);
        EXPECT_EQ(end->quitSignal, 0);
        EXPECT_TRUE(backend->HungUp());
    }
    backend.reset();
    close(input);
}

// A device that reads F10 alone goes on without its input: a run whose standard input was a
// terminal that went away runs to its end, as without one.
TEST(CommandLineDevice, GoesOnWhenItsInputEnds) {
    auto pty = std::make_unique<console_test::PseudoTerminal>(25, 80);
    const int input = dup(pty->slave());
    auto backend = console::MakeCommandLineBackendOn(input);
    pty.reset();  // both ends closed but the device's own
    for (int look = 0; look < 2; ++look) {
        EXPECT_FALSE(backend->NextInput(0).has_value());
        EXPECT_FALSE(backend->HungUp());
    }
    backend.reset();
    close(input);
}

}  // namespace
