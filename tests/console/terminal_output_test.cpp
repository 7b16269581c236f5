// What the terminal device sends: glyphs for code page 437 bytes, only changed cells, a
// request to enlarge a small terminal, and a bounded amount for a whole record pass.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "console/console.h"
#include "console/screen.h"
#include "console/terminal.h"
#include "terminal_pty.h"

namespace {

using console_test::PseudoTerminal;
using console_test::ScopedEnvironment;

std::unique_ptr<console::Backend> OpenOn(const PseudoTerminal& pty) {
    return console::MakeTerminalBackendOn({pty.slave(), pty.slave(), "tmux-256color"});
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(TerminalOutput, BytesAppearAsTheirGlyphs) {
    const ScopedEnvironment locale("LC_ALL", "C.UTF-8");
    PseudoTerminal pty(25, 80);
    auto backend = OpenOn(pty);
    console::Screen screen;
    for (int byte = 0; byte < 256; ++byte)
        screen.at(1 + byte / 64, 1 + byte % 64).ch = static_cast<uint8_t>(byte);
    pty.Drain();
    backend->Present(screen, true);
    const std::string output = pty.Drain();
    for (const char* glyph : {"☺", "♦", "◘", "♪", "⌂", "Ç", "é", "╔", "═", "╗", "█", "■"}) {
        EXPECT_TRUE(Contains(output, glyph)) << glyph;
    }
}

TEST(TerminalOutput, OnlyChangedCellsAreSent) {
    const ScopedEnvironment locale("LC_ALL", "C.UTF-8");
    PseudoTerminal pty(25, 80);
    auto backend = OpenOn(pty);
    console::Screen screen;
    console::WriteText(screen, "Some text on the first row", false);
    backend->Present(screen, true);
    pty.Drain();
    backend->Present(screen, true);
    EXPECT_EQ(pty.Drain(), "") << "an unchanged model sends nothing";
    screen.at(12, 40).ch = 4;
    backend->Present(screen, true);
    const std::string change = pty.Drain();
    EXPECT_TRUE(Contains(change, "♦"));
    EXPECT_LT(change.size(), 100u) << testing::PrintToString(change);  // a full redraw is thousands
}

TEST(TerminalOutput, SmallTerminalAsksToBeEnlargedAndTheScreenComesBack) {
    const ScopedEnvironment locale("LC_ALL", "C.UTF-8");
    PseudoTerminal pty(24, 80);
    auto backend = OpenOn(pty);
    console::Screen screen;
    console::WriteText(screen, "The model text", false);
    backend->Present(screen, true);
    const std::string small = pty.Drain();
    EXPECT_TRUE(Contains(small, "enlarge the terminal to 80x25"));
    EXPECT_TRUE(Contains(small, "It is 80x24 now.")) << testing::PrintToString(small);
    EXPECT_TRUE(Contains(small, "F10 quits.")) << testing::PrintToString(small);
    EXPECT_FALSE(Contains(small, "The model text"));

    pty.Resize(25, 80);
    raise(SIGWINCH);
    EXPECT_FALSE(backend->NextInput(0).has_value());
    EXPECT_TRUE(Contains(pty.Drain(), "The model text"));
}

// A terminal that cannot move its cursor would show every screen blank: it is refused before
// anything is sent to it, with a reason a person can act on.
TEST(TerminalOutput, ATerminalWithoutCursorAddressingIsRefused) {
    const struct {
        const char* type;
        const char* reason;
    } cases[] = {
        {"dumb",
         "the terminal type 'dumb' (TERM) cannot move its cursor; the screens need one "
         "that can, such as xterm"},
        {"no-such-terminal",
         "the terminal type 'no-such-terminal' (TERM) is not known, so the "
         "terminal cannot move its cursor; the screens need one that can, "
         "such as xterm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        PseudoTerminal pty(25, 80);
        try {
            console::MakeTerminalBackendOn({pty.slave(), pty.slave(), c.type});
            ADD_FAILURE() << "the device started";
        } catch (const console::DeviceError& failure) {
            EXPECT_STREQ(failure.what(), c.reason);
        }
        EXPECT_FALSE(Contains(pty.Drain(), "\x1b[?1049h")) << "the alternate screen was entered";
    }
}

size_t Count(const std::string& text, char wanted) {
    return static_cast<size_t>(std::count(text.begin(), text.end(), wanted));
}

// While only the request to enlarge shows, what is typed goes unseen: characters and F9 are
// dropped, each with a beep; once the terminal is large enough the screen is back as it
// was, and the program still waits for what is typed next.
TEST(TerminalOutput, KeysTypedWhileTheEnlargeRequestShowsAreDroppedWithABeep) {
    const ScopedEnvironment locale("LC_ALL", "C.UTF-8");
    PseudoTerminal pty(25, 80);
    console::Session session(OpenOn(pty));
    bool continued = false;
    console::ArmFunctionKey(console::FunctionKey::kF9, [&continued] { continued = true; });
    console::Locate(5, 31);
    console::Write("PHON");
    console::Flush();
    pty.Drain();

    pty.Resize(24, 80);
    raise(SIGWINCH);
    // F10 after the keys: the first event that comes, however slow the machine, once each
    // key before it was dropped.
    pty.Send("ES[20~	\x1b[21~");
    const std::optional<console::InputEvent> first =
        console::CurrentBackend().NextInput(console_test::kHangGuardMs);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->function, console::FunctionKey::kF10);
    const std::string small = pty.Drain();
    EXPECT_TRUE(Contains(small, "enlarge the terminal to 80x25"));
    EXPECT_EQ(Count(small, ''), 4u) << testing::PrintToString(small);

    pty.Resize(25, 80);
    raise(SIGWINCH);
    pty.Send("x");
    EXPECT_EQ(console::WaitForKey(), 'x');
    EXPECT_FALSE(continued);
    EXPECT_TRUE(Contains(pty.Drain(), "PHON"));
    EXPECT_EQ(console::RowText(console::CurrentScreen(), 5).substr(30, 5), "PHON ");
}

// F10, Alt-0 and a quit signal still end the program while the request shows.
TEST(TerminalOutput, QuitStillWorksWhileTheEnlargeRequestShows) {
    const ScopedEnvironment locale("LC_ALL", "C.UTF-8");
    struct Quit {
        const char* name;
        const char* bytes;
        bool signal;
    };
    for (const Quit& quit : {Quit{"F10", "a[21~", false},
                             Quit{"Alt-0",
                                  "a"
                                  "0",
                                  false},
                             Quit{"SIGTERM", "a", true}}) {
        SCOPED_TRACE(quit.name);
        PseudoTerminal pty(20, 60);
        auto backend = OpenOn(pty);
        backend->Present(console::Screen{}, true);
        pty.Send(quit.bytes);
        if (quit.signal) raise(SIGTERM);
        const std::optional<console::InputEvent> event =
            backend->NextInput(console_test::kHangGuardMs);
        ASSERT_TRUE(event.has_value());
        EXPECT_EQ(event->kind, console::InputEvent::Kind::kFunctionKey);
        EXPECT_EQ(event->function, console::FunctionKey::kF10);
        EXPECT_EQ(event->quitSignal, quit.signal ? SIGTERM : 0);
    }
}

// Reads the pseudo-terminal in the background so that the device never blocks on it.
class OutputCounter {
  public:
    explicit OutputCounter(const PseudoTerminal& pty)
        : reader_([this, &pty] {
              while (!stop_) bytes_ += pty.Drain(20).size();
          }) {}
    ~OutputCounter() { Stop(); }
    size_t Stop() {
        stop_ = true;
        if (reader_.joinable()) reader_.join();
        return bytes_;
    }
    size_t bytes() const { return bytes_; }

  private:
    std::atomic<bool> stop_{false};
    std::atomic<size_t> bytes_{0};
    std::thread reader_;
};

// The pass lasts ten seconds by the device's clock, which the test moves with the records,
// however long the loop takes on this machine: what is sent depends on the records and that
// clock alone.
TEST(TerminalOutput, ARecordPassSendsAtMost64Kilobytes) {
    const ScopedEnvironment locale("LC_ALL", "C.UTF-8");
    PseudoTerminal pty(25, 80);
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    Clock::time_point now = start;
    auto backend = console::MakeTerminalBackendOn(
        {pty.slave(), pty.slave(), "tmux-256color", [&now] { return now; }});
    console::Screen screen;
    console::WriteText(screen, "Records changed:          Time:", false);
    backend->Present(screen, true);
    pty.Drain();
    OutputCounter counter(pty);
    constexpr int kRecords = 32767;
    constexpr auto kPass = std::chrono::seconds(10);
    for (int record = 1; record <= kRecords; ++record) {
        now = start + std::chrono::duration_cast<Clock::duration>(kPass) * record / kRecords;
        char counterText[16];
        std::snprintf(counterText, sizeof counterText, "%6d", record);
        console::Locate(screen, 1, 18);
        console::WriteText(screen, counterText, false);
        const int second = record / 100;  // the clock moves as the pass goes on
        char clockText[16];
        std::snprintf(clockText, sizeof clockText, "10:%02d:%02d", second / 60 % 60, second % 60);
        console::Locate(screen, 1, 33);
        console::WriteText(screen, clockText, false);
        backend->Present(screen, false);
        backend->NextInput(0);
    }
    backend->Present(screen, true);
    // What the reader had not taken yet when it stopped is read too.
    const size_t sent = counter.Stop() + pty.Drain().size();
    std::printf("bytes sent to the terminal for %d records: %zu\n", kRecords, sent);
    RecordProperty("bytes_sent", static_cast<int>(sent));
    EXPECT_GT(sent, 0u);
    EXPECT_LE(sent, 64u * 1024u);
}

}  // namespace
