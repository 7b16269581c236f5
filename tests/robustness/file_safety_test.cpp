// What names and other programs can do to the files: a symbolic link planted between the
// removal of a name and the create, devices, FIFOs and folders given as files, another
// program holding a file, and the data file cut short while the pass runs.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include "asleep_in.h"
#include "console/console.h"
#include "console/headless.h"
#include "dbfile/file_error.h"
#include "dbfile/item_file.h"
#include "dbfile/old_record.h"
#include "engine/record_pass.h"
#include "fault_file_ops.h"
#include "pass_files.h"
#include "pass_run.h"
#include "temp_dir.h"
#include "undo/restora.h"

namespace {

using testsupport::ReadWholeFile;
using testsupport::WriteWholeFile;

const std::string kVictim = "another user's file\r\n";

// The failure `action` raises; code 0 when it raises none.
dbfile::FileError FailureOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const dbfile::FileError& failure) {
        return failure;
    }
    return dbfile::FileError(0, "");
}

class FileSafety : public ::testing::Test {
  protected:
    FileSafety() : session_(std::make_unique<console::HeadlessBackend>()) {
        WriteWholeFile(dir_ / "PEOPLE.HDR", robustness::kPeopleHeader);
        WriteWholeFile(dir_ / "PEOPLE.DTA", original_);
        WriteWholeFile(dir_ / "VICTIM", kVictim);
        fields_ = dbfile::ReadHeader(dir_ / "PEOPLE");
        list_ = robustness::OldtownToNewville(fields_);
    }

    std::string Restore(const std::string& oldRecordFile, int expectedStatus,
                        dbfile::FileOps& ops = dbfile::SystemFileOps()) {
        std::ostringstream out, err;
        EXPECT_EQ(undo::RunRestora({dir_ / "PEOPLE", oldRecordFile}, out, err, false, ops),
                  expectedStatus);
        return err.str();
    }

    engine::PassSettings Settings(const std::string& oldRecordFile) const {
        return testsupport::PassSettingsFor(dir_ / "PEOPLE", fields_, list_, oldRecordFile);
    }

    void MakeFifo(const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }

    // A local socket bound under the name; it stays in the folder once its descriptor closes.
    void MakeSocket(const std::string& path) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        ASSERT_LT(path.size(), sizeof address.sun_path);
        path.copy(address.sun_path, path.size());
        const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        ::close(fd);
        ASSERT_EQ(bound, 0);
    }

    static bool IsFifo(const std::string& path) {
        struct stat status {};
        return ::lstat(path.c_str(), &status) == 0 && S_ISFIFO(status.st_mode);
    }

    testsupport::TempDir dir_;
    console::Session session_;
    const std::string original_ = robustness::PeopleData(30);
    dbfile::FieldTable fields_;
    engine::SearchList list_;
};

// Another process puts a link or a file under the name right after the old one was removed:
// the create refuses it instead of writing through it.
TEST_F(FileSafety, ANameThatReappearsBetweenTheRemovalAndTheCreateIsRefused) {
    const std::string name = dir_ / "PEOPLE.OLD";
    const std::function<void(const char*)> plants[] = {
        [&](const char* path) { EXPECT_EQ(::symlink((dir_ / "VICTIM").c_str(), path), 0); },
        [&](const char* path) { EXPECT_EQ(::symlink((dir_ / "MISSING").c_str(), path), 0); },
        [&](const char* path) { WriteWholeFile(path, "planted"); },
    };
    for (const auto& plant : plants) {
        std::filesystem::remove(name);
        WriteWholeFile(name, "the last run's log");
        testsupport::FaultFileOps ops;
        ops.AfterUnlink(plant);
        const dbfile::FileError failure =
            FailureOf([&] { dbfile::CreateOldRecordFile(name, ops); });
        EXPECT_EQ(failure.code(), dbfile::error::kTooManyFiles);
        EXPECT_EQ(failure.place(), "creating " + name + " (File exists)");
        EXPECT_EQ(ReadWholeFile(dir_ / "VICTIM"), kVictim);
        EXPECT_FALSE(std::filesystem::exists(dir_ / "MISSING"));
    }
}

// What another program does to the name of the old file while a run tests its lock; the
// run removes only the file whose lock it took, and keeps what it could not test.
struct OldFileCase {
    const char* name;
    std::function<void(testsupport::FaultFileOps&, const std::string& log)> plant;
    int code;           // 0: the old file is replaced
    std::string place;  // after "creating LOG"
    std::string kept;   // what the name holds afterwards, unless a create went through
};

TEST_F(FileSafety, AnOldFileIsRemovedOnlyWhenItsLockWasTakenOnThatVeryFile) {
    const std::string theirs = "1,\"another run's log\"\r\n";
    int theirLock = -1;  // the other run's descriptor on its new log
    // Once: the other run removes the old log and creates its own, locked, under the name.
    const auto replaceWithTheirs = [&](const std::string& log) {
        std::filesystem::remove(log);
        WriteWholeFile(log, theirs);
        theirLock = ::open(log.c_str(), O_RDONLY);
        ASSERT_EQ(::flock(theirLock, LOCK_EX | LOCK_NB), 0);
    };
    const OldFileCase cases[] = {
        {"the old file cannot be opened (another user's log)",
         [](testsupport::FaultFileOps& ops, const std::string&) {
             ops.FailNth(testsupport::FaultKind::kOpen, 1, EACCES);
         },
         dbfile::error::kTooManyFiles, " (Permission denied)", "the last run's log"},
        {"another run replaces the old file while its lock is tested",
         [&](testsupport::FaultFileOps& ops, const std::string& log) {
             ops.AfterFlock([&, log, done = false](int) mutable {
                 if (!std::exchange(done, true)) replaceWithTheirs(log);
             });
         },
         dbfile::error::kTooManyFiles, " (replaced by another program meanwhile)", theirs},
        {"the name becomes a link between the look and the open",
         [&](testsupport::FaultFileOps& ops, const std::string& log) {
             ops.AfterLstat([&, log, done = false](const char*) mutable {
                 if (std::exchange(done, true)) return;
                 std::filesystem::remove(log);
                 std::filesystem::create_symlink(dir_ / "VICTIM", log);
             });
         },
         dbfile::error::kTooManyFiles, " (replaced by another program meanwhile)", kVictim},
        {"the old file is removed by another program while its lock is tested",
         [](testsupport::FaultFileOps& ops, const std::string& log) {
             ops.AfterFlock([log, done = false](int) mutable {
                 if (!std::exchange(done, true)) std::filesystem::remove(log);
             });
         },
         0, "", ""},
        {"an old file nobody holds", [](testsupport::FaultFileOps&, const std::string&) {}, 0, "",
         "the last run's log"},
    };
    const std::string log = dir_ / "PEOPLE.OLD";
    for (const bool createIt : {false, true}) {
        for (const OldFileCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (createIt ? ", creating" : ", refusing only"));
            std::filesystem::remove(log);
            WriteWholeFile(log, "the last run's log");
            testsupport::FaultFileOps ops;
            c.plant(ops, log);
            const dbfile::FileError failure = FailureOf([&] {
                if (createIt) {
                    dbfile::ItemFile file = dbfile::CreateOldRecordFile(log, ops);
                    dbfile::AppendOldRecord(file, 3, "image");
                } else {
                    dbfile::RefuseOldRecordFileThatMustBeKept(log, ops);
                }
            });
            if (theirLock >= 0) ::close(std::exchange(theirLock, -1));
            EXPECT_EQ(failure.code(), c.code);
            if (c.code != 0) {
                EXPECT_EQ(failure.place(), "creating " + log + c.place);
            }
            EXPECT_EQ(ReadWholeFile(log), createIt && c.code == 0 ? "3,\"image\"\r\n\x1a" : c.kept);
            EXPECT_EQ(ReadWholeFile(dir_ / "VICTIM"), kVictim);
        }
    }
}

TEST_F(FileSafety, ALinkStandingUnderTheNameIsReplacedNotFollowed) {
    const std::string name = dir_ / "PEOPLE.OLD";
    std::filesystem::create_symlink(dir_ / "VICTIM", name);
    {
        dbfile::ItemFile file = dbfile::CreateOldRecordFile(name);
        dbfile::AppendOldRecord(file, 3, "image");
    }
    EXPECT_FALSE(std::filesystem::is_symlink(name));
    EXPECT_EQ(ReadWholeFile(name), "3,\"image\"\r\n\x1a");
    EXPECT_EQ(ReadWholeFile(dir_ / "VICTIM"), kVictim);
}

// The files a run creates are locked while it writes them: another run cannot take them.
TEST_F(FileSafety, CreatedFilesAreLockedWhileTheyAreOpen) {
    const std::string name = dir_ / "CREATED";
    const std::function<dbfile::ItemFile()> creators[] = {
        [&] { return dbfile::CreateOldRecordFile(name); },
        [&] { return dbfile::OpenItemFileForWriting(name); },
    };
    for (const auto& create : creators) {
        std::filesystem::remove(name);
        dbfile::ItemFile file = create();
        const int other = ::open(name.c_str(), O_RDONLY);
        ASSERT_GE(other, 0);
        EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
        EXPECT_EQ(errno, EWOULDBLOCK);
        const dbfile::FileError again = FailureOf([&] { dbfile::CreateOldRecordFile(name); });
        EXPECT_EQ(again.code(), dbfile::error::kDiskNotReady);
        EXPECT_EQ(again.place(), name + " is in use by another program");
        ::close(other);
    }
}

// Devices, FIFOs and folders are refused whichever way they are used, and none is removed.
// (Reading a FIFO is RESTORA's test below: it must not wait for a writer.)
TEST_F(FileSafety, OnlyRegularFilesAreReadOrReplaced) {
    MakeFifo(dir_ / "FIFO");
    MakeSocket(dir_ / "SOCKET");
    std::filesystem::create_directory(dir_ / "FOLDER");
    std::vector<std::string> replaced = {dir_ / "FIFO", dir_ / "FOLDER", dir_ / "SOCKET"};
    // A device node of its own where the system lets the test make one (as root).
    if (::mknod((dir_ / "NULL").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0) {
        replaced.push_back(dir_ / "NULL");
    }
    for (const std::string& path : {std::string("/dev/null"), dir_ / "FOLDER"}) {
        SCOPED_TRACE(path);
        const dbfile::FileError reading = FailureOf([&] { dbfile::OpenItemFileForReading(path); });
        EXPECT_EQ(reading.code(), dbfile::error::kDeviceIoError);
        EXPECT_EQ(reading.place(), "opening " + path + " for reading (not a regular file)");
    }
    for (const std::string& path : replaced) {
        SCOPED_TRACE(path);
        const dbfile::FileError creating = FailureOf([&] { dbfile::CreateOldRecordFile(path); });
        EXPECT_EQ(creating.code(), dbfile::error::kTooManyFiles);
        EXPECT_EQ(creating.place(), "creating " + path + " (not a regular file)");
    }
    EXPECT_TRUE(IsFifo(dir_ / "FIFO"));
    EXPECT_TRUE(std::filesystem::is_directory(dir_ / "FOLDER"));
    EXPECT_TRUE(std::filesystem::is_socket(dir_ / "SOCKET"));
    if (replaced.size() > 3) {
        EXPECT_TRUE(std::filesystem::is_character_file(dir_ / "NULL"));
    }
}

TEST_F(FileSafety, ADataFileThatIsNoRegularFileIsRefused) {
    std::filesystem::remove(dir_ / "PEOPLE.DTA");
    MakeFifo(dir_ / "PEOPLE.DTA");
    const dbfile::FileError failure = FailureOf([&] {
        engine::PassEvents noEvents;
        engine::RunPass(Settings(dir_ / "PEOPLE.OLD"), noEvents);
    });
    EXPECT_EQ(failure.code(), dbfile::error::kDeviceIoError);
    EXPECT_EQ(failure.place(), "opening " + dir_ / "PEOPLE.DTA" + " (not a regular file)");
    EXPECT_TRUE(IsFifo(dir_ / "PEOPLE.DTA"));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "PEOPLE.OLD"));
}

// A device without end and a FIFO without writer: RESTORA refuses both at once instead of
// reading without end or waiting for a writer that never comes.
TEST_F(FileSafety, RestoraRefusesADeviceOrFifoAsItsOldRecordFile) {
    // Should it read the device after all, the reads fail before they fill the memory.
    testsupport::FaultFileOps ops;
    ops.FailNth(testsupport::FaultKind::kRead, 100, EIO);
    EXPECT_EQ(Restore("/dev/zero", 1, ops),
              "restora: Device I/O Error: opening /dev/zero for reading (not a regular file)\n");
    const std::string fifo = dir_ / "LOG";
    MakeFifo(fifo);
    // Should the open wait after all, a writer comes once this thread is seen waiting in it
    // for one, and ends the wait: the test fails instead of hanging, however slow the machine.
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool writerNeeded = false;
    const pid_t restoring = gettid();
    std::thread writer([&] {
        std::unique_lock lock(mutex);
        while (!done.wait_for(lock, std::chrono::milliseconds(5), [&] { return finished; })) {
            const std::string waitsIn = testsupport::StateOf(restoring).waitsIn;
            if (waitsIn != "wait_for_partner" && waitsIn != "fifo_open") continue;
            writerNeeded = true;
            const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
            return;
        }
    });
    const std::string report = Restore(fifo, 1);
    {
        std::lock_guard lock(mutex);
        finished = true;
    }
    done.notify_one();
    writer.join();
    EXPECT_FALSE(writerNeeded) << "the open waited for a writer";
    EXPECT_EQ(report,
              "restora: Device I/O Error: opening " + fifo + " for reading (not a regular file)\n");
    EXPECT_EQ(ReadWholeFile(dir_ / "PEOPLE.DTA"), original_);
}

// The lock another program holds: on the data file, RESTORA and the pass write nothing; on
// the old-record file of another run, the pass keeps that log and writes nothing either.
TEST_F(FileSafety, FilesLockedByAnotherProgramAreRefusedAndKept) {
    const std::string log = dir_ / "PEOPLE.OLD";
    const std::string logBytes = "3,\"P3      Elsewhere \"\r\n\x1a";
    for (const std::string& locked : {dir_ / "PEOPLE.DTA", log}) {
        SCOPED_TRACE(locked);
        WriteWholeFile(log, logBytes);
        const int other = ::open(locked.c_str(), O_RDONLY);
        ASSERT_GE(other, 0);
        ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
        if (locked != log) {
            EXPECT_EQ(Restore(log, 1),
                      "restora: Disk not Ready: " + locked + " is in use by another program\n");
        }
        const dbfile::FileError failure = FailureOf([&] {
            engine::PassEvents noEvents;
            engine::RunPass(Settings(log), noEvents);
        });
        ::close(other);
        EXPECT_EQ(failure.code(), dbfile::error::kDiskNotReady);
        EXPECT_EQ(failure.place(), locked + " is in use by another program");
        EXPECT_EQ(ReadWholeFile(dir_ / "PEOPLE.DTA"), original_);
        EXPECT_EQ(ReadWholeFile(log), logBytes);
    }
}

// Another program truncates the data file after the pass opened it: the records still there
// are handled, the first missing one stops the pass, and nothing is written for it or after.
TEST_F(FileSafety, ADataFileCutShortDuringThePassStopsAtTheFirstMissingRecord) {
    const int kept = 10 * robustness::kPeopleRecordLength + 5;  // records 1-10, 5 bytes of 11
    for (const bool logging : {false, true}) {
        SCOPED_TRACE(logging ? "with an old-record file" : "without");
        WriteWholeFile(dir_ / "PEOPLE.DTA", original_);
        // Cut once the pass has opened and counted the data file, before it reads a record.
        struct CutBeforeTheFirstRecord : testsupport::TotalsKept<> {
            std::string path;
            off_t kept = 0;
            void Started(const engine::PassSettings&, const engine::PassTotals&) override {
                ASSERT_EQ(::truncate(path.c_str(), kept), 0);
            }
        } events;
        events.path = dir_ / "PEOPLE.DTA";
        events.kept = kept;
        const dbfile::FileError failure = FailureOf(
            [&] { engine::RunPass(Settings(logging ? dir_ / "PEOPLE.OLD" : ""), events); });
        EXPECT_EQ(failure.code(), dbfile::error::kDeviceIoError);
        EXPECT_EQ(failure.place(), "reading record 11 of " + dir_ / "PEOPLE" +
                                       ".DTA (the file is shorter than when it was opened)");
        std::string expected = original_.substr(0, static_cast<size_t>(kept));
        for (const int record : {3, 6, 9}) {
            expected.replace(
                static_cast<size_t>((record - 1) * robustness::kPeopleRecordLength + 8), 10,
                "Newville  ");
        }
        EXPECT_EQ(ReadWholeFile(dir_ / "PEOPLE.DTA"), expected);
        EXPECT_EQ(events.totals.recordsChanged, 3);
    }
}

// Cuts the data file short once the given record has been read.
struct CutAtRecord : engine::PassEvents {
    std::string path;
    int16_t record = 0;
    off_t kept = 0;
    void RecordRead(const engine::PassTotals& totals) override {
        if (totals.recordsRead == record) {
            ASSERT_EQ(::truncate(path.c_str(), kept), 0);
        }
    }
};

// Cut short after the block that holds every record was read: the changed records are not
// written back into the missing part (which would make the file long again, with zeros
// between them), and the run ends with the report instead of its summary.
TEST_F(FileSafety, ADataFileCutShortAfterItsBlockWasReadIsNotWrittenLongAgain) {
    const int kept = 10 * robustness::kPeopleRecordLength + 5;  // records 1-10, 5 bytes of 11
    for (const bool logging : {false, true}) {
        SCOPED_TRACE(logging ? "with an old-record file" : "without");
        WriteWholeFile(dir_ / "PEOPLE.DTA", original_);
        CutAtRecord cut;
        cut.path = dir_ / "PEOPLE.DTA";
        cut.record = 1;
        cut.kept = kept;
        const dbfile::FileError failure =
            FailureOf([&] { engine::RunPass(Settings(logging ? dir_ / "PEOPLE.OLD" : ""), cut); });
        EXPECT_EQ(failure.code(), dbfile::error::kDeviceIoError);
        EXPECT_EQ(failure.place(), "writing record 11 of " + dir_ / "PEOPLE" +
                                       ".DTA (the file is shorter than when it was opened)");
        EXPECT_EQ(ReadWholeFile(dir_ / "PEOPLE.DTA"), original_.substr(0, kept));
    }
}

}  // namespace
