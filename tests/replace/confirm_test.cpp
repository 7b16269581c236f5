// --confirm through a real pseudo-terminal: each key sequence against what the terminal
// showed, the data file, the old-record file, standard error and the exit status, byte for
// byte, then a restore that gives the data file back as it was; the refusals where it cannot
// ask. The test reads up to each question before it sends the next key, so nothing in it
// depends on how fast the program runs.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "program_run.h"
#include "temp_dir.h"

namespace replace_test {
namespace {

// NAME (10) and STREET (12), the last byte '#'; record 3 is deleted.
const std::string kHeader = "NAME,10\r\nSTREET,12\r\n\x1a";
const std::vector<std::string> kRecords = {"Abbott    1 Elm St    #",  "Baker     4 Elm Ct    #",
                                           "\\ones     Elm St      #", "Diaz      Elm St      #",
                                           "Evans     7 Elm Ln    #",  "Fischer   9 Elm Rd    #"};
// Each live record: Elm to Ashdown, in STREET only.
const std::vector<std::string> kChanged = {
    "Abbott    1 Ashdown St#", "Baker     4 Ashdown Ct#", kRecords[2],
    "Diaz      Ashdown St  #", "Evans     7 Ashdown Ln#", "Fischer   9 Ashdown Rd#"};
const std::vector<std::string> kArguments = {
    "--database", "PHONES", "--entry", "STREET,,Elm,Ashdown", "--old", "PHONES.OLD", "--confirm"};

std::string Line(int record) {
    const std::string& before = kRecords[static_cast<size_t>(record - 1)];
    const std::string& after = kChanged[static_cast<size_t>(record - 1)];
    return "record " + std::to_string(record) + ", STREET: \"" + before.substr(10, 12) +
           "\" -> \"" + after.substr(10, 12) + "\"\r\n";
}
std::string Question(int record) {
    return "Change record " + std::to_string(record) + "? [y]es, [n]o, [a]ll the rest, [q]uit ";
}
std::string OldLine(int record) {
    return std::to_string(record) + ",\"" +
           kRecords[static_cast<size_t>(record - 1)].substr(0, 22) + "\"\r\n";
}

struct Terminal {
    int master = -1, slave = -1;
    Terminal() {
        winsize size{};
        size.ws_row = 25;
        size.ws_col = 200;
        if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) master = slave = -1;
    }
    ~Terminal() {
        CloseMaster();
        if (slave >= 0) close(slave);
    }
    void CloseMaster() {
        if (master >= 0) close(master);
        master = -1;
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;
};

// Where the program runs: as the leader of a session of its own, or as the foreground job of a
// session whose leader stands for the shell (only such a job is stopped by Ctrl-Z: the
// system does not stop a process group that no shell could continue).
enum class Launch { kSessionLeader, kForegroundJob };

// swapwright with standard input and output on terminals (the input's own terminal is its
// controlling one, so that Ctrl-C there is SIGINT), standard error to a file.
class ConfirmRun {
  public:
    ConfirmRun(const std::string& dir, const std::vector<std::string>& arguments, Terminal& output,
               Terminal& input, const std::string& errPath, bool colours = false,
               Launch launch = Launch::kSessionLeader)
        : output_(output), input_(input) {
        int jobPipe[2] = {-1, -1};
        if (launch == Launch::kForegroundJob && pipe(jobPipe) != 0) return;
        pid_ = fork();
        if (pid_ != 0) {
            if (launch == Launch::kForegroundJob) {
                close(jobPipe[1]);
                if (read(jobPipe[0], &job_, sizeof job_) != sizeof job_) job_ = -1;
                close(jobPipe[0]);
            } else {
                job_ = pid_;
            }
            return;
        }
        setsid();
        // A terminal of its own for the input only stands for a file that ends: closing it
        // must not hang the program up as well.
        if (&input == &output) ioctl(input.slave, TIOCSCTTY, 0);
        if (launch == Launch::kForegroundJob) BecomeTheShellOfAJob(input, jobPipe);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(input.slave, 0);
        dup2(output.slave, 1);
        dup2(err, 2);
        // The far sides stay the test's alone: closing one must end what the program reads.
        close(output.master);
        close(input.master);
        if (chdir(dir.c_str()) != 0) _exit(126);
        setenv("TERM", "xterm", 1);
        setenv("LC_ALL", "C.UTF-8", 1);
        if (colours) {
            unsetenv("NO_COLOR");
        } else {
            setenv("NO_COLOR", "1", 1);
        }
        std::vector<std::string> words = {SW_BINARY_DIR "/src/replace/swapwright"};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    ~ConfirmRun() { Kill(); }
    ConfirmRun(const ConfirmRun&) = delete;
    ConfirmRun& operator=(const ConfirmRun&) = delete;

    // The program's process (the job, where it runs as one).
    pid_t job() const { return job_; }

    // Reads what the terminal shows until it holds text after what was read before; false
    // when the program ended first (or nothing came for a minute, the program stuck).
    bool ReadUpTo(const std::string& text) {
        while (shown_.find(text, lookedAt_) == std::string::npos) {
            if (!ReadSome(60000)) return false;
        }
        lookedAt_ = shown_.find(text, lookedAt_) + text.size();
        return true;
    }
    void Send(const std::string& bytes) const {
        ASSERT_EQ(write(input_.master, bytes.data(), bytes.size()),
                  static_cast<ssize_t>(bytes.size()));
    }
    // The exit status once the program has ended, all it showed read; -1 unless it exited.
    // A hang guard: a program that has not ended within a minute (it works in a moment,
    // however loaded the machine) is killed and the test fails saying so.
    int Finish() {
        const auto giveUp = std::chrono::steady_clock::now() + kFinishGuard;
        int status = 0;
        pid_t waited = 0;
        while ((waited = waitpid(pid_, &status, WNOHANG)) == 0 || (waited < 0 && errno == EINTR)) {
            if (std::chrono::steady_clock::now() > giveUp) {
                Kill();
                ADD_FAILURE() << "swapwright had not ended a minute after the test's last key; "
                                 "it was killed. It showed:\n"
                              << shown_;
                return -1;
            }
            // What it shows meanwhile is read, so that a full terminal cannot hold it.
            if (!ReadSome(kFinishLookMs)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(kFinishLookMs));
            }
        }
        ended_ = true;
        while (ReadSome(0)) {
        }
        return waited == pid_ && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    const std::string& shown() const { return shown_; }

  private:
    static constexpr auto kFinishGuard = std::chrono::minutes(1);
    static constexpr int kFinishLookMs = 20;

    void Kill() {
        if (pid_ <= 0 || ended_) return;
        if (job_ > 0) kill(job_, SIGKILL);
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        ended_ = true;
    }

    // In the session's leader: starts the job in a process group of its own, in the
    // foreground as a shell does, tells the test its process, waits for it and ends with its
    // exit status; the job returns to run the program.
    static void BecomeTheShellOfAJob(const Terminal& terminal, const int jobPipe[2]) {
        const pid_t job = fork();
        if (job == 0) {
            close(jobPipe[0]);
            close(jobPipe[1]);
            setpgid(0, 0);
            signal(SIGTTOU, SIG_IGN);  // the job is not yet the foreground when it takes it
            tcsetpgrp(terminal.slave, getpid());
            signal(SIGTTOU, SIG_DFL);
            return;
        }
        if (job < 0) _exit(3);
        setpgid(job, job);
        [[maybe_unused]] const ssize_t told = write(jobPipe[1], &job, sizeof job);
        int status = 0;
        while (waitpid(job, &status, 0) < 0 && errno == EINTR) {
        }
        _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 4);
    }

    bool ReadSome(int waitMs) {
        pollfd watched{output_.master, POLLIN, 0};
        if (poll(&watched, 1, waitMs) <= 0) return false;
        char chunk[4096];
        const ssize_t got = read(output_.master, chunk, sizeof chunk);
        if (got <= 0) return false;
        shown_.append(chunk, static_cast<size_t>(got));
        return true;
    }

    Terminal& output_;
    Terminal& input_;
    pid_t pid_ = -1;
    pid_t job_ = -1;
    bool ended_ = false;
    std::string shown_;
    size_t lookedAt_ = 0;
};

std::string Join(const std::vector<std::string>& records) {
    std::string all;
    for (const std::string& r : records) all += r;
    return all;
}

// The data file after the records accepted: each one in accepted changed, the rest as before.
std::string DataAfter(const std::vector<int>& accepted) {
    std::vector<std::string> records = kRecords;
    for (const int n : accepted)
        records[static_cast<size_t>(n - 1)] = kChanged[static_cast<size_t>(n - 1)];
    return Join(records);
}
std::string OldRecordsOf(const std::vector<int>& accepted) {
    std::string bytes;
    for (const int n : accepted) bytes += OldLine(n);
    return bytes + '\x1a';
}

const std::string kCtrlC = "\x03";
const std::string kCtrlD = "\x04";
const std::string kEndOfInput = "";  // the input terminal's far side closed

struct KeysCase {
    const char* name;
    // The record each question asks about, and the key sent once the question shows.
    std::vector<std::pair<int, std::string>> keys;
    std::string shown;          // everything the terminal showed
    std::vector<int> accepted;  // records changed and logged, in order
    std::string err;
    int status;
    bool separateInput = false;  // standard input on a terminal of its own
};
void PrintTo(const KeysCase& c, std::ostream* os) {
    *os << c.name;
}

const std::string kSummaryEnd = ", old records in PHONES.OLD";

// A fixture's database in a folder of its own, and the restore that ends each test.
template <typename Base>
class WithDatabase : public Base {
  protected:
    void SetUp() override {
        testsupport::WriteWholeFile(dir / "PHONES.HDR", kHeader);
        testsupport::WriteWholeFile(dir / "PHONES.DTA", Join(kRecords));
    }
    // restora with the old-record file gives the data file back as it was.
    void ExpectRestoreGivesBackTheOriginal() {
        const int out = open((dir / "restore.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        EXPECT_EQ(RunNamedProgramOn("restora", dir.path(), {"PHONES", "PHONES.OLD"}, out, out), 0);
        close(out);
        EXPECT_EQ(testsupport::ReadWholeFile(dir / "restore.out"), "");
        EXPECT_EQ(testsupport::ReadWholeFile(dir / "PHONES.DTA"), Join(kRecords));
    }
    testsupport::TempDir dir;
};

class ConfirmKeysTest : public WithDatabase<::testing::TestWithParam<KeysCase>> {};

TEST_P(ConfirmKeysTest, WritesAndLogsExactlyTheAcceptedRecords) {
    const KeysCase& c = GetParam();
    Terminal output;
    Terminal separate;
    Terminal& input = c.separateInput ? separate : output;
    ASSERT_GE(output.master, 0);
    ASSERT_GE(separate.master, 0);
    termios before{};
    tcgetattr(input.slave, &before);
    {
        ConfirmRun run(dir.path(), kArguments, output, input, dir / "err.txt");
        for (const auto& [record, key] : c.keys) {
            ASSERT_TRUE(run.ReadUpTo(Question(record))) << run.shown();
            if (key == kEndOfInput) {
                input.CloseMaster();
            } else {
                run.Send(key);
            }
        }
        EXPECT_EQ(run.Finish(), c.status);
        EXPECT_EQ(run.shown(), c.shown);
    }
    EXPECT_EQ(testsupport::ReadWholeFile(dir / "err.txt"), c.err);
    EXPECT_EQ(testsupport::ReadWholeFile(dir / "PHONES.DTA"), DataAfter(c.accepted));
    EXPECT_EQ(testsupport::ReadWholeFile(dir / "PHONES.OLD"), OldRecordsOf(c.accepted));
    if (input.master >= 0) {
        termios after{};
        tcgetattr(input.slave, &after);
        EXPECT_EQ(after.c_lflag, before.c_lflag) << "the terminal's modes as they were found";
        EXPECT_EQ(after.c_cc[VMIN], before.c_cc[VMIN]);
    }
    ExpectRestoreGivesBackTheOriginal();
}

std::string Asked(int record, const std::string& answer) {
    return Line(record) + Question(record) + answer + "\r\n";
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ConfirmKeysTest,
    ::testing::Values(
        KeysCase{"YesNoYesThenAllTheRest",
                 {{1, "y"}, {2, "n"}, {4, "y"}, {5, "a"}},
                 Asked(1, "y") + Asked(2, "n") + Asked(4, "y") + Asked(5, "a") +
                     "records read 6, accepted 4, declined 1, not asked 0" + kSummaryEnd + "\r\n",
                 {1, 4, 5, 6},
                 "",
                 0},
        KeysCase{"AllAtTheSecond",
                 {{1, "n"}, {2, "a"}},
                 Asked(1, "n") + Asked(2, "a") +
                     "records read 6, accepted 4, declined 1, not asked 0" + kSummaryEnd + "\r\n",
                 {2, 4, 5, 6},
                 "",
                 0},
        KeysCase{"QuitAtTheThird",
                 {{1, "y"}, {2, "y"}, {4, "q"}},
                 Asked(1, "y") + Asked(2, "y") + Asked(4, "q") +
                     "records read 6, accepted 2, declined 0, not asked 3" + kSummaryEnd + "\r\n",
                 {1, 2},
                 "",
                 0},
        KeysCase{"CtrlCAtTheSecond",
                 {{1, "y"}, {2, kCtrlC}},
                 Asked(1, "y") + Line(2) + Question(2) + "\r\n",
                 {1},
                 "swapwright: interrupted after record 2; records read 2, accepted 1, declined 0, "
                 "not asked 1" +
                     kSummaryEnd + "\n",
                 130},
        KeysCase{"CtrlDAtTheSecond",
                 {{1, "n"}, {2, kCtrlD}},
                 Asked(1, "n") + Line(2) + Question(2) + "\r\n" +
                     "records read 6, accepted 0, declined 1, not asked 4" + kSummaryEnd + "\r\n",
                 {},
                 "",
                 0},
        KeysCase{"EndOfInputAtTheThird",
                 {{1, "y"}, {2, "y"}, {4, kEndOfInput}},
                 Asked(1, "y") + Asked(2, "y") + Line(4) + Question(4) + "\r\n" +
                     "records read 6, accepted 2, declined 0, not asked 3" + kSummaryEnd + "\r\n",
                 {1, 2},
                 "",
                 0,
                 true},
        KeysCase{"UnknownKeysAreAskedAgain",
                 // Enter, an arrow, an accented letter, then y.
                 {{1, "\r"}, {1, "\x1b[A"}, {1, "\xc3\xa9"}, {1, "y"}, {2, "q"}},
                 Line(1) + Question(1) + "\a\r\n" + Question(1) + "\a\r\n" + Question(1) +
                     "\a\r\n" + Question(1) + "y\r\n" + Asked(2, "q") +
                     "records read 6, accepted 1, declined 0, not asked 4" + kSummaryEnd + "\r\n",
                 {1},
                 "",
                 0}),
    [](const auto& info) { return std::string(info.param.name); });

class ConfirmTest : public ConfirmKeysTest {};

// While a question waits, the records accepted before it are in the data file behind their
// old lines, and the database stays locked: another run is refused.
TEST_F(ConfirmTest, WhileAQuestionWaitsTheAcceptedChangesAreOnTheDiskAndTheDatabaseLocked) {
    Terminal terminal;
    ASSERT_GE(terminal.master, 0);
    ConfirmRun run(dir.path(), kArguments, terminal, terminal, dir / "err.txt");
    ASSERT_TRUE(run.ReadUpTo(Question(1)));
    run.Send("y");
    ASSERT_TRUE(run.ReadUpTo(Question(2)));
    run.Send("n");
    ASSERT_TRUE(run.ReadUpTo(Question(4)));
    EXPECT_EQ(testsupport::ReadWholeFile(dir / "PHONES.DTA"), DataAfter({1}));
    EXPECT_EQ(testsupport::ReadWholeFile(dir / "PHONES.OLD"), OldLine(1));
    const int out = open((dir / "other.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_EQ(
        RunProgramOn(dir.path(), {"--database", "PHONES", "--entry", "STREET,,Elm,Oak", "--quiet"},
                     out, out),
        1);
    close(out);
    EXPECT_EQ(testsupport::ReadWholeFile(dir / "other.out"),
              "swapwright: PHONES.DTA is in use by another program; run again when it is done "
              "(Disk not Ready)\n");
    run.Send("q");
    EXPECT_EQ(run.Finish(), 0);
    EXPECT_EQ(testsupport::ReadWholeFile(dir / "PHONES.DTA"), DataAfter({1}));
    EXPECT_EQ(testsupport::ReadWholeFile(dir / "PHONES.OLD"), OldRecordsOf({1}));
    ExpectRestoreGivesBackTheOriginal();
}

// Standard error on the same terminal draws no progress line: it would only come between the
// questions. The first answer waits past the delay after which a progress line shows, which a
// run that draws one then draws whatever the machine's speed.
TEST_F(ConfirmTest, NoProgressLineComesBetweenTheQuestions) {
    Terminal terminal;
    ASSERT_GE(terminal.master, 0);
    {
        ConfirmRun run(dir.path(), kArguments, terminal, terminal, ttyname(terminal.slave));
        ASSERT_TRUE(run.ReadUpTo(Question(1)));
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        run.Send("y");
        ASSERT_TRUE(run.ReadUpTo(Question(2)));
        run.Send("q");
        EXPECT_EQ(run.Finish(), 0);
        EXPECT_EQ(run.shown(), Asked(1, "y") + Asked(2, "q") +
                                   "records read 6, accepted 1, declined 0, not asked 4" +
                                   kSummaryEnd + "\r\n");
    }
    EXPECT_EQ(testsupport::ReadWholeFile(dir / "PHONES.DTA"), DataAfter({1}));
}

// With --every-entry and --all a record is asked once, after every entry's change of it;
// accepted, it is what a run without --confirm writes for it.
TEST_F(ConfirmTest, EveryEntryAndAllAskOnceForTheWholeChangeOfARecord) {
    const std::vector<std::string> arguments = {
        "--database",  "PHONES",     "--entry",   "STREET,,l,L", "--entry",
        "STREET,,t,T", "--entry",    "NAME,,a,A", "--all",       "--every-entry",
        "--old",       "PHONES.OLD", "--confirm"};
    Terminal terminal;
    ASSERT_GE(terminal.master, 0);
    {
        ConfirmRun run(dir.path(), arguments, terminal, terminal, dir / "err.txt");
        ASSERT_TRUE(run.ReadUpTo(Question(1)));
        run.Send("y");
        ASSERT_TRUE(run.ReadUpTo(Question(2)));
        run.Send("q");
        EXPECT_EQ(run.Finish(), 0);
        EXPECT_EQ(run.shown(),
                  "record 1, STREET: \"1 Elm St    \" -> \"1 ELm St    \"\r\n"
                  "record 1, STREET: \"1 ELm St    \" -> \"1 ELm ST    \"\r\n" +
                      Question(1) + "y\r\n" +
                      "record 2, STREET: \"4 Elm Ct    \" -> \"4 ELm Ct    \"\r\n"
                      "record 2, STREET: \"4 ELm Ct    \" -> \"4 ELm CT    \"\r\n"
                      "record 2, NAME: \"Baker     \" -> \"BAker     \"\r\n" +
                      Question(2) + "q\r\n" +
                      "records read 6, accepted 1, declined 0, not asked 4" + kSummaryEnd + "\r\n");
    }
    const std::string asked = testsupport::ReadWholeFile(dir / "PHONES.DTA");
    ExpectRestoreGivesBackTheOriginal();
    std::filesystem::remove(dir / "PHONES.OLD");
    const int out = open((dir / "plain.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> withoutAsking(arguments.begin(), arguments.end() - 1);
    withoutAsking.push_back("--quiet");
    EXPECT_EQ(RunProgramOn(dir.path(), withoutAsking, out, out), 0);
    close(out);
    const std::string unasked = testsupport::ReadWholeFile(dir / "PHONES.DTA");
    EXPECT_EQ(asked, unasked.substr(0, 23) + Join(kRecords).substr(23));
}

// What --report and the summary count of a run that asked are the accepted changes only: a
// declined change that was cut is no cut of the run.
TEST_F(ConfirmTest, TheReportAndTheSummaryCountOnlyTheAcceptedChanges) {
    const std::vector<std::string> arguments = {
        "--database",          "PHONES",   "--entry",  "NAME,,Abbott,Abbott-Smithson", "--entry",
        "STREET,,4 Elm,4 Ash", "--report", "--confirm"};
    Terminal terminal;
    ASSERT_GE(terminal.master, 0);
    ConfirmRun run(dir.path(), arguments, terminal, terminal, dir / "err.txt");
    for (const auto& [record, key] : std::vector<std::pair<int, std::string>>{{1, "n"}, {2, "y"}}) {
        ASSERT_TRUE(run.ReadUpTo(Question(record))) << run.shown();
        run.Send(key);
    }
    EXPECT_EQ(run.Finish(), 0);
    const std::string shown = run.shown();
    EXPECT_EQ(shown.substr(0, shown.find(Question(1))),
              "record 1, NAME: \"Abbott    \" -> \"Abbott-Smi\" (cut)\r\n");
    EXPECT_EQ(shown.substr(shown.find("entry 1 ")),
              "entry 1 (--entry 1): field NAME, flag \"\", search \"Abbott\", replace "
              "\"Abbott-Smithson\", changed 0, cut 0 (changed nothing)\r\n"
              "entry 2 (--entry 2): field STREET, flag \"\", search \"4 Elm\", replace \"4 Ash\", "
              "changed 1, cut 0\r\n"
              "records read 6, accepted 1, declined 1, not asked 0, no old-record file\r\n");
    EXPECT_EQ(testsupport::ReadWholeFile(dir / "PHONES.DTA"),
              kRecords[0] + "Baker     4 Ash Ct    #" + Join(kRecords).substr(2 * 23));
}

// The state /proc gives a process: 'T' while it is stopped.
char ProcessState(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(stat)),
                           std::istreambuf_iterator<char>());
    const size_t nameEnd = text.rfind(')');
    return nameEnd == std::string::npos || nameEnd + 2 >= text.size() ? '?' : text[nameEnd + 2];
}

// Looks until ready() holds, for at most a minute (a hang guard: a program that works gets
// there in a moment, however loaded the machine); false if it never did.
constexpr auto kHangGuard = std::chrono::minutes(1);
constexpr useconds_t kLookEveryMicroseconds = 2000;
bool LookUntil(const std::function<bool()>& ready) {
    const auto giveUp = std::chrono::steady_clock::now() + kHangGuard;
    while (!ready()) {
        if (std::chrono::steady_clock::now() > giveUp) return false;
        usleep(kLookEveryMicroseconds);
    }
    return true;
}

termios ModesOf(int fd) {
    termios modes{};
    tcgetattr(fd, &modes);
    return modes;
}
bool SameModes(const termios& a, const termios& b) {
    return a.c_lflag == b.c_lflag && a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME];
}
bool ReadsWithoutEnter(const termios& modes) {
    return (modes.c_lflag & (ICANON | ECHO)) == 0 && modes.c_cc[VMIN] == 1;
}

struct StopCase {
    const char* name;
    bool ctrlZ;  // Ctrl-Z typed at the question; else SIGSTOP sent from elsewhere
};
void PrintTo(const StopCase& c, std::ostream* os) {
    *os << c.name;
}

class ConfirmStopTest : public WithDatabase<::testing::TestWithParam<StopCase>> {};

// Stopped at a question and continued, the program leaves the shell the terminal as it was
// found while it is stopped (after Ctrl-Z; SIGSTOP gives it no say), takes it back reading
// without Enter once continued, whatever the shell set meanwhile, and asks the same question
// again; the answers that follow are written as ever.
TEST_P(ConfirmStopTest, LeavesTheTerminalAsFoundWhileStoppedAndAsksAgainOnceContinued) {
    const StopCase& c = GetParam();
    Terminal terminal;
    ASSERT_GE(terminal.master, 0);
    const termios found = ModesOf(terminal.slave);
    ASSERT_FALSE(ReadsWithoutEnter(found));
    {
        ConfirmRun run(dir.path(), kArguments, terminal, terminal, dir / "err.txt", false,
                       Launch::kForegroundJob);
        ASSERT_GT(run.job(), 0);
        ASSERT_TRUE(run.ReadUpTo(Question(1))) << run.shown();
        run.Send("y");
        ASSERT_TRUE(run.ReadUpTo(Question(2))) << run.shown();
        ASSERT_TRUE(ReadsWithoutEnter(ModesOf(terminal.slave)));
        if (c.ctrlZ) {
            run.Send("\x1a");
        } else {
            kill(run.job(), SIGSTOP);
        }
        ASSERT_TRUE(LookUntil([&] { return ProcessState(run.job()) == 'T'; })) << "not stopped";
        if (c.ctrlZ) {
            EXPECT_TRUE(SameModes(ModesOf(terminal.slave), found))
                << "the terminal's modes as they were found, while stopped";
        }
        tcsetattr(terminal.slave, TCSANOW, &found);  // the shell's line mode, as a shell does
        kill(run.job(), SIGCONT);
        EXPECT_TRUE(LookUntil([&] { return ReadsWithoutEnter(ModesOf(terminal.slave)); }))
            << "the answering modes, once continued";
        ASSERT_TRUE(run.ReadUpTo(Question(2))) << run.shown();
        run.Send("n");
        ASSERT_TRUE(run.ReadUpTo(Question(4))) << run.shown();
        run.Send("y");
        ASSERT_TRUE(run.ReadUpTo(Question(5))) << run.shown();
        run.Send("q");
        EXPECT_EQ(run.Finish(), 0);
        EXPECT_EQ(run.shown(), Asked(1, "y") + Line(2) + Question(2) + "\r\n" + Asked(2, "n") +
                                   Asked(4, "y") + Asked(5, "q") +
                                   "records read 6, accepted 2, declined 1, not asked 2" +
                                   kSummaryEnd + "\r\n");
    }
    EXPECT_TRUE(SameModes(ModesOf(terminal.slave), found));
    EXPECT_EQ(testsupport::ReadWholeFile(dir / "err.txt"), "");
    EXPECT_EQ(testsupport::ReadWholeFile(dir / "PHONES.DTA"), DataAfter({1, 4}));
    EXPECT_EQ(testsupport::ReadWholeFile(dir / "PHONES.OLD"), OldRecordsOf({1, 4}));
    ExpectRestoreGivesBackTheOriginal();
}

INSTANTIATE_TEST_SUITE_P(Stops, ConfirmStopTest,
                         ::testing::Values(StopCase{"CtrlZ", true},
                                           StopCase{"StoppedFromElsewhere", false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct RefusalCase {
    const char* name;
    std::vector<std::string> arguments;  // after --database PHONES --entry ...
    bool inputTerminal, outputTerminal;
    std::string err;
};
void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

class ConfirmRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

// Where it cannot ask, --confirm is refused before anything is opened for writing.
TEST_P(ConfirmRefusalTest, IsRefusedWithTheReasonAndWritesNothing) {
    const RefusalCase& c = GetParam();
    testsupport::TempDir dir;
    testsupport::WriteWholeFile(dir / "PHONES.HDR", kHeader);
    testsupport::WriteWholeFile(dir / "PHONES.DTA", Join(kRecords));
    Terminal terminal;
    ASSERT_GE(terminal.master, 0);
    const int file = open((dir / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open((dir / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int in = c.inputTerminal ? terminal.slave : open("/dev/null", O_RDONLY);
    std::vector<std::string> arguments = {"--database", "PHONES", "--entry", "STREET,,Elm,Ashdown"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    EXPECT_EQ(
        RunProgramFrom(dir.path(), arguments, in, c.outputTerminal ? terminal.slave : file, err),
        2);
    for (const int fd : {file, err}) close(fd);
    if (!c.inputTerminal) close(in);
    EXPECT_EQ(testsupport::ReadWholeFile(dir / "err.txt"),
              "swapwright: " + c.err + "\nTry 'swapwright --help' for more information.\n");
    EXPECT_EQ(testsupport::ReadWholeFile(dir / "out.txt"), "");
    EXPECT_EQ(testsupport::ReadWholeFile(dir / "PHONES.DTA"), Join(kRecords));
    EXPECT_FALSE(std::filesystem::exists(dir / "PHONES.OLD"));
    terminal.CloseMaster();
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, ConfirmRefusalTest,
    ::testing::Values(
        RefusalCase{"InputNoTerminal",
                    {"--old", "PHONES.OLD", "--confirm"},
                    false,
                    true,
                    "--confirm reads each answer from the terminal, and standard input is none"},
        RefusalCase{"OutputNoTerminal",
                    {"--old", "PHONES.OLD", "--confirm"},
                    true,
                    false,
                    "--confirm shows each change on the terminal, and standard output is none"},
        RefusalCase{"WithDryRun",
                    {"--confirm", "--dry-run"},
                    true,
                    true,
                    "--dry-run changes nothing, so --confirm has nothing to ask: they cannot go "
                    "together"},
        RefusalCase{"WithJson",
                    {"--old", "PHONES.OLD", "--json", "--confirm"},
                    true,
                    true,
                    "--json is for programs and --confirm asks a person: they cannot go together"},
        RefusalCase{"WithEntriesFromStandardInput",
                    {"--old", "PHONES.OLD", "--confirm", "--search", "-"},
                    true,
                    true,
                    "--confirm reads the answers from standard input: --search - cannot go with "
                    "it"}),
    [](const auto& info) { return std::string(info.param.name); });

// A job the shell put in the background may not read its terminal: --confirm is refused
// there before it touches the terminal, and the job is never stopped for it. The job runs in
// a session whose controlling terminal is the pseudo-terminal, in a process group of its own;
// the session's leader tells what became of it by its exit status (100 + the job's status,
// or 1 when the job was stopped).
constexpr int kHangGuardTenths = 600;

TEST(ConfirmInTheBackground, IsRefusedAndNeverStopped) {
    testsupport::TempDir dir;
    testsupport::WriteWholeFile(dir / "PHONES.HDR", kHeader);
    testsupport::WriteWholeFile(dir / "PHONES.DTA", Join(kRecords));
    Terminal terminal;
    ASSERT_GE(terminal.master, 0);
    const std::string errPath = dir / "err.txt";
    const pid_t leader = fork();
    ASSERT_GE(leader, 0);
    if (leader == 0) {
        if (setsid() < 0 || ioctl(terminal.slave, TIOCSCTTY, 0) != 0) _exit(2);
        const pid_t job = fork();
        if (job == 0) {
            setpgid(0, 0);
            signal(SIGTTOU, SIG_DFL);
            signal(SIGTTIN, SIG_DFL);
            const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(terminal.slave, 0);
            dup2(terminal.slave, 1);
            dup2(err, 2);
            close(terminal.master);
            if (chdir(dir.path().c_str()) != 0) _exit(126);
            std::vector<std::string> words = {SW_BINARY_DIR "/src/replace/swapwright"};
            words.insert(words.end(), kArguments.begin(), kArguments.end());
            std::vector<char*> argv;
            for (std::string& word : words) argv.push_back(word.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        if (job < 0) _exit(3);
        // A hang guard of a minute: a job that waits for answers is ended and told as 5.
        int status = 0;
        for (int waited = 0; waitpid(job, &status, WUNTRACED | WNOHANG) == 0; ++waited) {
            if (waited == kHangGuardTenths) {
                kill(job, SIGKILL);
                waitpid(job, nullptr, 0);
                _exit(5);
            }
            usleep(100000);
        }
        if (WIFSTOPPED(status)) {
            kill(job, SIGKILL);
            waitpid(job, nullptr, 0);
            _exit(1);
        }
        _exit(WIFEXITED(status) ? 100 + WEXITSTATUS(status) : 4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(leader, &status, 0), leader);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 1) << "the job was stopped";
    EXPECT_NE(WEXITSTATUS(status), 5) << "the job waited for answers it could not read";
    EXPECT_EQ(WEXITSTATUS(status), 102);
    EXPECT_EQ(testsupport::ReadWholeFile(errPath),
              "swapwright: --confirm reads each answer from the terminal, which a job in the "
              "background may not read; run it in the foreground\n"
              "Try 'swapwright --help' for more information.\n");
    EXPECT_EQ(testsupport::ReadWholeFile(dir / "PHONES.DTA"), Join(kRecords));
    EXPECT_FALSE(std::filesystem::exists(dir / "PHONES.OLD"));
}

}  // namespace
}  // namespace replace_test
