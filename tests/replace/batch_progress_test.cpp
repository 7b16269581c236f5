// The progress line of a run without screens: only on a terminal, at most ten times a second,
// and the program started as a shell starts it, with standard error a file or a terminal.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "replace/batch.h"
#include "replace/batch_text.h"
#include "temp_dir.h"

extern char** environ;

namespace {

// The progress line groups digits for a person to read; the summary line, read by scripts,
// does not.
TEST(BatchTextTest, CountsOfThreeToSixDigits) {
    const struct {
        int value;
        const char* grouped;
    } cases[] = {
        {0, "0"},          {100, "100"},        {999, "999"},        {1000, "1,000"},
        {32767, "32,767"}, {100000, "100,000"}, {999999, "999,999"}, {-1000, "-1,000"},
    };
    for (const auto& c : cases) EXPECT_EQ(replace::GroupDigits(c.value), c.grouped) << c.value;
    EXPECT_EQ(replace::ProgressText(100, 32767, 999), "records read 100 of 32,767, changed 999");
    EXPECT_EQ(replace::SummaryText(100, 999, 0, "", false),
              "records read 100, changed 999, left unchanged (no undo possible) 0, "
              "no old-record file");
    EXPECT_EQ(replace::SummaryText(32767, 1000, 100, "P.OLD", true),
              "records read 32767, would change 1000, left unchanged (no undo possible) 100, "
              "old records in P.OLD");
}

TEST(ProgressLineTest, AtMostTenLinesASecondThenTheLastStateOnALineOfItsOwn) {
    std::ostringstream terminal;
    const std::vector<double> times = {0.0, 0.05, 0.1, 0.15, 0.25, 0.3};
    size_t tick = 0;
    replace::ProgressLine line(terminal, [&] { return times[tick]; });
    const int counts[][2] = {{1, 0}, {2, 1}, {1000, 1}, {1001, 2}, {1002, 2}, {1003, 3}};
    for (tick = 0; tick < times.size(); ++tick) line.Update(counts[tick][0], 1010, counts[tick][1]);
    line.Finish(1010, 1010, 5);
    EXPECT_EQ(terminal.str(),
              "\rrecords read 1 of 1,010, changed 0"
              "\rrecords read 1,000 of 1,010, changed 1"
              "\rrecords read 1,002 of 1,010, changed 2"
              "\rrecords read 1,010 of 1,010, changed 5\n");
}

TEST(ProgressLineTest, AShorterLineBlanksWhatTheLongerOneLeft) {
    std::ostringstream terminal;
    double now = 0;
    replace::ProgressLine line(terminal, [&] { return now; });
    line.Update(1000, 1000, 1000);
    line.Finish(0, 0, 0);
    const std::string longer = "records read 1,000 of 1,000, changed 1,000";
    const std::string shorter = "records read 0 of 0, changed 0";
    EXPECT_EQ(terminal.str(), "\r" + longer + "\r" + shorter +
                                  std::string(longer.size() - shorter.size(), ' ') + "\n");
}

// The program run in dir with its standard output to a file and its standard error to
// errFd; returns the exit status.
int RunProgram(const std::string& dir, const std::vector<std::string>& arguments, int errFd,
               const std::string& outFile) {
    std::vector<std::string> words = {SW_BINARY_DIR "/src/replace/swapwright"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, errFd, 2);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class ProgramRunTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testsupport::WriteWholeFile(dir / "PHONES.HDR", "NAME,10\r\nSTREET,12\r\n\x1a");
        std::string data;
        for (int i = 0; i < 1200; ++i) data += "Smith     12 Elmcrest #";
        testsupport::WriteWholeFile(dir / "PHONES.DTA", data);
    }
    const std::vector<std::string> arguments = {
        "--database", "PHONES", "--entry", "STREET,C,ELMCREST,Ashdown", "--old", "P.OLD"};
    const std::string summary =
        "records read 1200, changed 1200, left unchanged (no undo possible) 0, old records in "
        "P.OLD\n";
    testsupport::TempDir dir;
};

TEST_F(ProgramRunTest, NoProgressLineWhenStandardErrorIsAFile) {
    const int errFd = open((dir / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(errFd, 0);
    const int status = RunProgram(dir.path(), arguments, errFd, dir / "out.txt");
    close(errFd);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(testsupport::ReadWholeFile(dir / "err.txt"), "");
    EXPECT_EQ(testsupport::ReadWholeFile(dir / "out.txt"), summary);
    EXPECT_EQ(testsupport::ReadWholeFile(dir / "PHONES.DTA").substr(0, 23),
              "Smith     12 Ashdown  #");
}

TEST_F(ProgramRunTest, ProgressLineOnATerminalEndsWithTheFinalCounts) {
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    const int status = RunProgram(dir.path(), arguments, slave, dir / "out.txt");
    close(slave);
    std::string shown;
    char chunk[4096];
    pollfd watched{master, POLLIN, 0};
    while (poll(&watched, 1, 200) > 0) {
        const ssize_t got = read(master, chunk, sizeof chunk);
        if (got <= 0) break;
        shown.append(chunk, static_cast<size_t>(got));
    }
    close(master);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(shown.rfind("\rrecords read 1 of 1,200, changed 0", 0), 0u) << shown;
    const std::string last = "\rrecords read 1,200 of 1,200, changed 1,200";
    ASSERT_GE(shown.size(), last.size() + 2);
    // The terminal turns the line end into CR LF.
    EXPECT_EQ(shown.substr(shown.size() - last.size() - 2), last + "\r\n") << shown;
    EXPECT_EQ(testsupport::ReadWholeFile(dir / "out.txt"), summary);
}

// A script must learn that what the program printed went nowhere; the database is left as a
// preview leaves it.
TEST_F(ProgramRunTest, AStandardOutputThatTakesNothingIsAFailure) {
    const std::vector<std::vector<std::string>> runs = {
        {"--database", "PHONES", "--entry", "STREET,C,ELMCREST,Ashdown", "--dry-run"},
        {"--help"},
        {"--version"},
    };
    const std::string data = testsupport::ReadWholeFile(dir / "PHONES.DTA");
    for (const std::vector<std::string>& run : runs) {
        SCOPED_TRACE(run.front() + " " + run.back());
        const int errFd = open((dir / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(errFd, 0);
        const int status = RunProgram(dir.path(), run, errFd, "/dev/full");
        close(errFd);
        EXPECT_EQ(status, 1);
        EXPECT_EQ(testsupport::ReadWholeFile(dir / "err.txt"),
                  "swapwright: cannot write to standard output\n");
    }
    EXPECT_EQ(testsupport::ReadWholeFile(dir / "PHONES.DTA"), data);
}

}  // namespace
