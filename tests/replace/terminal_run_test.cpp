// The real program in a real terminal: tmux at 80x25 types the keys and reads the screen
// back, so keys, characters and the end of the program are checked as a user meets them.

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "asleep_in.h"
#include "tmux_capture.h"

namespace {

namespace fs = std::filesystem;

using testsupport::CommandOutput;

class TerminalRun : public ::testing::Test {
  protected:
    void SetUp() override {
        program_ = fs::path(SW_BINARY_DIR) / "src" / "replace" / "swapwright";
        if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "no tmux";
        ASSERT_TRUE(fs::exists(program_)) << program_ << " is not built";
        std::string pattern = (fs::temp_directory_path() / "swapwright-tmux-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        directory_ = pattern;
        // A server of its own for each test: the last test's, told to end, may still be
        // going away on the socket when this one starts, and take the new session with it.
        socket_ = directory_.filename().string();
        Write("PHONES.HDR", "NAME,10\r\nSTREET,12\r\n\x1a");
        Write("PHONES.DTA", "Smith     12 Elmcrest #Jones     4 Oak St    #");
    }
    void TearDown() override {
        if (socket_.empty()) return;
        Tmux("kill-server >/dev/null 2>&1");
        fs::remove_all(directory_);
    }

    void Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(directory_ / name, std::ios::binary) << bytes;
    }
    std::string Read(const std::string& name) const {
        std::ifstream in(directory_ / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::string Tmux(const std::string& arguments) const {
        return CommandOutput("tmux -L " + socket_ + " " + arguments);
    }
    // The environment is given as "NAME=VALUE ..." for env(1); LC_ALL is always unset.
    void Start(const std::string& environment = "LANG=C.UTF-8") const {
        Tmux("-f /dev/null new-session -d -x 80 -y 25 \"cd '" + directory_.string() +
             "' && env -u LC_ALL " + environment + " TERM=tmux-256color '" + program_.string() +
             "'; echo EXIT=\\$?; sleep 60\"");
    }
    std::string Screen() const { return Tmux("capture-pane -p"); }
    // Waits until the pane shows text; the pane as last seen.
    std::string WaitFor(const std::string& text) const {
        std::string screen;
        for (int i = 0; i < 600; ++i) {  // generous, for loaded machines and sanitizers
            screen = Screen();
            if (screen.find(text) != std::string::npos) return screen;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ADD_FAILURE() << "never saw '" << text << "' in:\n" << screen;
        return screen;
    }
    // The program in the pane: the child of the pane's shell.
    pid_t ProgramPid() const {
        const std::vector<pid_t> children =
            testsupport::ChildrenOf(std::stoi(Tmux("display -p '#{pane_pid}'")));
        return children.empty() ? -1 : children.front();
    }
    // A key that comes while a screen is still drawn is forgotten by design, so the keys are
    // sent once the program waits for one, however slowly it drew.
    void Keys(const std::string& keys) const {
        const pid_t program = ProgramPid();
        EXPECT_TRUE(program > 0 && testsupport::WaitUntilWaitingForInput(program))
            << "the program never waited for a key";
        Tmux("send-keys " + keys);
    }

    fs::path program_;
    fs::path directory_;
    std::string socket_;
};

TEST_F(TerminalRun, RunWithSearchTextFileFromTitleToQuit) {
    Write("SEARCH.TXT", "STREET,C,ELMCREST,Ashdown\r\n\x1a");
    Start();
    const std::string title = WaitFor("SWAPWRIGHT: Version 1.0e");
    EXPECT_NE(title.find("╔═══"), std::string::npos) << title;
    // The colours reach the terminal: the title bar black on white, the frame light grey.
    const auto cells = testsupport::ParseCapture(Tmux("capture-pane -p -e"));
    ASSERT_GE(cells.size(), 3u);
    ASSERT_GE(cells[0].size(), 26u);
    EXPECT_EQ(cells[0][1].glyph, "S");
    EXPECT_EQ(cells[0][1].style, "fg30 bg47");
    EXPECT_EQ(cells[0][25].style, "fg30 bg47");  // the bar's closing blank, column 26
    ASSERT_GE(cells[2].size(), 10u);
    EXPECT_EQ(cells[2][9].glyph, "╔");
    EXPECT_EQ(cells[2][9].style, "fg37 bg40");
    Keys("F9");
    WaitFor("This program will perform");
    Keys("F9");
    WaitFor("Name of PC-FILE database:");
    Keys("phones Tab SEARCH.TXT Tab Tab PHONES.OLD");
    WaitFor("PHONES.OLD");
    Keys("F9");
    const std::string done = WaitFor("<< JOB IS COMPLETED. PRESS F10 TO RETURN TO SYSTEM >>");
    EXPECT_NE(done.find("Records changed:                    1"), std::string::npos) << done;
    Keys("F10");
    WaitFor("EXIT=0");
    EXPECT_EQ(Read("PHONES.DTA"), "Smith     12 Ashdown  #Jones     4 Oak St    #");
    EXPECT_EQ(Read("PHONES.OLD"), "1,\"Smith     12 Elmcrest \"\r\n\x1a");
}

// F9 and F1 typed at once on the introduction, where F1 does nothing: the F1 came before
// the file names form bound its help, so the form shows and waits, no help screen.
TEST_F(TerminalRun, ContinueThenHelpAtOnceOnTheIntroductionOpensTheFormWithoutHelp) {
    Start();
    WaitFor("SWAPWRIGHT: Version 1.0e");
    Keys("F9");
    WaitFor("This program will perform");
    // Keys are taken in order: once the letters typed after F1 show in the name field, the
    // F1 has been taken too, and a help screen it opened would be showing.
    Keys("F9 F1 QZQZ");
    const std::string form = WaitFor("QZQZ");
    EXPECT_NE(form.find("Name of PC-FILE database:"), std::string::npos) << form;
    EXPECT_EQ(form.find("File Names Help"), std::string::npos) << form;
    Keys("F10");
    WaitFor("EXIT=0");
}

TEST_F(TerminalRun, FailureReportStaysVisibleAfterTheTerminalIsRestored) {
    Start();
    WaitFor("SWAPWRIGHT: Version 1.0e");
    Keys("F9");
    WaitFor("This program will perform");
    Keys("F9");
    WaitFor("Name of PC-FILE database:");
    Keys("PHONES Tab NOSUCH.TXT");
    WaitFor("NOSUCH.TXT");
    Keys("F9");
    const std::string after = WaitFor("EXIT=1");
    EXPECT_NE(after.find("File not found: "), std::string::npos) << after;
    EXPECT_EQ(after.find("Name of PC-FILE database:"), std::string::npos) << after;
    EXPECT_EQ(Read("PHONES.DTA"), "Smith     12 Elmcrest #Jones     4 Oak St    #");
}

TEST_F(TerminalRun, RunsInTheCLocaleWithoutColourFromTitleToQuit) {
    Write("SEARCH.TXT", "STREET,C,ELMCREST,Ashdown\r\n\x1a");
    Start("LANG=C NO_COLOR=1");
    WaitFor("SWAPWRIGHT: Version 1.0e");
    const std::string title = Tmux("capture-pane -p -e");
    // The double-line box in the terminal's line-drawing characters (SO, then the letters).
    EXPECT_NE(title.find("\x0elqqqqqqqqqq"), std::string::npos) << title;
    // Attributes only: no SGR parameter sets a colour (39 and 49 are the defaults).
    const std::regex colour("\x1b\\[(?:[0-9]*;)*(?:3[0-8]|4[0-8]|9[0-7]|10[0-7])(?:;[0-9]*)*m");
    EXPECT_FALSE(std::regex_search(title, colour)) << title;
    EXPECT_NE(title.find("\x1b[7m"), std::string::npos) << "the title bar in reverse video";
    Keys("F9");
    WaitFor("This program will perform");
    Keys("F9");
    WaitFor("Name of PC-FILE database:");
    Keys("phones Tab SEARCH.TXT");
    WaitFor("SEARCH.TXT");
    Keys("F9");
    const std::string done = WaitFor("<< JOB IS COMPLETED. PRESS F10 TO RETURN TO SYSTEM >>");
    EXPECT_NE(Tmux("capture-pane -p -e").find("\x0etqqqqqqqqqqqqqqn"), std::string::npos) << done;
    Keys("F10");
    WaitFor("EXIT=0");
    EXPECT_EQ(Read("PHONES.DTA"), "Smith     12 Ashdown  #Jones     4 Oak St    #");
}

}  // namespace
