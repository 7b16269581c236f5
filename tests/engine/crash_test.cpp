// The undo log against a pass that is killed or quit at any moment: restoring from the
// old-record file always gives back the original data file byte for byte.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <set>

#include "console/console.h"
#include "console/headless.h"
#include "console/quit.h"
#include "dbfile/file_error.h"
#include "engine/progress.h"
#include "engine/record_pass.h"
#include "pass_run.h"
#include "record_files.h"
#include "undo/restora.h"

namespace {

// The system's operations, but the process kills itself just before its Nth write, so that
// the files stand as a crash at that moment leaves them.
struct KillingOps : dbfile::FileOps {
    long writes = 0;
    long killBefore = -1;
    dbfile::FileOps& real = dbfile::SystemFileOps();
    int Open(const char* p, int f, mode_t m) override { return real.Open(p, f, m); }
    ssize_t Pread(int fd, void* b, size_t s, off_t o) override { return real.Pread(fd, b, s, o); }
    ssize_t Pwrite(int fd, const void* b, size_t s, off_t o) override {
        if (++writes == killBefore) ::raise(SIGKILL);
        return real.Pwrite(fd, b, s, o);
    }
    int Fsync(int fd) override { return real.Fsync(fd); }
    off_t FileSize(int fd) override { return real.FileSize(fd); }
    int Close(int fd) override { return real.Close(fd); }
    int Unlink(const char* p) override { return real.Unlink(p); }
};

const std::vector<int> kLengths = {12, 20, 14, 2, 10};

// A few thousand records: most match, in runs of different lengths; some are deleted and
// some hold a double quote, which the log cannot carry.
std::string Database(int records) {
    std::string data;
    for (int n = 1; n <= records; ++n) {
        const bool matches = (n % 7) != 3 && (n % 11) != 5;
        std::string name = (n % 97 == 0 ? "\\" : "") + std::string("Name ") + std::to_string(n);
        if (n % 89 == 0) name += "\"";
        data += testfiles::Record(kLengths,
                                  {name, matches ? "12 Elmcrest Rd" : "1 Oak St", "Springfield",
                                   "IL", std::to_string(60000 + n)},
                                  '\r');
    }
    return data;
}

class CrashTest : public ::testing::Test {
  protected:
    CrashTest() {
        testfiles::WriteFile(dir_ / "DB.HDR",
                             "NAME,12\r\nSTREET,20\r\nCITY,14\r\nST,2\r\nZIP,10\r\n");
        fields_ = dbfile::ReadHeader(dir_ / "DB");
        list_.entries = {{"CITY", "C", "NOWHERE", "x", 3},
                         {"STREET", "C", "ELMCREST", "Ashdown", 2},
                         {"ZIP", "", "600", "7", 5}};
        original_ = Database(3000);
    }

    void Reset() {
        testfiles::WriteFile(dir_ / "DB.DTA", original_);
        std::filesystem::remove(dir_ / "DB.OLD");
    }

    // The whole pass, as the program runs it, with the log closed at the end.
    void RunPass(dbfile::FileOps& ops) {
        engine::ScreenProgress progress;
        engine::RunPass(Settings(), progress, ops);
    }

    engine::PassSettings Settings() const {
        return testsupport::PassSettingsFor(dir_ / "DB", fields_, list_, dir_ / "DB.OLD");
    }

    // A log cut short by the crash ends with a line that is not applied.
    void Restore() {
        try {
            undo::RestoreRecords(dir_ / "DB", dir_ / "DB.OLD", fields_);
        } catch (const dbfile::FileError& failure) {
            EXPECT_EQ(failure.code(), dbfile::error::kInputPastEnd) << failure.what();
        }
    }

    testfiles::TempDir dir_;
    dbfile::FieldTable fields_;
    engine::SearchList list_;
    std::string original_;
};

TEST_F(CrashTest, KilledAtAnyWriteTheLogRestoresTheOriginal) {
    original_ = Database(12000);  // several blocks read ahead, each sent in a few writes
    long totalWrites = 0;
    {
        console::Session session(std::make_unique<console::HeadlessBackend>());
        Reset();
        KillingOps counting;
        RunPass(counting);
        totalWrites = counting.writes;
        ASSERT_NE(testfiles::ReadFile(dir_ / "DB.DTA"), original_) << "the pass changes records";
        Restore();
        ASSERT_EQ(testfiles::ReadFile(dir_ / "DB.DTA"), original_);
    }
    ASSERT_GT(totalWrites, 3);
    ASSERT_LT(totalWrites, 200) << "each trial forks a pass";

    std::set<long> points;
    for (long write = 1; write <= totalWrites; ++write) points.insert(write);
    for (long killBefore : points) {
        SCOPED_TRACE("killed before write " + std::to_string(killBefore) + " of " +
                     std::to_string(totalWrites));
        Reset();
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            console::Session session(std::make_unique<console::HeadlessBackend>());
            KillingOps ops;
            ops.killBefore = killBefore;
            try {
                RunPass(ops);
            } catch (...) {
                ::_exit(2);
            }
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
        console::Session session(std::make_unique<console::HeadlessBackend>());
        Restore();
        EXPECT_EQ(testfiles::ReadFile(dir_ / "DB.DTA"), original_);
    }
}

// The programs' quit, which the pass ends as at its last record.
using Quit = console::Quit;

TEST_F(CrashTest, AQuitBetweenRecordsWritesEveryChangeItLoggedAndNoOther) {
    for (int afterPolls : {1, 700, 2900}) {
        SCOPED_TRACE("F10 after " + std::to_string(afterPolls) + " polls");
        Reset();
        auto backend = std::make_unique<console::HeadlessBackend>();
        backend->PressFunction(console::FunctionKey::kF10, afterPolls);
        console::Session session(std::move(backend));
        console::ArmFunctionKey(console::FunctionKey::kF10, [] { throw Quit{}; });
        int16_t changed = 0;
        int16_t reached = 0;
        testsupport::TotalsKept<engine::ScreenProgress> events;
        try {
            engine::RunPass(Settings(), events);
            ADD_FAILURE() << "the pass was not quit";
        } catch (const Quit&) {
            changed = events.totals.recordsChanged;
            reached = events.totals.recordsRead;
        }
        EXPECT_LT(reached, 3000);
        // Every change made before the quit is on disk, and its line before it.
        const std::string after = testfiles::ReadFile(dir_ / "DB.DTA");
        int differing = 0;
        for (size_t at = 0; at < original_.size(); at += 59) {
            differing += after.compare(at, 59, original_, at, 59) != 0;
        }
        EXPECT_EQ(differing, changed);
        const std::string log = testfiles::ReadFile(dir_ / "DB.OLD");
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), changed);
        Restore();
        EXPECT_EQ(testfiles::ReadFile(dir_ / "DB.DTA"), original_);
    }
}

}  // namespace
