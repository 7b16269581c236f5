// The terminal device in a real terminal: tmux at 80x25 runs the console probe, shows what
// it drew with its colours, types function keys at it, and shows the terminal after it ends.

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tmux_capture.h"

namespace {

namespace fs = std::filesystem;

using testsupport::CommandOutput;
using testsupport::ParseCapture;
using testsupport::StyledCell;

class ProbeInTmux : public ::testing::Test {
  protected:
    void SetUp() override {
        if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "no tmux";
        std::string pattern = (fs::temp_directory_path() / "console-probe-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        directory_ = pattern;
        // A server of its own for each test: the last test's, told to end, may still be
        // going away on the socket when this one starts, and take the new session with it.
        socket_ = directory_.filename().string();
        const fs::path probe = fs::path(SW_BINARY_DIR) / "tests" / "e2e" / "console_probe";
        // A shell with job control, as a user has: Ctrl-Z stops the probe, and after a line
        // is typed at the shell, fg continues it.
        const std::string command =
            "bash --norc -c '\\''set -m; env TERM=tmux-256color "
            "LANG=C.UTF-8 LC_ALL=C.UTF-8 " +
            probe.string() + " " + (directory_ / "events").string() +
            "; echo probe-returned; read line; fg; sleep 60'\\''";
        Tmux("-f /dev/null new-session -d -x 80 -y 25 '" + command + "'");
    }
    void TearDown() override {
        if (socket_.empty()) return;
        Tmux("kill-server >/dev/null 2>&1");
        fs::remove_all(directory_);
    }

    std::string Tmux(const std::string& arguments) const {
        return CommandOutput("tmux -L " + socket_ + " " + arguments);
    }
    std::string Events() const {
        std::ifstream in(directory_ / "events");
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    bool WaitFor(const std::function<bool()>& done) const {
        // Generous: under the sanitizers and a loaded machine tmux may take seconds.
        for (int i = 0; i < 600; ++i) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    static std::string Row(const std::string& screen, int row) {
        size_t start = 0;
        for (int i = 1; i < row; ++i) start = screen.find('\n', start) + 1;
        return screen.substr(start, screen.find('\n', start) - start);
    }

    fs::path directory_;
    std::string socket_;
};

TEST_F(ProbeInTmux, GlyphsColoursKeysAndTheRestoredTerminal) {
    ASSERT_TRUE(WaitFor([&] { return Events().starts_with("ready\n"); })) << Events();
    // The probe has drawn; wait until tmux shows it too.
    ASSERT_TRUE(
        WaitFor([&] { return Tmux("capture-pane -p").find("BLINK") != std::string::npos; }));
    EXPECT_EQ(Tmux("display -p '#{alternate_on}'"), "1\n") << "the alternate screen is in use";
    const std::vector<std::vector<StyledCell>> screen = ParseCapture(Tmux("capture-pane -p -e"));
    struct Shown {
        int row;
        std::string text;
        std::string style;  // as tmux tells it in SGR terms
    };
    const Shown shown[] = {
        {1, "╔═╗", "fg37 bg40"},         {2, "║♦║", "fg37 bg40"},
        {3, "╚═╝", "fg37 bg40"},         {5, "BLUE", "fg34 bg40"},  // PC blue 1 is curses colour 4
        {6, "INVERSE", "fg30 bg47"},                                // 0/7
        {7, "BRIGHT", "fg97 bg40"},       // 15: curses colour 15, bright white
        {8, "BLINK", "fg34 bg40 blink"},  // 17: blue, blinking
    };
    for (const Shown& expected : shown) {
        SCOPED_TRACE(expected.text);
        ASSERT_LE(static_cast<size_t>(expected.row), screen.size());
        const std::vector<StyledCell>& row = screen[static_cast<size_t>(expected.row - 1)];
        std::string text;
        for (const StyledCell& cell : row) text += cell.glyph;
        EXPECT_TRUE(text.starts_with(expected.text)) << text;
        for (size_t column = 0; column < row.size() && column < 3; ++column) {
            EXPECT_EQ(row[column].style, expected.style) << "column " << column + 1;
        }
    }

    Tmux("send-keys F1 S-F1 F9 C-F9 BTab Up M-1 é Escape");
    ASSERT_TRUE(WaitFor([&] { return Events().ends_with("key 27\n"); })) << Events();
    Tmux("send-keys F10");
    ASSERT_TRUE(WaitFor([&] { return Row(Tmux("capture-pane -p"), 1) == "probe-returned"; }))
        << Tmux("capture-pane -p");
    EXPECT_EQ(Events().substr(Events().find('\n') + 1),
              "function F1\nfunction F1\nfunction F9\nfunction F9\nkey 1015\nkey 1072\n"
              "function F1\nkey 130\nkey 27\nfunction F10\n");
    EXPECT_EQ(Tmux("display -p '#{alternate_on}'"), "0\n") << "the alternate screen is left";
}

TEST_F(ProbeInTmux, CtrlZGivesTheTerminalBackAndContinuingRedraws) {
    ASSERT_TRUE(WaitFor([&] { return Events().starts_with("ready\n"); })) << Events();
    // The probe has drawn; wait until tmux shows it too.
    ASSERT_TRUE(
        WaitFor([&] { return Tmux("capture-pane -p").find("BLINK") != std::string::npos; }));
    Tmux("send-keys C-z");
    ASSERT_TRUE(WaitFor([&] {
        return Tmux("capture-pane -p").find("\nprobe-returned\n") != std::string::npos;
    })) << Tmux("capture-pane -p");
    EXPECT_EQ(Tmux("display -p '#{alternate_on}'"), "0\n")
        << "stopped, it left the alternate screen";
    Tmux("send-keys Enter");
    ASSERT_TRUE(WaitFor([&] { return Row(Tmux("capture-pane -p"), 2) == "║♦║"; }))
        << Tmux("capture-pane -p");
    EXPECT_EQ(Tmux("display -p '#{alternate_on}'"), "1\n");
    Tmux("send-keys F9");
    ASSERT_TRUE(WaitFor([&] { return Events().ends_with("function F9\n"); })) << Events();
}

}  // namespace
