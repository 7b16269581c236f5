// Signals during the pass: a quit signal ends it like F10 at the next record, with every
// file closed and the terminal given back; SIGKILL at any moment leaves an old-record file
// from which RESTORA restores the original byte for byte.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "asleep_in.h"
#include "console/console.h"
#include "console/headless.h"
#include "console/quit.h"
#include "console/terminal.h"
#include "dbfile/file_error.h"
#include "engine/progress.h"
#include "engine/record_pass.h"
#include "pass_files.h"
#include "pass_run.h"
#include "temp_dir.h"
#include "undo/restora.h"

namespace {

// The programs' quit, which the pass ends as at its last record.
using Quit = console::Quit;

// Raises the signal once the given record has been read.
struct SignalAtRecord : testsupport::TotalsKept<engine::ScreenProgress> {
    int16_t record = 0;
    int signal = 0;
    void RecordRead(const engine::PassTotals& totals) override {
        TotalsKept::RecordRead(totals);
        if (totals.recordsRead == record) ::raise(signal);
    }
};

std::string DrainUntilExit(int master, pid_t child, int& status) {
    std::string out;
    for (;;) {
        pollfd watched{master, POLLIN, 0};
        if (poll(&watched, 1, 20) > 0) {
            char chunk[4096];
            const ssize_t got = read(master, chunk, sizeof chunk);
            if (got > 0) out.append(chunk, static_cast<size_t>(got));
        }
        if (waitpid(child, &status, WNOHANG) == child) break;
    }
    return out;
}

class QuitSignal : public ::testing::TestWithParam<int> {};

TEST_P(QuitSignal, DuringThePassEndsItLikeF10AtTheNextRecord) {
    testsupport::TempDir dir;
    testsupport::WriteWholeFile(dir / "PEOPLE.HDR", robustness::kPeopleHeader);
    const std::string original = robustness::PeopleData(600);
    testsupport::WriteWholeFile(dir / "PEOPLE.DTA", original);
    const dbfile::FieldTable fields = dbfile::ReadHeader(dir / "PEOPLE");
    const engine::SearchList list = robustness::OldtownToNewville(fields);
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    int master = -1;
    int slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(master);
        setenv("LANG", "C.UTF-8", 1);
        int reached = -1;
        int quitStatus = -1;
        try {
            console::Session session(console::MakeTerminalBackendOn({slave, slave, "xterm"}));
            console::ArmFunctionKey(console::FunctionKey::kF10, [] { throw Quit{}; });
            SignalAtRecord events;
            events.record = 200;
            events.signal = GetParam();
            try {
                engine::RunPass(
                    testsupport::PassSettingsFor(dir / "PEOPLE", fields, list, dir / "PEOPLE.OLD"),
                    events);
            } catch (const Quit&) {
                reached = events.totals.recordsRead;
                quitStatus = console::QuitStatus();
            }
        } catch (...) {
            _exit(3);
        }
        if (reached != 200) _exit(4);
        _exit(quitStatus == 128 + GetParam() ? 0 : 5);
    }
    close(slave);
    int status = 0;
    const std::string output = DrainUntilExit(master, child, status);
    close(master);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal itself: " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "4: the pass did not stop right after record 200; "
                                         "5: the quit did not carry the signal's number";
    // The alternate screen was left after it was last entered.
    const size_t entered = output.rfind("\x1b[?1049h");
    const size_t left = output.rfind("\x1b[?1049l");
    ASSERT_NE(entered, std::string::npos);
    EXPECT_TRUE(left != std::string::npos && left > entered);
    // Records 3, 6, ... 198 changed, each logged, and the log has its end marker.
    const std::string log = testsupport::ReadWholeFile(dir / "PEOPLE.OLD");
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 66);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), '\x1a');
    const std::string after = testsupport::ReadWholeFile(dir / "PEOPLE.DTA");
    const size_t cut = 200 * robustness::kPeopleRecordLength;
    EXPECT_EQ(after.substr(cut), original.substr(cut));
    EXPECT_NE(after.substr(0, cut).find("Newville"), std::string::npos);
    console::Session session(std::make_unique<console::HeadlessBackend>());
    undo::RestoreRecords(dir / "PEOPLE", dir / "PEOPLE.OLD", fields);
    EXPECT_EQ(testsupport::ReadWholeFile(dir / "PEOPLE.DTA"), original);
}

// The built program with standard output into a pipe that is not read until it has ended,
// standard error into a pipe of its own and no terminal.
class ProgramOnAFullPipe {
  public:
    ProgramOnAFullPipe(const std::string& directory, const std::vector<std::string>& arguments) {
        if (pipe(out_) != 0 || pipe(err_) != 0) throw std::runtime_error("pipe");
        pid_ = fork();
        if (pid_ < 0) throw std::runtime_error("fork");
        if (pid_ == 0) {
            const int nothing = open("/dev/null", O_RDONLY);
            dup2(nothing, 0);
            dup2(out_[1], 1);
            dup2(err_[1], 2);
            if (chdir(directory.c_str()) != 0) _exit(126);
            std::vector<char*> argv;
            for (const std::string& argument : arguments)
                argv.push_back(const_cast<char*>(argument.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(out_[1]);
        close(err_[1]);
    }
    ~ProgramOnAFullPipe() {
        if (!ended_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(out_[0]);
        close(err_[0]);
    }
    ProgramOnAFullPipe(const ProgramOnAFullPipe&) = delete;
    ProgramOnAFullPipe& operator=(const ProgramOnAFullPipe&) = delete;

    pid_t pid() const { return pid_; }

    // Whether the program ended, with the output still unread; after a minute (a hang,
    // whatever the machine) it is given up on.
    bool WaitForEnd(int& status) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (std::chrono::steady_clock::now() < giveUp) {
            if (waitpid(pid_, &status, WNOHANG) == pid_) return ended_ = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // Everything the program writes to standard output, read until it closes it.
    std::string Output() const {
        std::string text;
        char chunk[65536];
        ssize_t got = 0;
        while ((got = read(out_[0], chunk, sizeof chunk)) > 0)
            text.append(chunk, static_cast<size_t>(got));
        return text;
    }

    std::string Errors() const {
        std::string text;
        char chunk[4096];
        ssize_t got = 0;
        while ((got = read(err_[0], chunk, sizeof chunk)) > 0)
            text.append(chunk, static_cast<size_t>(got));
        return text;
    }

  private:
    int out_[2] = {-1, -1};
    int err_[2] = {-1, -1};
    pid_t pid_ = -1;
    bool ended_ = false;
};

struct StalledPreview {
    const char* name;
    std::vector<std::string> arguments;
    std::string errorsStart;  // of what standard error holds at the end
};

// A preview of thousands of lines into a pipe that nobody reads waits in a write; the quit
// signal, sent once the program is seen waiting there, still ends it, with the signal's
// status and nothing said about the output.
TEST_P(QuitSignal, EndsAPreviewThatWaitsOnAFullPipe) {
    testsupport::TempDir dir;
    testsupport::WriteWholeFile(dir / "PEOPLE.HDR", robustness::kPeopleHeader);
    testsupport::WriteWholeFile(dir / "PEOPLE.DTA", robustness::PeopleData(30000));
    std::string log;
    for (int record = 3; record <= 30000; record += 3) {
        std::string name = "P" + std::to_string(record);
        name.resize(8, ' ');
        log += std::to_string(record) + ",\"" + name + "Newville  \"\r\n";
    }
    testsupport::WriteWholeFile(dir / "PEOPLE.OLD", log + '\x1a');
    const std::string built = SW_BINARY_DIR;
    const StalledPreview previews[] = {
        {"swapwright",
         {built + "/src/replace/swapwright", "--database", "PEOPLE", "--entry",
          "CITY,C,OLDTOWN,Newville", "--dry-run"},
         "swapwright: interrupted after record "},
        {"restora", {built + "/src/undo/restora", "--dry-run", "PEOPLE", "PEOPLE.OLD"}, ""},
    };
    for (const StalledPreview& preview : previews) {
        SCOPED_TRACE(preview.name);
        ProgramOnAFullPipe program(dir.path(), preview.arguments);
        ASSERT_TRUE(testsupport::WaitUntilAsleepIn(program.pid(), {SYS_write, SYS_writev}))
            << "never waited in a write";
        kill(program.pid(), GetParam());
        int status = 0;
        ASSERT_TRUE(program.WaitForEnd(status)) << "still waiting in its write";
        ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal itself: " << status;
        EXPECT_EQ(WEXITSTATUS(status), 128 + GetParam());
        const std::string errors = program.Errors();
        EXPECT_EQ(errors.substr(0, preview.errorsStart.size()), preview.errorsStart) << errors;
        EXPECT_EQ(errors.find("cannot write"), std::string::npos) << errors;
    }
}

// A --json run whose standard output is read only after the quit signal: the pipe is full, so
// the program waits in a write of its first barrier's lines, which the signal cuts short. The
// stream is still whole lines, one change for each record written, and a summary that says the
// run was interrupted.
TEST_P(QuitSignal, LeavesTheJsonStreamWholeWithOneLineForEachChangeWritten) {
    testsupport::TempDir dir;
    testsupport::WriteWholeFile(dir / "PEOPLE.HDR", robustness::kPeopleHeader);
    const std::string original = robustness::PeopleData(30000);
    testsupport::WriteWholeFile(dir / "PEOPLE.DTA", original);
    ProgramOnAFullPipe program(
        dir.path(), {std::string(SW_BINARY_DIR) + "/src/replace/swapwright", "--database", "PEOPLE",
                     "--entry", "CITY,C,OLDTOWN,Newville", "--old", "PEOPLE.OLD", "--json"});
    ASSERT_TRUE(testsupport::WaitUntilAsleepIn(program.pid(), {SYS_write, SYS_writev}))
        << "never waited in a write";
    kill(program.pid(), GetParam());
    const std::string output = program.Output();
    int status = 0;
    ASSERT_TRUE(program.WaitForEnd(status));
    ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal itself: " << status;
    EXPECT_EQ(WEXITSTATUS(status), 128 + GetParam());
    EXPECT_EQ(program.Errors().rfind("swapwright: interrupted after record ", 0), 0u);

    ASSERT_FALSE(output.empty());
    EXPECT_EQ(output.back(), '\n') << "the last line was cut short";
    std::vector<nlohmann::json> objects;
    size_t start = 0;
    for (size_t end; (end = output.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = output.substr(start, end - start);
        ASSERT_TRUE(nlohmann::json::accept(line)) << line;
        objects.push_back(nlohmann::json::parse(line));
    }
    ASSERT_GE(objects.size(), 2u);
    const nlohmann::json summary = objects.back();
    objects.pop_back();
    EXPECT_EQ(summary["type"], "summary");
    EXPECT_EQ(summary["interrupted"], true);
    // Each change told is a record on the data file, and each record changed there is told.
    const std::string after = testsupport::ReadWholeFile(dir / "PEOPLE.DTA");
    std::vector<int> changed;
    for (size_t at = 0; at < after.size(); at += robustness::kPeopleRecordLength) {
        if (after.compare(at, robustness::kPeopleRecordLength, original, at,
                          robustness::kPeopleRecordLength) != 0) {
            changed.push_back(static_cast<int>(at / robustness::kPeopleRecordLength) + 1);
        }
    }
    ASSERT_EQ(objects.size(), changed.size());
    for (size_t i = 0; i < objects.size(); ++i) {
        EXPECT_EQ(objects[i]["type"], "change");
        EXPECT_EQ(objects[i]["record"], changed[i]);
    }
    EXPECT_EQ(summary["recordsChanged"], changed.size());
    EXPECT_LT(changed.size(), 10000u) << "the quit came before the pass's end";
}

INSTANTIATE_TEST_SUITE_P(TermHupInt, QuitSignal, ::testing::Values(SIGTERM, SIGHUP, SIGINT));

// The system's file operations, counted over every kind, with the process stopping itself
// (SIGSTOP) just before call number stopAt: a test that waits for the stop knows how far the
// pass has gone, however fast or loaded the machine is. It also notes the call that first
// writes the data file.
class StopBeforeCall : public dbfile::FileOps {
  public:
    explicit StopBeforeCall(long stopAt, std::string dataFileName)
        : stopAt_(stopAt), dataFileName_(std::move(dataFileName)) {}

    long calls() const { return calls_; }
    long firstDataWrite() const { return firstDataWrite_; }

    int Open(const char* path, int flags, mode_t mode) override {
        Next();
        const int fd = Real().Open(path, flags, mode);
        if (fd >= 0 && path == dataFileName_) dataFd_ = fd;
        return fd;
    }
    ssize_t Pread(int fd, void* buffer, size_t size, off_t offset) override {
        Next();
        return Real().Pread(fd, buffer, size, offset);
    }
    ssize_t Pwrite(int fd, const void* buffer, size_t size, off_t offset) override {
        Next();
        if (fd == dataFd_ && firstDataWrite_ == 0) firstDataWrite_ = calls_;
        return Real().Pwrite(fd, buffer, size, offset);
    }
    int Fsync(int fd) override {
        Next();
        return Real().Fsync(fd);
    }
    off_t FileSize(int fd) override {
        Next();
        return Real().FileSize(fd);
    }
    int Close(int fd) override {
        Next();
        if (fd == dataFd_) dataFd_ = -1;
        return Real().Close(fd);
    }
    int Unlink(const char* path) override {
        Next();
        return Real().Unlink(path);
    }
    int Fstat(int fd, struct stat* status) override {
        Next();
        return Real().Fstat(fd, status);
    }
    int Lstat(const char* path, struct stat* status) override {
        Next();
        return Real().Lstat(path, status);
    }
    int Flock(int fd, int operation) override {
        Next();
        return Real().Flock(fd, operation);
    }

  private:
    static dbfile::FileOps& Real() { return dbfile::SystemFileOps(); }
    void Next() {
        if (++calls_ == stopAt_) ::raise(SIGSTOP);
    }

    long stopAt_;
    std::string dataFileName_;
    long calls_ = 0;
    long firstDataWrite_ = 0;
    int dataFd_ = -1;
};

// A SIGKILL before each file operation of a pass, and at moments a little after randomly
// chosen ones: each time the old-record file restores the data file byte for byte. Where a
// kill lands is told by the pass's own progress (it stops itself before the chosen call),
// never by how long an earlier pass took, so that a slow or loaded machine kills inside the
// pass as often as a fast one.
TEST(Sigkill, AtRandomMomentsOfAPassOverAFullDatabaseNeverLosesAnUndoImage) {
    testsupport::TempDir dir;
    testsupport::WriteWholeFile(dir / "PEOPLE.HDR", robustness::kPeopleHeader);
    const std::string original = robustness::PeopleData(32767);
    const dbfile::FieldTable fields = dbfile::ReadHeader(dir / "PEOPLE");
    const engine::SearchList list = robustness::OldtownToNewville(fields);
    const engine::PassSettings settings =
        testsupport::PassSettingsFor(dir / "PEOPLE", fields, list, dir / "PEOPLE.OLD");
    const std::string dataFileName = dir / "PEOPLE.DTA";
    const auto freshFiles = [&] {
        testsupport::WriteWholeFile(dataFileName, original);
        std::filesystem::remove(dir / "PEOPLE.OLD");
    };
    // A whole pass, counted: the same files give the same calls in the same order.
    freshFiles();
    StopBeforeCall counted(0, dataFileName);
    {
        console::Session session(std::make_unique<console::HeadlessBackend>());
        engine::PassEvents noEvents;
        engine::RunPass(settings, noEvents, counted);
    }
    const long calls = counted.calls();
    ASSERT_GT(counted.firstDataWrite(), 0) << "the pass never wrote the data file";

    struct Trial {
        long stopAt;       // the call the pass stops before
        long delayMicros;  // after which it runs on for this long before the kill (0: killed
                           // stopped)
    };
    std::vector<Trial> trials;
    for (long call = 1; call <= calls; ++call) trials.push_back({call, 0});
    // A kill that lands inside a write (one the system may leave half done) needs the pass
    // running: these only spread the kills; what they must leave holds wherever they land.
    std::mt19937 random(20240607);
    for (int extra = 0; extra < 20; ++extra) {
        trials.push_back({std::uniform_int_distribution<long>(1, calls)(random),
                          std::uniform_int_distribution<long>(1, 2000)(random)});
    }
    int killedAfterAChange = 0;
    for (const Trial& trial : trials) {
        SCOPED_TRACE("stopped before call " + std::to_string(trial.stopAt) + " of " +
                     std::to_string(calls) + ", then " + std::to_string(trial.delayMicros) + " us");
        freshFiles();
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            console::Session session(std::make_unique<console::HeadlessBackend>());
            StopBeforeCall stopping(trial.stopAt, dataFileName);
            engine::PassEvents noEvents;
            engine::RunPass(settings, noEvents, stopping);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
        ASSERT_TRUE(WIFSTOPPED(status)) << "the pass ended before the call it was to stop at";
        if (trial.delayMicros > 0) {
            kill(child, SIGCONT);
            std::this_thread::sleep_for(std::chrono::microseconds(trial.delayMicros));
        }
        kill(child, SIGKILL);
        ASSERT_EQ(waitpid(child, &status, 0), child);
        const bool changed = testsupport::ReadWholeFile(dataFileName) != original;
        if (trial.delayMicros == 0) {
            ASSERT_TRUE(WIFSIGNALED(status));
            // Stopped before a call, the pass has changed the data file once it has written it.
            EXPECT_EQ(changed, trial.stopAt > counted.firstDataWrite());
        }
        if (WIFSIGNALED(status) && changed) ++killedAfterAChange;
        console::Session session(std::make_unique<console::HeadlessBackend>());
        try {
            undo::RestoreRecords(dir / "PEOPLE", dir / "PEOPLE.OLD", fields);
        } catch (const dbfile::FileError& failure) {
            // Killed before the log existed (nothing changed then), or in its last line.
            EXPECT_TRUE(failure.code() == dbfile::error::kInputPastEnd ||
                        (failure.code() == dbfile::error::kFileNotFound && !changed))
                << failure.what();
        }
        ASSERT_EQ(testsupport::ReadWholeFile(dataFileName), original);
    }
    ::testing::Test::RecordProperty("killedAfterAChange", killedAfterAChange);
    std::printf("SIGKILL trials: %zu over %ld file operations, killed after changing records: %d\n",
                trials.size(), calls, killedAfterAChange);
    EXPECT_GT(killedAfterAChange, 0) << "no kill landed inside the pass";
}

}  // namespace
