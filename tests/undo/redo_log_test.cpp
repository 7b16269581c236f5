// An undo that can be undone (restora --old REDO.OLD): the redo log a restore writes, the
// refusals of its name, and undo, redo and undo again giving back each state byte for byte,
// also after the restore was killed at any write.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <vector>

#include "console/console.h"
#include "console/headless.h"
#include "record_files.h"
#include "undo/restora.h"

namespace {

using testfiles::OldRecordFile;
using testfiles::ReadFile;
using testfiles::WriteFile;

// The lengths leave out the one byte that ends each record, so a record takes 10 + 12 + 1 = 23
// bytes on disk and record n begins at byte (n - 1) * 23.
const std::vector<int> kLengths = {10, 12};  // NAME, CITY: TL = 22

// Builds one whole record of 23 bytes. Its last byte is 'Z', which no log line carries, so a
// restore that touched it would show in the byte comparisons.
std::string Rec(const std::string& name, const std::string& city) {
    return testfiles::Record(kLengths, {name, city}, 'Z');
}
// Gives the 22 bytes that a log line holds for this record: all but its last byte.
std::string Image(const std::string& record) {
    return record.substr(0, record.size() - 1);
}
std::string Join(const std::vector<std::string>& records) {
    std::string all;
    for (const std::string& record : records) all += record;
    return all;
}

// Runs RESTORA inside a fresh folder that holds the database PHONES.
class RedoLogTest : public ::testing::Test {
  protected:
    // The old folder is noted before the move, and the header is written after it, because its
    // name is relative. Data file and logs are left to each test.
    RedoLogTest() : session_(std::make_unique<console::HeadlessBackend>()) {
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
        WriteFile("PHONES.HDR", "NAME,10\r\nCITY,12\r\n");
    }
    // This body runs before the members are destroyed, so the process has left the folder by the
    // time dir_ goes.
    ~RedoLogTest() override { std::filesystem::current_path(previous_); }

    // Clears both streams first, so that a check sees the text of the latest run alone. The final
    // false stands for output that is not a terminal.
    int Run(const std::vector<std::string>& args) {
        out_.str("");
        err_.str("");
        return undo::RunRestora(args, out_, err_, false);
    }

    // Members are destroyed in reverse order, so the session ends before the folder that its runs
    // worked in.
    testfiles::TempDir dir_;
    std::filesystem::path previous_;
    console::Session session_;
    std::ostringstream out_, err_;
};

// Elmcrest and elmcrest both become Ashdown here, so the changed records no longer tell which
// spelling stood in them and only a log can. These constants must stay below kLengths, which Rec
// reads while they are being initialised.
const std::string kAnn = Rec("Ann", "Elmcrest"), kAnnChanged = Rec("Ann", "Ashdown");
const std::string kBob = Rec("Bob", "Oak");
const std::string kCy = Rec("Cy", "elmcrest"), kCyChanged = Rec("Cy", "Ashdown");

// Status and err describe the first restore alone, the one with --old. The redo and the second
// undo must end with 0 in every case.
struct RoundTripCase {
    const char* what;
    std::vector<std::string> changed;  // the data file as the run left it
    std::string log;                   // the run's old-record file
    std::string undone;                // the data file after restora --old REDO.OLD
    std::string redoLog;               // REDO.OLD as that restore left it
    // Differs from undone where the first restore left records out: without a redo log those are
    // written too, and the file may grow. In the case that starts with 23 + 5 = 28 bytes, it ends
    // with 3 * 23 = 69.
    std::string original;              // the data file after a plain undo of the changed one
    int status = 0;
    std::string err = "";
};

// Undo with a redo log, then redo from it, then undo again: the original, the changed data
// file and the original once more, byte for byte.
TEST_F(RedoLogTest, UndoRedoAndUndoAgainGiveBackEachState) {
    // In the second case the log lists record 1 twice. Were it logged again at its second line,
    // the redo log would end with Al of Pine, the image just written, and as later lines win, redo
    // would stop there instead of at the changed Ann. In the fourth, record 3 holds the quote that
    // closes an image in a log line. In the fifth, record 3 is listed twice but counted once: the
    // report counts records, 3 and 2, not lines.
    const RoundTripCase cases[] = {
        {"each changed record logged as it stands before it is written back",
         {kAnnChanged, kBob, kCyChanged},
         OldRecordFile({{1, Image(kAnn)}, {3, Image(kCy)}}),
         Join({kAnn, kBob, kCy}),
         OldRecordFile({{1, Image(kAnnChanged)}, {3, Image(kCyChanged)}}),
         Join({kAnn, kBob, kCy})},
        {"a record listed twice logged once, as it was before its first line",
         {kAnnChanged, kBob},
         OldRecordFile(
             {{1, Image(Rec("Al", "Pine"))}, {2, Image(Rec("Bo", "Fir"))}, {1, Image(kAnn)}}),
         Join({kAnn, Rec("Bo", "Fir")}),
         OldRecordFile({{1, Image(kAnnChanged)}, {2, Image(kBob)}}),
         Join({kAnn, Rec("Bo", "Fir")})},
        {"lines in any order logged in the order met",
         {kAnnChanged, kBob, kCyChanged},
         OldRecordFile({{3, Image(kCy)}, {1, Image(kAnn)}}),
         Join({kAnn, kBob, kCy}),
         OldRecordFile({{3, Image(kCyChanged)}, {1, Image(kAnnChanged)}}),
         Join({kAnn, kBob, kCy})},
        {"a record whose image the redo log cannot carry is left as it is",
         {kAnnChanged, kBob, Rec("Cy", "\"Ash\"")},
         OldRecordFile({{1, Image(kAnn)}, {3, Image(kCy)}}),
         Join({kAnn, kBob, Rec("Cy", "\"Ash\"")}),
         OldRecordFile({{1, Image(kAnnChanged)}}),
         Join({kAnn, kBob, kCy}),
         1,
         "restora: 1 record was not written back, as REDO.OLD could not give it back (the "
         "first: record 3); the database is only partly restored\n"},
        {"records past the data file's end are left unwritten, so that it stays as long",
         {kAnnChanged, kBob.substr(0, 5)},
         OldRecordFile({{3, Image(kCy)}, {1, Image(kAnn)}, {2, Image(kBob)}, {3, Image(kCy)}}),
         kAnn + kBob.substr(0, 5),
         OldRecordFile({{1, Image(kAnnChanged)}}),
         kAnn + Image(kBob) + '\0' + Image(kCy) + '\0',
         1,
         "restora: 2 records were not written back, as REDO.OLD could not give them back (the "
         "first: record 3); the database is only partly restored\n"},
        {"a last record that lacks only its last byte is left, so that the file stays as long",
         {kAnnChanged, Image(kBob)},
         OldRecordFile({{2, Image(Rec("Bo", "Fir"))}, {1, Image(kAnn)}}),
         kAnn + Image(kBob),
         OldRecordFile({{1, Image(kAnnChanged)}}),
         kAnn + Image(Rec("Bo", "Fir")) + '\0',
         1,
         "restora: 1 record was not written back, as REDO.OLD could not give it back (the "
         "first: record 2); the database is only partly restored\n"},
    };
    for (const RoundTripCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The redo log of the case before must go, as a restore refuses a name that exists.
        std::filesystem::remove("REDO.OLD");
        WriteFile("PHONES.DTA", Join(c.changed));
        WriteFile("PHONES.OLD", c.log);
        EXPECT_EQ(Run({"--old", "REDO.OLD", "PHONES", "PHONES.OLD"}), c.status) << err_.str();
        EXPECT_EQ(err_.str(), c.err);
        EXPECT_EQ(out_.str(), "");
        EXPECT_EQ(ReadFile("PHONES.DTA"), c.undone);
        EXPECT_EQ(ReadFile("REDO.OLD"), c.redoLog);
        // The redo log is read as an ordinary old-record file. Records left out earlier have no
        // line in it and still stand as they were.
        EXPECT_EQ(Run({"PHONES", "REDO.OLD"}), 0) << err_.str();
        // This is why a short last record is left alone: filling it up would turn 45 bytes into
        // 46, and no log line can shorten a file again.
        EXPECT_EQ(ReadFile("PHONES.DTA"), Join(c.changed));
        // Without --old nothing is held back, so this run also writes the records that the first
        // one refused.
        EXPECT_EQ(Run({"PHONES", "PHONES.OLD"}), 0) << err_.str();
        EXPECT_EQ(ReadFile("PHONES.DTA"), c.original);
    }
}

// A wrong command line or a taken name gives status 2; a name that is one of the run's own files
// gives 1.
struct RefusedCase {
    const char* what;
    std::vector<std::string> args;
    int status;
    std::string err;
};

// Refused before anything is written: the data file, the log and whatever stands under the
// redo log's name stay as they were, and no redo log is created.
// The redo log holds the records' images as the data file does: it takes that file's
// permission bits, as every file a run creates beside it.
TEST_F(RedoLogTest, TheRedoLogTakesTheDataFilesPermissionBits) {
    const mode_t previousMask = ::umask(022);
    for (const mode_t bits : {mode_t{0600}, mode_t{0640}}) {
        SCOPED_TRACE(std::to_string(bits));
        std::filesystem::remove("REDO.OLD");
        WriteFile("PHONES.DTA", Rec("Ann", "Elm"));
        ASSERT_EQ(::chmod("PHONES.DTA", bits), 0);
        WriteFile("PHONES.OLD", OldRecordFile({{1, Image(Rec("Bob", "Oak"))}}));
        EXPECT_EQ(Run({"--old", "REDO.OLD", "PHONES", "PHONES.OLD"}), 0) << err_.str();
        struct stat status {};
        ASSERT_EQ(::stat("REDO.OLD", &status), 0);
        EXPECT_EQ(status.st_mode & 07777, bits);
    }
    ::umask(previousMask);
}

// Refused before anything is written: the data file, the log and whatever stands under the
// redo log's name stay as they were, and no redo log is created.
TEST_F(RedoLogTest, RefusedRedoLogNamesWriteNothing) {
    const std::string wrong = "\nTry 'restora --help' for more information.\n";
    // PHONES.DTA and LINK.OLD exist too, yet the report says which file they are, so that
    // comparison comes before the one for a taken name. NOWHERE.OLD counts as taken although its
    // target is missing.
    const RefusedCase cases[] = {
        {"with --dry-run",
         {"--dry-run", "--old", "REDO.OLD", "PHONES", "PHONES.OLD"},
         2,
         "restora: --dry-run writes no file: --old cannot go with it" + wrong},
        {"no name after --old",
         {"PHONES", "PHONES.OLD", "--old"},
         2,
         "restora: --old needs a file name" + wrong},
        {"an empty name",
         {"--old=", "PHONES", "PHONES.OLD"},
         2,
         "restora: --old needs a file name, not an empty word" + wrong},
        {"given twice",
         {"--old", "REDO.OLD", "--old=OTHER.OLD", "PHONES", "PHONES.OLD"},
         2,
         "restora: --old is given more than once" + wrong},
        {"a file that exists",
         {"--old=KEPT.OLD", "PHONES", "PHONES.OLD"},
         2,
         "restora: KEPT.OLD exists; remove it or give --old another name\n"},
        {"a link to nowhere",
         {"--old", "NOWHERE.OLD", "PHONES", "PHONES.OLD"},
         2,
         "restora: NOWHERE.OLD exists; remove it or give --old another name\n"},
        {"the log being restored, in another spelling",
         {"--old", "phones.old", "PHONES", "PHONES.OLD"},
         1,
         "restora: Bad file number: phones.old is the old-record file PHONES.OLD\n"},
        {"a link to the log",
         {"--old", "LINK.OLD", "PHONES", "PHONES.OLD"},
         1,
         "restora: Bad file number: LINK.OLD is the old-record file PHONES.OLD\n"},
        {"the data file",
         {"--old", "PHONES.DTA", "PHONES", "PHONES.OLD"},
         1,
         "restora: Bad file number: PHONES.DTA is the data file PHONES.DTA\n"},
        {"the header file",
         {"--old", "PHONES.HDR", "PHONES", "PHONES.OLD"},
         1,
         "restora: Bad file number: PHONES.HDR is the header file PHONES.HDR\n"},
    };
    // The log would turn record 1 from Ashdown back to Elmcrest, so an unchanged data file proves
    // that it was not applied.
    const std::string data = Join({kAnnChanged, kBob});
    const std::string log = OldRecordFile({{1, Image(kAnn)}});
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile("PHONES.DTA", data);
        WriteFile("PHONES.OLD", log);
        WriteFile("KEPT.OLD", "kept");
        // Creating a link fails on a name in use, so the old one goes first. Removing a link
        // leaves its target, here PHONES.OLD, in place.
        std::filesystem::remove("NOWHERE.OLD");
        std::filesystem::create_symlink("NOWHERE", "NOWHERE.OLD");
        std::filesystem::remove("LINK.OLD");
        std::filesystem::create_symlink("PHONES.OLD", "LINK.OLD");
        EXPECT_EQ(Run(c.args), c.status);
        EXPECT_EQ(err_.str(), c.err);
        EXPECT_EQ(ReadFile("PHONES.DTA"), data);
        EXPECT_EQ(ReadFile("PHONES.OLD"), log);
        EXPECT_EQ(ReadFile("KEPT.OLD"), "kept");
        // Reads the link itself: exists() follows links and would answer false for this one
        // whether or not it still stands.
        EXPECT_EQ(std::filesystem::read_symlink("NOWHERE.OLD"), "NOWHERE");
        EXPECT_EQ(std::filesystem::read_symlink("LINK.OLD"), "PHONES.OLD");
        EXPECT_FALSE(std::filesystem::exists("REDO.OLD"));
        EXPECT_FALSE(std::filesystem::exists("OTHER.OLD"));
    }
}

// The system's operations, but the process kills itself just before its Nth write, so that
// the files stand as a crash at that moment leaves them.
struct KillingOps : dbfile::FileOps {
    // Counts the writes on all files together, redo log and data file alike, so a kill can fall on
    // either or between them.
    long writes = 0;
    // Counted from 1; with -1 the count never matches and the restore runs to its end.
    long killBefore = -1;
    dbfile::FileOps& real = dbfile::SystemFileOps();
    int Open(const char* p, int f, mode_t m) override { return real.Open(p, f, m); }
    ssize_t Pread(int fd, void* b, size_t s, off_t o) override { return real.Pread(fd, b, s, o); }
    ssize_t Pwrite(int fd, const void* b, size_t s, off_t o) override {
        // The count goes up before the write is made, so the Nth write leaves no byte behind.
        // SIGKILL cannot be caught, so no cleanup runs either.
        if (++writes == killBefore) ::raise(SIGKILL);
        return real.Pwrite(fd, b, s, o);
    }
    int Fsync(int fd) override { return real.Fsync(fd); }
    off_t FileSize(int fd) override { return real.FileSize(fd); }
    int Close(int fd) override { return real.Close(fd); }
    int Unlink(const char* p) override { return real.Unlink(p); }
};

// A restore with a redo log killed before any of its writes: whatever it had written back,
// the redo log gives back the changed data file, and the old-record file the original.
TEST_F(RedoLogTest, KilledAtAnyWriteTheRedoLogGivesBackTheChangedDatabase) {
    // Several blocks of records read ahead, every other one changed.
    std::string original, changed;
    std::vector<std::pair<int, std::string>> lines;
    // Makes 30000 * 23 = 690,000 bytes. Even records go from Elmcrest to Ashdown and odd ones
    // stay, which gives 15,000 log lines. The longest name, "Name 30000", just fills its 10 bytes.
    for (int n = 1; n <= 30000; ++n) {
        const std::string name = "Name " + std::to_string(n);
        const std::string before = Rec(name, n % 2 == 0 ? "Elmcrest" : "Oak");
        const std::string after = Rec(name, n % 2 == 0 ? "Ashdown" : "Oak");
        original += before;
        changed += after;
        if (before != after) lines.emplace_back(n, Image(before));
    }
    const std::string log = OldRecordFile(lines);
    const std::vector<std::string> undo = {"--old", "REDO.OLD", "PHONES", "PHONES.OLD"};
    // Puts back the state before any restore; without it a trial would meet the redo log of the
    // trial before and be refused.
    const auto reset = [&] {
        WriteFile("PHONES.DTA", changed);
        WriteFile("PHONES.OLD", log);
        std::filesystem::remove("REDO.OLD");
    };
    reset();
    // A first run without a kill counts the writes, which sets how many trials follow.
    KillingOps counting;
    ASSERT_EQ(undo::RunRestora(undo, out_, err_, false, counting), 0) << err_.str();
    ASSERT_EQ(ReadFile("PHONES.DTA"), original);
    const long totalWrites = counting.writes;
    ASSERT_GT(totalWrites, 6);
    ASSERT_LT(totalWrites, 200) << "each trial forks a restore";

    // Keeps the test from passing when each kill falls before the first or after the last change
    // to the data file.
    bool someCutHalfWay = false;
    for (long killBefore = 1; killBefore <= totalWrites; ++killBefore) {
        SCOPED_TRACE("killed before write " + std::to_string(killBefore) + " of " +
                     std::to_string(totalWrites));
        reset();
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child ends with _exit, so it neither runs on into the loop nor runs the test
        // program's exit handlers. If the kill does not come, it exits with 0 or 2 and the check
        // for SIGKILL below fails.
        if (child == 0) {
            KillingOps ops;
            ops.killBefore = killBefore;
            std::ostringstream out, err;
            ::_exit(undo::RunRestora(undo, out, err, false, ops) == 0 ? 0 : 2);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
        // Taken before the redo, which overwrites the state the kill left.
        const std::string killed = ReadFile("PHONES.DTA");
        someCutHalfWay = someCutHalfWay || (killed != original && killed != changed);
        // Status 0 is asked for even when the first write was never made, so the redo log must
        // already exist by then and be readable without lines. The lines of a block must also
        // reach it before the records they cover are overwritten, or the changed file could not
        // come back.
        EXPECT_EQ(Run({"PHONES", "REDO.OLD"}), 0) << err_.str();
        EXPECT_EQ(ReadFile("PHONES.DTA"), changed);
        EXPECT_EQ(Run({"PHONES", "PHONES.OLD"}), 0) << err_.str();
        EXPECT_EQ(ReadFile("PHONES.DTA"), original);
    }
    EXPECT_TRUE(someCutHalfWay) << "no kill fell between two blocks of records written back";
}

}  // namespace
