// The real program in a real terminal: tmux at 80x25 types the keys and reads the screen
// back, so keys, characters and the end of the program are checked as a user meets them.

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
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

// Stops a process and lets it go on again, at the latest when the test is over, so that a
// failed check leaves neither tmux nor the program stopped.
class Stopping {
  public:
    explicit Stopping(pid_t id) : id_(id) {}
    ~Stopping() { Go(); }
    Stopping(const Stopping&) = delete;
    Stopping& operator=(const Stopping&) = delete;
    void Stop() { kill(id_, SIGSTOP); }
    void Go() { kill(id_, SIGCONT); }

  private:
    pid_t id_;
};

// A long dry run with both streams on the terminal: while its lines stream, its progress
// line stands on the last row, below a scroll region of the rows above; at the end the
// region is the whole screen again and no progress text is left. The run is held by tmux
// not reading the terminal, and looked at while the program is held, so that what the pane
// shows does not depend on how fast either goes.
TEST_F(TerminalRun, ALongPreviewKeepsItsProgressLineOnTheLastRowThenLeavesTheScreenAsFound) {
    Write("PHONES.HDR", "NAME,10\r\nSTREET,12\r\n\x1a");
    std::string data;
    for (int i = 0; i < 30000; ++i) data += "Smith     12 Elmcrest #";
    Write("PHONES.DTA", data);
    Tmux("-f /dev/null new-session -d -x 80 -y 25 \"cd '" + directory_.string() +
         "' && while [ ! -e go ]; do sleep 0.05; done; env -u LC_ALL LANG=C.UTF-8 "
         "TERM=tmux-256color '" +
         program_.string() +
         "' --database PHONES --entry STREET,C,ELMCREST,Ashdown --dry-run; echo EXIT=\\$?; "
         "sleep 60\"");
    const pid_t shell = std::stoi(Tmux("display -p '#{pane_pid}'"));
    Stopping tmux(std::stoi(Tmux("display -p '#{pid}'")));
    tmux.Stop();
    Write("go", "");
    pid_t running = -1;
    for (int i = 0; i < 600 && running < 0; ++i) {  // generous, for loaded machines
        for (const pid_t child : testsupport::ChildrenOf(shell)) {
            std::ifstream comm("/proc/" + std::to_string(child) + "/comm");
            std::string name;
            if (std::getline(comm, name) && name == "swapwright") running = child;
        }
        if (running < 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_GT(running, 0) << "the program never started";
    Stopping program(running);
    ASSERT_TRUE(testsupport::WaitUntilAsleepIn(running, {SYS_write, SYS_writev}));
    // Half a second and more by the run's clock, so that its progress line is due.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    const auto stableScreen = [&] {
        std::string screen = Screen();
        for (std::string again; (again = Screen()) != screen; screen = again)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return screen;
    };
    bool pinnedSeen = false;
    std::string seen;
    for (int look = 0; look < 20 && !pinnedSeen; ++look) {
        program.Stop();
        tmux.Go();
        seen = stableScreen();
        std::istringstream screen(seen);
        std::vector<std::string> rows;
        for (std::string row; std::getline(screen, row);) rows.push_back(row);
        ASSERT_GE(rows.size(), 25u);
        pinnedSeen = rows[24].starts_with("records read ") &&
                     rows[24].find(" of 30,000, would change ") != std::string::npos;
        if (pinnedSeen) {
            EXPECT_EQ(Tmux("display -p '#{scroll_region_upper},#{scroll_region_lower}'"), "0,23\n");
            EXPECT_TRUE(rows[23].starts_with("record ")) << rows[23];
            break;
        }
        // The program fills the terminal again, its progress line drawn meanwhile.
        tmux.Stop();
        program.Go();
        ASSERT_TRUE(testsupport::WaitUntilAsleepIn(running, {SYS_write, SYS_writev}))
            << "the run ended before its progress line showed";
    }
    program.Go();
    tmux.Go();
    EXPECT_TRUE(pinnedSeen) << seen;
    const std::string after = WaitFor("EXIT=0");
    EXPECT_EQ(Tmux("display -p '#{scroll_region_upper},#{scroll_region_lower}'"), "0,24\n");
    EXPECT_EQ(after.find(" of 30,000"), std::string::npos) << after;
    EXPECT_NE(after.find("records read 30000, would change 30000\nEXIT=0"), std::string::npos)
        << after;
}

}  // namespace
