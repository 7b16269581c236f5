// The counts of a run say what reached the data file: when the old-record file fills the disk
// at a barrier, the records held for it are never written, and neither the progress screen,
// nor the JSON stream, nor the report counts them; the report says how many were found.

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "console/headless.h"
#include "fault_file_ops.h"
#include "replace/batch.h"
#include "run_fixture.h"

namespace replace_test {
namespace {

// The nth write or nth sync of one file (counted from its opening) finds the disk full;
// everything else goes to the system.
struct FileFillsTheDisk : testsupport::FaultFileOps {
    std::string name;
    testsupport::FaultKind kind = testsupport::FaultKind::kWrite;
    int nth = 1;
    int file = -1;
    int calls = 0;

    int Open(const char* path, int flags, mode_t mode) override {
        const int fd = FaultFileOps::Open(path, flags, mode);
        if (fd >= 0 && std::string_view(path).ends_with(name)) file = fd;
        return fd;
    }
    bool Fails(int fd, testsupport::FaultKind called) {
        if (fd != file || called != kind || ++calls != nth) return false;
        errno = ENOSPC;
        return true;
    }
    ssize_t Pwrite(int fd, const void* buffer, size_t size, off_t offset) override {
        if (Fails(fd, testsupport::FaultKind::kWrite)) return -1;
        return FaultFileOps::Pwrite(fd, buffer, size, offset);
    }
    int Fsync(int fd) override {
        if (Fails(fd, testsupport::FaultKind::kSync)) return -1;
        return FaultFileOps::Fsync(fd);
    }
};

struct DiskFullCase {
    const char* name;
    int records;        // each one changed: its STREET holds Elmcrest
    int apart;          // records left as they are between the two halves of those
    const char* fills;  // the file whose write or sync finds the disk full
    testsupport::FaultKind kind;
    int nth;
    int written;  // records on the data file afterwards: those of the barriers before
    std::string note;
};

const DiskFullCase kCases[] = {
    // One barrier, at the end: every record was held for it.
    {"the old-record file at the only barrier", 340, 0, "PHONES.OLD",
     testsupport::FaultKind::kWrite, 1, 0, "; 340 changes found, none written"},
    // Three read-ahead blocks: the first barrier comes after the first block.
    {"the old-record file at the second barrier", 16000, 0, "PHONES.OLD",
     testsupport::FaultKind::kSync, 2, 11397, "; 16000 changes found, 11397 written"},
    // The two halves more than a few KB apart go out in two writes; the second fails.
    {"the data file's second write", 400, 200, "PHONES.DTA", testsupport::FaultKind::kWrite, 2, 200,
     "; 400 changes found, 200 written"},
};

class WrittenCounts : public RunFixture {
  protected:
    void SetUp() override {
        RunFixture::SetUp();
        WriteFile("PHONES.HDR", kPhonesHeader);
    }
    static std::string Data(const DiskFullCase& c) {
        std::string data;
        for (int i = 0; i < c.records; ++i) {
            if (i == c.records / 2)
                for (int j = 0; j < c.apart; ++j) data += kRecord2;
            data += kRecord1;
        }
        return data;
    }
    // How many records the run changed; they must be the first ones of the file.
    int ChangedRecords(const std::string& before) const {
        const std::string after = ReadFile("PHONES.DTA");
        EXPECT_EQ(after.size(), before.size());
        const size_t length = kRecord1.size();
        int changed = 0;
        for (size_t at = 0; at + length <= after.size(); at += length) {
            if (after.compare(at, length, before, at, length) == 0) continue;
            EXPECT_EQ(at, changed * length) << "a record changed after one left as it was";
            ++changed;
        }
        return changed;
    }
};

TEST_F(WrittenCounts, TheBatchRunCountsAndTellsOnlyTheRecordsWritten) {
    for (const DiskFullCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string data = Data(c);
        WriteFile("PHONES.DTA", data);
        std::filesystem::remove(directory / "PHONES.OLD");
        FileFillsTheDisk ops;
        ops.name = c.fills;
        ops.kind = c.kind;
        ops.nth = c.nth;
        replace::BatchOptions options;
        options.databaseName = "PHONES";
        options.entryTexts = {"STREET,C,ELMCREST,Ashdown"};
        options.oldRecordFileName = "PHONES.OLD";
        options.json = true;
        options.report = true;
        std::ostringstream out, err;
        replace::BatchStreams streams{out, err};
        streams.fileOps = &ops;
        const auto device = [] { return std::make_unique<console::HeadlessBackend>(); };
        EXPECT_EQ(replace::RunBatch(options, device, streams), 1);
        // Batch mode says the failure in words, the old name after them.
        EXPECT_EQ(err.str(), "swapwright: the disk is full: writing " + std::string(c.fills) +
                                 " failed; make room and run again (Disk full)" + c.note + "\n");
        EXPECT_EQ(ChangedRecords(data), c.written);
        // A change line for each record written, in order, and none for the others.
        std::istringstream lines(out.str());
        int record = 0;
        for (std::string line; std::getline(lines, line);) {
            const nlohmann::json change = nlohmann::json::parse(line);
            ASSERT_EQ(change["type"], "change") << line;
            EXPECT_EQ(change["record"], ++record) << line;
            EXPECT_EQ(change["new"], "12 Ashdown  ") << line;
        }
        EXPECT_EQ(record, c.written);
    }
}

TEST_F(WrittenCounts, TheProgressScreenCountsOnlyTheRecordsWritten) {
    for (const DiskFullCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string data = Data(c);
        WriteFile("PHONES.DTA", data);
        WriteFile("SEARCH.TXT", "\"STREET\",\"C\",\"ELMCREST\",\"Ashdown\"\r\n\x1a");
        std::filesystem::remove(directory / "PHONES.OLD");
        FileFillsTheDisk ops;
        ops.name = c.fills;
        ops.kind = c.kind;
        ops.nth = c.nth;
        const replace::RunOutcome outcome =
            Run(RunFixture::WithFileNames("PHONES", "SEARCH.TXT", "", "PHONES.OLD"), ops);
        const std::string report = "Disk full: writing " + std::string(c.fills) + c.note;
        EXPECT_EQ(outcome.exitStatus, 1);
        EXPECT_EQ(outcome.report, report);
        EXPECT_EQ(ChangedRecords(data), c.written);
        // The report's line end scrolled the progress screen up by one row.
        const auto count = [](int value) {
            const std::string digits = std::to_string(value);
            std::string grouped;
            for (size_t i = 0; i < digits.size(); ++i) {
                if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
                grouped += digits[i];
            }
            return std::string(6 - grouped.size(), ' ') + grouped;
        };
        EXPECT_EQ(Row(finalScreen, 10), std::string(20, ' ') + "Records read:" +
                                            std::string(18, ' ') + count(c.records + c.apart));
        EXPECT_EQ(Row(finalScreen, 11), std::string(20, ' ') + "Records changed:" +
                                            std::string(15, ' ') + count(c.written));
        EXPECT_EQ(Row(finalScreen, 24), report);
    }
}

}  // namespace
}  // namespace replace_test
