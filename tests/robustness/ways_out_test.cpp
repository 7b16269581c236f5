// A write of the data file that fails is told however the run ends: finished, cut short by
// another failure, quit by F10 or by a quit signal, in batch mode and in RESTORA with and
// without a redo log: exit status 1 and the failure on standard error, never a run that
// reads as done.

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/headless.h"
#include "fault_file_ops.h"
#include "pass_files.h"
#include "replace/batch.h"
#include "temp_dir.h"
#include "undo/restora.h"

namespace {

// Every write of the data file fails as on a full disk, and so does its sync; with failSecondRead,
// the second read of the data file fails first (a failure of its own that cuts the run short).
struct DataFileWritesFail : testsupport::FaultFileOps {
    std::set<int> dataFiles;
    bool failSecondRead = false;
    int dataReads = 0;

    int Open(const char* path, int flags, mode_t mode) override {
        const int fd = FaultFileOps::Open(path, flags, mode);
        if (fd >= 0 && std::string_view(path).ends_with(".DTA")) dataFiles.insert(fd);
        return fd;
    }
    ssize_t Pread(int fd, void* buffer, size_t size, off_t offset) override {
        if (failSecondRead && dataFiles.count(fd) != 0 && ++dataReads == 2) {
            errno = EIO;
            return -1;
        }
        return FaultFileOps::Pread(fd, buffer, size, offset);
    }
    ssize_t Pwrite(int fd, const void* buffer, size_t size, off_t offset) override {
        if (dataFiles.count(fd) != 0) {
            errno = ENOSPC;
            return -1;
        }
        return FaultFileOps::Pwrite(fd, buffer, size, offset);
    }
    // Its sync after the failed writes fails too: the write's failure, which came first, is
    // the one told.
    int Fsync(int fd) override {
        if (dataFiles.count(fd) != 0) {
            errno = EIO;
            return -1;
        }
        return FaultFileOps::Fsync(fd);
    }
    int Close(int fd) override {
        dataFiles.erase(fd);
        return FaultFileOps::Close(fd);
    }
};

enum class Program { kSwapwright, kRestora, kRestoraWithRedoLog };
enum class WayOut { kFinished, kFailed, kF10, kSignal };

struct Case {
    const char* name;
    Program program;
    WayOut way;
};
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

constexpr int kRecords = 30000;  // three read-ahead blocks
constexpr int kQuitAtPoll = 100;
constexpr int kLogLines = 300;
constexpr int kBadLine = 150;  // record number 0: a failure of its own

class WaysOut : public ::testing::TestWithParam<Case> {
  protected:
    WaysOut() {
        testsupport::WriteWholeFile(dir_ / "PEOPLE.HDR", robustness::kPeopleHeader);
        testsupport::WriteWholeFile(dir_ / "PEOPLE.DTA", original_);
    }

    std::unique_ptr<console::HeadlessBackend> Device() const {
        auto device = std::make_unique<console::HeadlessBackend>();
        if (GetParam().way == WayOut::kF10)
            device->PressFunction(console::FunctionKey::kF10, kQuitAtPoll);
        if (GetParam().way == WayOut::kSignal) device->Signal(kQuitAtPoll, SIGTERM);
        return device;
    }

    int RunSwapwright(DataFileWritesFail& ops) {
        replace::BatchOptions options;
        options.databaseName = dir_ / "PEOPLE";
        options.entryTexts = {"CITY,C,OLDTOWN,Newville"};
        options.oldRecordFileName = dir_ / "PEOPLE.OLD";
        replace::BatchStreams streams{out_, err_};
        streams.fileOps = &ops;
        return replace::RunBatch(
            options, [this] { return Device(); }, streams);
    }

    int RunRestora(DataFileWritesFail& ops, bool redoLog) {
        std::string log;
        for (int line = 1; line <= kLogLines; ++line) {
            const int record = GetParam().way == WayOut::kFailed && line == kBadLine ? 0 : line;
            log += std::to_string(record) + ",\"RestoredNewville  \"\r\n";
        }
        testsupport::WriteWholeFile(dir_ / "PEOPLE.OLD", log + '\x1a');
        std::vector<std::string> words;
        if (redoLog) words = {"--old", dir_ / "REDO.OLD"};
        words.push_back(dir_ / "PEOPLE");
        words.push_back(dir_ / "PEOPLE.OLD");
        console::Session session(Device());
        return undo::RunRestora(words, out_, err_, false, ops);
    }

    testsupport::TempDir dir_;
    const std::string original_ = robustness::PeopleData(kRecords);
    std::ostringstream out_, err_;
};

TEST_P(WaysOut, AFailingWriteOfTheDataFileIsToldWithExitStatusOne) {
    const Case& c = GetParam();
    DataFileWritesFail ops;
    ops.failSecondRead = c.way == WayOut::kFailed && c.program == Program::kSwapwright;
    const int status = c.program == Program::kSwapwright
                           ? RunSwapwright(ops)
                           : RunRestora(ops, c.program == Program::kRestoraWithRedoLog);
    EXPECT_EQ(status, 1) << err_.str();
    const std::string program = c.program == Program::kSwapwright ? "swapwright: " : "restora: ";
    // Batch mode says it in words, the old name after them; RESTORA keeps the old texts.
    const std::string diskFull = c.program == Program::kSwapwright
                                     ? "the disk is full: writing " + (dir_ / "PEOPLE.DTA") +
                                           " failed; make room and run again (Disk full)"
                                     : "Disk full: writing " + (dir_ / "PEOPLE.DTA");
    EXPECT_NE(err_.str().find(diskFull), std::string::npos) << err_.str();
    if (c.way == WayOut::kFailed) {
        // The failure that cut the run short comes first; the write's failure follows it.
        const std::string first = c.program == Program::kSwapwright
                                      ? "reading " + (dir_ / "PEOPLE.DTA") + " failed"
                                      : "Bad record number: ";
        EXPECT_EQ(err_.str().rfind(program + first, 0), 0u) << err_.str();
        EXPECT_NE(err_.str().find("; then " + diskFull), std::string::npos) << err_.str();
    } else {
        EXPECT_EQ(err_.str().rfind(program + diskFull, 0), 0u) << err_.str();
    }
    EXPECT_EQ(err_.str().find("interrupted"), std::string::npos) << err_.str();
    // No record reached the data file, and the report ends saying so.
    const std::string unwritten = c.program == Program::kSwapwright
                                      ? " changes found, none written\n"
                                      : " old records read, none written back\n";
    EXPECT_TRUE(err_.str().ends_with(unwritten)) << err_.str();
    EXPECT_TRUE(testsupport::ReadWholeFile(dir_ / "PEOPLE.DTA") == original_);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WaysOut,
    ::testing::Values(Case{"SwapwrightFinished", Program::kSwapwright, WayOut::kFinished},
                      Case{"SwapwrightFailed", Program::kSwapwright, WayOut::kFailed},
                      Case{"SwapwrightF10", Program::kSwapwright, WayOut::kF10},
                      Case{"SwapwrightSignal", Program::kSwapwright, WayOut::kSignal},
                      Case{"RestoraFinished", Program::kRestora, WayOut::kFinished},
                      Case{"RestoraFailed", Program::kRestora, WayOut::kFailed},
                      Case{"RestoraF10", Program::kRestora, WayOut::kF10},
                      Case{"RestoraSignal", Program::kRestora, WayOut::kSignal},
                      Case{"RedoLogFinished", Program::kRestoraWithRedoLog, WayOut::kFinished},
                      Case{"RedoLogFailed", Program::kRestoraWithRedoLog, WayOut::kFailed},
                      Case{"RedoLogF10", Program::kRestoraWithRedoLog, WayOut::kF10},
                      Case{"RedoLogSignal", Program::kRestoraWithRedoLog, WayOut::kSignal}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
