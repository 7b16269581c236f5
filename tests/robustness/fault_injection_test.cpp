// Every file operation of a pass with an old-record file failing in turn: the pass ends with
// the report that matches the system's error, and RESTORA then gives back the original data
// file byte for byte.

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

#include "console/console.h"
#include "console/headless.h"
#include "dbfile/file_error.h"
#include "engine/progress.h"
#include "engine/record_pass.h"
#include "fault_file_ops.h"
#include "pass_files.h"
#include "pass_run.h"
#include "temp_dir.h"
#include "undo/restora.h"

namespace {

using testsupport::FaultKind;
using testsupport::FaultRepeat;

struct Outcome {
    int code = 0;  // 0: the pass ended normally
    int injected = 0;
};

class FaultInjection : public ::testing::Test {
  protected:
    FaultInjection() : session_(std::make_unique<console::HeadlessBackend>()) {
        testsupport::WriteWholeFile(dir_ / "PEOPLE.HDR", robustness::kPeopleHeader);
        fields_ = dbfile::ReadHeader(dir_ / "PEOPLE");
        list_ = robustness::OldtownToNewville(fields_);
        original_ = robustness::PeopleData(40);
    }

    // The pass as the program runs it: prepared, run, and its files closed at the end (after
    // a failure too, keeping the first report).
    Outcome RunPass(testsupport::FaultFileOps& ops) {
        testsupport::WriteWholeFile(dir_ / "PEOPLE.DTA", original_);
        std::filesystem::remove(dir_ / "PEOPLE.OLD");
        Outcome outcome;
        try {
            engine::ScreenProgress progress;
            engine::RunPass(
                testsupport::PassSettingsFor(dir_ / "PEOPLE", fields_, list_, dir_ / "PEOPLE.OLD"),
                progress, ops);
        } catch (const dbfile::FileError& failure) {
            outcome.code = failure.code();
        }
        outcome.injected = ops.injected();
        return outcome;
    }

    // RESTORA's whole run; its report, if any.
    std::string Restore() {
        std::ostringstream out;
        std::ostringstream err;
        undo::RunRestora({dir_ / "PEOPLE", dir_ / "PEOPLE.OLD"}, out, err, false);
        return err.str();
    }

    // Every call of every kind fails in turn, once and from then on, with each errno.
    void FailEveryOperationInTurn();

    testsupport::TempDir dir_;
    console::Session session_;
    dbfile::FieldTable fields_;
    engine::SearchList list_;
    std::string original_;
};

struct ErrnoCase {
    int err;
    int codeOnOpen;      // creating the data file or the old-record file
    int codeOnTransfer;  // reading, writing, syncing
};

constexpr ErrnoCase kErrnoCases[] = {
    {ENOSPC, dbfile::error::kDiskFull, dbfile::error::kDiskFull},
    {EIO, dbfile::error::kTooManyFiles, dbfile::error::kDeviceIoError},
    {EROFS, dbfile::error::kDiskWriteProtect, dbfile::error::kDiskWriteProtect},
    {EBADF, dbfile::error::kTooManyFiles, dbfile::error::kDiskMediaError},
};

constexpr FaultKind kKinds[] = {FaultKind::kOpen, FaultKind::kRead, FaultKind::kWrite,
                                FaultKind::kSync};

TEST_F(FaultInjection, EveryFailingOperationIsReportedAndTheLogRestoresTheOriginal) {
    FailEveryOperationInTurn();
}

// Three blocks read ahead, each sent in one write that carries the unchanged records
// between its changed ones.
TEST_F(FaultInjection, OverSeveralBlocksEveryFailingOperationLeavesALogThatRestores) {
    original_ = robustness::PeopleData(30000);
    FailEveryOperationInTurn();
}

void FaultInjection::FailEveryOperationInTurn() {
    testsupport::FaultFileOps counting;
    ASSERT_EQ(RunPass(counting).code, 0);
    ASSERT_NE(testsupport::ReadWholeFile(dir_ / "PEOPLE.DTA"), original_)
        << "the pass changes records";
    int trials = 0;
    for (const FaultKind kind : kKinds) {
        const int calls = counting.calls(kind);
        ASSERT_GT(calls, 0);
        for (const FaultRepeat repeat : {FaultRepeat::kOnce, FaultRepeat::kFromThenOn}) {
            for (const ErrnoCase& errnoCase : kErrnoCases) {
                for (int n = 1; n <= calls; ++n) {
                    SCOPED_TRACE("kind " + std::to_string(static_cast<int>(kind)) + ", call " +
                                 std::to_string(n) + " of " + std::to_string(calls) + ", errno " +
                                 std::to_string(errnoCase.err) +
                                 (repeat == FaultRepeat::kOnce ? ", once" : ", from then on"));
                    testsupport::FaultFileOps ops;
                    ops.FailNth(kind, n, errnoCase.err, repeat);
                    const Outcome outcome = RunPass(ops);
                    ASSERT_GT(outcome.injected, 0);
                    EXPECT_EQ(outcome.code, kind == FaultKind::kOpen ? errnoCase.codeOnOpen
                                                                     : errnoCase.codeOnTransfer);
                    const std::string report = Restore();
                    if (!std::filesystem::exists(dir_ / "PEOPLE.OLD")) {
                        EXPECT_NE(report.find("File not found"), std::string::npos) << report;
                    }
                    EXPECT_EQ(testsupport::ReadWholeFile(dir_ / "PEOPLE.DTA"), original_) << report;
                    ++trials;
                }
            }
        }
    }
    EXPECT_GT(trials, 30);
}

// A tmpfs too small for the old-record file: the disk really fills up during the pass.
class RealFullDisk : public FaultInjection {
  protected:
    void SetUp() override {
        mountPoint_ = dir_ / "small";
        std::filesystem::create_directory(mountPoint_);
        if (::mount("tmpfs", mountPoint_.c_str(), "tmpfs", 0, "size=64k") != 0) {
            GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno) << ")";
        }
        mounted_ = true;
    }
    void TearDown() override {
        if (mounted_) ::umount2(mountPoint_.c_str(), MNT_DETACH);
    }
    std::string mountPoint_;
    bool mounted_ = false;
};

TEST_F(RealFullDisk, ThePassReportsDiskFullAndTheLogRestoresTheOriginal) {
    const std::string db = mountPoint_ + "/PEOPLE";
    testsupport::WriteWholeFile(db + ".HDR", robustness::kPeopleHeader);
    const std::string original = robustness::PeopleData(1500);  // 28,500 bytes
    testsupport::WriteWholeFile(db + ".DTA", original);
    // The old-record file of 500 changed records needs about 12 KB more than is left.
    testsupport::WriteWholeFile(mountPoint_ + "/FILLER", std::string(24 * 1024, 'x'));
    const dbfile::FieldTable fields = dbfile::ReadHeader(db);
    const engine::SearchList list = robustness::OldtownToNewville(fields);
    int code = 0;
    try {
        engine::ScreenProgress progress;
        engine::RunPass(testsupport::PassSettingsFor(db, fields, list, db + ".OLD"), progress);
    } catch (const dbfile::FileError& failure) {
        code = failure.code();
    }
    EXPECT_EQ(code, dbfile::error::kDiskFull);
    std::filesystem::remove(mountPoint_ + "/FILLER");
    std::ostringstream out;
    std::ostringstream err;
    // The write that filled the disk may have left a last line cut short; its record was
    // never written, and RESTORA says so after restoring every whole line.
    if (undo::RunRestora({db, db + ".OLD"}, out, err, false) != 0) {
        EXPECT_EQ(err.str().rfind("restora: Input past end: reading the image of record ", 0), 0u)
            << err.str();
    }
    EXPECT_EQ(testsupport::ReadWholeFile(db + ".DTA"), original);
}

// The faulty operations, with the writes and syncs noted by the last part of the file's name.
struct NotingFaultOps : testsupport::FaultFileOps {
    std::map<int, std::string> names;
    std::vector<std::string> noted;  // "write PEOPLE.DTA", "sync PEOPLE.OLD", "failed sync ..."
    int Open(const char* path, int flags, mode_t mode) override {
        const int fd = FaultFileOps::Open(path, flags, mode);
        if (fd >= 0) names[fd] = std::filesystem::path(path).filename().string();
        return fd;
    }
    ssize_t Pwrite(int fd, const void* buffer, size_t size, off_t offset) override {
        noted.push_back("write " + names[fd]);
        return FaultFileOps::Pwrite(fd, buffer, size, offset);
    }
    int Fsync(int fd) override {
        const int result = FaultFileOps::Fsync(fd);
        noted.push_back((result == 0 ? "sync " : "failed sync ") + names[fd]);
        return result;
    }
};

// The syncs of a pass: the old-record file exactly once per barrier (its end marker goes with
// the last one), each before the data file's writes it covers, and the data file once, last.
TEST_F(FaultInjection, APassSyncsTheOldRecordFileOncePerBarrierAndTheDataFileLast) {
    const struct {
        const char* what;
        int records;
        std::vector<std::string> expected;  // the writes of the data file in a row as one
    } cases[] = {
        {"no record changed: the end marker's sync, then the data file's",
         2,
         {"sync PEOPLE.OLD", "sync PEOPLE.DTA"}},
        {"one barrier, at the end",
         40,
         {"sync PEOPLE.OLD", "writes PEOPLE.DTA", "sync PEOPLE.DTA"}},
        {"three blocks: a barrier after the second, and the last",
         30000,
         {"sync PEOPLE.OLD", "writes PEOPLE.DTA", "sync PEOPLE.OLD", "writes PEOPLE.DTA",
          "sync PEOPLE.DTA"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        original_ = robustness::PeopleData(c.records);
        NotingFaultOps ops;
        ASSERT_EQ(RunPass(ops).code, 0);
        std::vector<std::string> seen;
        for (const std::string& call : ops.noted) {
            const bool dataWrite = call == "write PEOPLE.DTA";
            if (!dataWrite && call != "sync PEOPLE.OLD" && call != "sync PEOPLE.DTA") continue;
            if (dataWrite && !seen.empty() && seen.back() == "writes PEOPLE.DTA") continue;
            seen.push_back(dataWrite ? "writes PEOPLE.DTA" : call);
        }
        EXPECT_EQ(seen, c.expected);
    }
}

// On Linux a second fsync succeeds after a write-back error, whatever was lost: a failed sync
// of the old-record file is not tried again, and no record is written after it.
TEST_F(FaultInjection, AFailedSyncOfTheOldRecordFileIsNotRetriedNorFollowedByARecord) {
    original_ = robustness::PeopleData(30000);
    testsupport::FaultFileOps counting;
    ASSERT_EQ(RunPass(counting).code, 0);
    int logSyncsFailed = 0;
    for (int n = 1; n <= counting.calls(FaultKind::kSync); ++n) {
        SCOPED_TRACE("sync " + std::to_string(n));
        NotingFaultOps ops;
        ops.FailNth(FaultKind::kSync, n, EIO);
        EXPECT_EQ(RunPass(ops).code, dbfile::error::kDeviceIoError);
        const auto failed = std::find(ops.noted.begin(), ops.noted.end(), "failed sync PEOPLE.OLD");
        if (failed == ops.noted.end()) continue;
        ++logSyncsFailed;
        const std::vector<std::string> after(failed + 1, ops.noted.end());
        for (const char* forbidden : {"write PEOPLE.DTA", "sync PEOPLE.OLD"}) {
            EXPECT_EQ(std::count(after.begin(), after.end(), std::string(forbidden)), 0)
                << forbidden;
        }
        EXPECT_EQ(Restore(), "");
        EXPECT_EQ(testsupport::ReadWholeFile(dir_ / "PEOPLE.DTA"), original_);
    }
    EXPECT_GE(logSyncsFailed, 2) << "a barrier for each half of the data file";
}

}  // namespace
