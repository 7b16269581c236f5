// The files a run writes against the files it reads: an old-record or save file that is one
// of the inputs (or the other output) is refused before anything is written, in the screens
// and without them; the data file in use by another run is refused the same way; and the
// files created take the data file's permission bits.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "another_user.h"
#include "run_fixture.h"

namespace replace_test {
namespace {

using console::key::kTab;

const std::string kEntry = "\"STREET\",\"C\",\"ELMCREST\",\"Ashdown\"";
const std::string kSearchText = kEntry + "\r\n\x1a";

class OutputFileTest : public RunFixture {
  protected:
    using Result = BatchResult;

    void SetUp() override {
        RunFixture::SetUp();
        WriteFile("PHONES.HDR", kPhonesHeader);
        WriteFile("PHONES.DTA", kPhonesData);
        WriteFile("S.TXT", kSearchText);
    }

    Result Batch(std::vector<std::string> arguments) { return RunWithoutScreens(arguments); }

    // The screens' run that changes "Oak St" with the save file SAVE.TXT and the old-record
    // file PHONES.OLD.
    // toTheEnd: the run is expected to finish, and F10 ends it at its completion message.
    replace::RunOutcome RunScreensWithSaveAndOldRecordFile(bool toTheEnd = false) {
        Script script = RunFixture::WithFileNames("PHONES", "", "SAVE.TXT", "PHONES.OLD");
        script.When(3, "Enter Search/Replace Pairs").Type("street").Key(kTab).Key(kTab);
        script.Type("Oak St").Key(kTab).Type("Elm Avenue");
        script.When(7, "Elm Avenue").F9();
        if (toTheEnd) script.When(22, "JOB IS COMPLETED").F10();
        return Run(std::move(script));
    }
};

struct ClashCase {
    const char* name;
    std::vector<std::string> options;  // after --database PHONES --entry ...
    std::string place;                 // the screens' report after "Bad file number: "
};

TEST_F(OutputFileTest, AnOutputThatIsAnInputIsRefusedWithoutWritingAnything) {
    std::filesystem::create_symlink("PHONES.DTA", directory / "LINK.DTA");
    std::filesystem::create_hard_link(directory / "PHONES.HDR", directory / "HARD.HDR");
    const ClashCase cases[] = {
        {"old-record file named like the data file in other case",
         {"--old", "phones.dta"},
         "phones.dta is the data file PHONES.DTA"},
        {"save file over the data file",
         {"--save", "PHONES.DTA"},
         "PHONES.DTA is the data file PHONES.DTA"},
        {"old-record file over the header",
         {"--old", "Phones.Hdr"},
         "Phones.Hdr is the header file PHONES.HDR"},
        {"old-record file over the search text file",
         {"--search", "S.TXT", "--old", "s.txt"},
         "s.txt is the search text file S.TXT"},
        {"save file over the search text file",
         {"--search", "S.TXT", "--save", "S.TXT"},
         "S.TXT is the search text file S.TXT"},
        {"both outputs one new name, in two cases",
         {"--save", "NEW.TXT", "--old", "new.txt"},
         "new.txt is the save file NEW.TXT"},
        {"a symbolic link to the data file",
         {"--old", "LINK.DTA"},
         "LINK.DTA is the data file PHONES.DTA"},
        {"a hard link to the header",
         {"--old", "HARD.HDR"},
         "HARD.HDR is the header file PHONES.HDR"},
        {"a path to the data file through its folder",
         {"--old", (directory / "PHONES.DTA").string()},
         (directory / "PHONES.DTA").string() + " is the data file PHONES.DTA"},
    };
    const std::map<std::string, std::string> before = FolderFiles();
    for (const ClashCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments = {"--database", "PHONES", "--entry", kEntry, "--force"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const Result result = Batch(arguments);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "swapwright: " + c.place +
                                  ", and an output cannot be an input or the other output; give "
                                  "it another name (Bad file number)\n");
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(FolderFiles(), before);
    }
}

TEST_F(OutputFileTest, DistinctOutputsStillRunAndLogEveryChange) {
    const Result result =
        Batch({"--database", "PHONES", "--search", "S.TXT", "--old", "PHONES.OLD"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(ReadFile("PHONES.OLD"),
              "1,\"Smith     12 Elmcrest \"\r\n"
              "4,\"Brown     ELMCREST Rd \"\r\n\x1a");
}

TEST_F(OutputFileTest, TheScreensReportTheClashWhereTheyReportAFailure) {
    const replace::RunOutcome outcome =
        Run(RunFixture::WithFileNames("PHONES", "S.TXT", "", "S.TXT"));
    EXPECT_EQ(outcome.exitStatus, 1);
    EXPECT_EQ(outcome.report, "Bad file number: S.TXT is the search text file S.TXT");
    EXPECT_EQ(Row(finalScreen, 24), outcome.report);
    EXPECT_TRUE(HasColours(finalScreen, 24, 1, static_cast<int>(outcome.report.size()), 12, 0));
    EXPECT_EQ(ReadFile("S.TXT"), kSearchText);
    EXPECT_EQ(ReadFile("PHONES.DTA"), kPhonesData);
}

// Another run holding the data file: refused before the save or old-record file exists.
TEST_F(OutputFileTest, ADataFileLockedByAnotherRunIsRefusedBeforeAnythingIsWritten) {
    const int other = ::open((directory / "PHONES.DTA").c_str(), O_RDONLY);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    const std::map<std::string, std::string> before = FolderFiles();
    const Result result = Batch(
        {"--database", "PHONES", "--entry", kEntry, "--save", "S2.TXT", "--old", "PHONES.OLD"});
    ::close(other);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "swapwright: PHONES.DTA is in use by another program; run again when it is done "
              "(Disk not Ready)\n");
    EXPECT_EQ(FolderFiles(), before);
}

TEST_F(OutputFileTest, TheScreensReportADataFileInUseBeforeWritingAnything) {
    const int other = ::open((directory / "PHONES.DTA").c_str(), O_RDONLY);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    const std::map<std::string, std::string> before = FolderFiles();
    const replace::RunOutcome outcome =
        Run(RunFixture::WithFileNames("PHONES", "S.TXT", "", "PHONES.OLD"));
    ::close(other);
    EXPECT_EQ(outcome.exitStatus, 1);
    EXPECT_EQ(outcome.report, "Disk not Ready: PHONES.DTA is in use by another program");
    EXPECT_EQ(Row(finalScreen, 24), outcome.report);
    EXPECT_EQ(FolderFiles(), before);
}

// Entries typed on the pairs form are kept however the data file refuses the run: their save
// file is written before the data file is opened; nothing else is written.
TEST_F(OutputFileTest, TheSaveFileOfTypedEntriesIsWrittenWhenTheDataFileRefusesTheRun) {
    const struct {
        const char* name;
        bool folder;  // a folder under the data file's name; else another run holds it
        std::string report;
    } cases[] = {
        {"in use by another run", false, "Disk not Ready: PHONES.DTA is in use by another program"},
        {"a folder", true, "Too many files: opening PHONES.DTA (Is a directory)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(directory / "SAVE.TXT");
        int other = -1;
        if (c.folder) {
            std::filesystem::remove(directory / "PHONES.DTA");
            std::filesystem::create_directory(directory / "PHONES.DTA");
        } else {
            other = ::open((directory / "PHONES.DTA").c_str(), O_RDONLY);
            ASSERT_GE(other, 0);
            ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
        }
        std::map<std::string, std::string> expected = FolderFiles();
        const replace::RunOutcome outcome = RunScreensWithSaveAndOldRecordFile();
        if (other >= 0) ::close(other);
        EXPECT_EQ(outcome.exitStatus, 1);
        EXPECT_EQ(outcome.report, c.report);
        EXPECT_EQ(Row(finalScreen, 24), c.report);
        expected["SAVE.TXT"] = "\"STREET\",\"C\",\"OAK ST\",\"Elm Avenue\"\r\n\x1a";
        EXPECT_EQ(FolderFiles(), expected);
    }
}

// What stands under the old-record file's name and must be kept refuses the run before the
// save file is written: an earlier save file stays as it was.
struct KeptLogCase {
    const char* name;
    bool folder;              // a folder under the name; else a log that another run holds locked
    std::string report;       // the screens'
    std::string batchReport;  // after "swapwright: "
};

TEST_F(OutputFileTest, AnOldRecordFileThatMustBeKeptRefusesTheRunBeforeTheSaveFile) {
    WriteFile("SAVE.TXT", "earlier entries\r\n\x1a");
    const KeptLogCase cases[] = {
        {"a log another run writes", false,
         "Disk not Ready: PHONES.OLD is in use by another program",
         "PHONES.OLD is in use by another program; run again when it is done (Disk not Ready)"},
        {"a folder", true, "Too many files: creating PHONES.OLD (not a regular file)",
         "PHONES.OLD is not a regular file (a folder or a device); name a file (Too many "
         "files)"},
    };
    for (const KeptLogCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(directory / "PHONES.OLD");
        int other = -1;
        if (c.folder) {
            std::filesystem::create_directory(directory / "PHONES.OLD");
        } else {
            WriteFile("PHONES.OLD", "2,\"Jones     4 Oak St    \"\r\n");
            other = ::open((directory / "PHONES.OLD").c_str(), O_RDONLY);
            ASSERT_GE(other, 0);
            ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
        }
        const std::map<std::string, std::string> before = FolderFiles();
        const Result result = Batch({"--database", "PHONES", "--entry", kEntry, "--save",
                                     "SAVE.TXT", "--old", "PHONES.OLD", "--force"});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "swapwright: " + c.batchReport + "\n");
        EXPECT_EQ(FolderFiles(), before);

        const replace::RunOutcome outcome = RunScreensWithSaveAndOldRecordFile();
        EXPECT_EQ(outcome.exitStatus, 1);
        EXPECT_EQ(outcome.report, c.report);
        EXPECT_EQ(Row(finalScreen, 24), c.report);
        EXPECT_EQ(FolderFiles(), before);
        if (other >= 0) ::close(other);
    }
}

// The save file is written before the old-record file is replaced: when it cannot be
// written, the last run's log is still there to undo that run.
TEST_F(OutputFileTest, AnOldRecordFileIsKeptWhenTheSaveFileCannotBeWritten) {
    WriteFile("PHONES.OLD", "2,\"Jones     4 Oak St    \"\r\n\x1a");
    const std::map<std::string, std::string> before = FolderFiles();
    const Result result = Batch({"--database", "PHONES", "--entry", kEntry, "--force", "--old",
                                 "PHONES.OLD", "--save", "NOFOLDER/S.TXT"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "swapwright: NOFOLDER/S.TXT cannot be created: no such file or directory; check "
              "that its folder exists and may be written (Too many files)\n");
    EXPECT_EQ(FolderFiles(), before);
}

// Another user's log in a folder both may write in: this user may remove it but cannot open
// it to test its lock, so it is kept, with the reason, before the save file is written.
TEST_F(OutputFileTest, AnotherUsersLogThatCannotBeOpenedRefusesTheRunAndIsKept) {
    WriteFile("SAVE.TXT", "earlier entries\r\n\x1a");
    WriteFile("PHONES.OLD", "2,\"Jones     4 Oak St    \"\r\n");
    ASSERT_EQ(::chmod(directory.c_str(), 0777), 0);
    ASSERT_EQ(::chmod((directory / "PHONES.DTA").c_str(), 0666), 0);
    ASSERT_EQ(::chmod((directory / "PHONES.OLD").c_str(), 0600), 0);
    const std::map<std::string, std::string> before = FolderFiles();
    const std::optional<std::string> seen = testsupport::RunAsAnotherUser([this] {
        const Result batch = Batch({"--database", "PHONES", "--entry", kEntry, "--save", "SAVE.TXT",
                                    "--old", "PHONES.OLD", "--force"});
        const replace::RunOutcome outcome = RunScreensWithSaveAndOldRecordFile();
        return std::to_string(batch.status) + " " + batch.err + std::to_string(outcome.exitStatus) +
               " " + outcome.report + "\n" + Row(finalScreen, 24) + "\n";
    });
    if (!seen) GTEST_SKIP() << "the suite cannot run the program as another user";
    const std::string report = "Too many files: creating PHONES.OLD (Permission denied)";
    EXPECT_EQ(*seen,
              "1 swapwright: PHONES.OLD cannot be created: permission denied; check that its "
              "folder exists and may be written (Too many files)\n1 " +
                  report + "\n" + report + "\n");
    EXPECT_EQ(FolderFiles(), before);
}

struct PermissionCase {
    mode_t dataFile;  // 0: no data file, the pass creates it
    mode_t expected;  // of the save and old-record files, with the umask 022
};

TEST_F(OutputFileTest, CreatedFilesTakeTheDataFilesPermissionBits) {
    const mode_t previousMask = ::umask(022);
    const PermissionCase cases[] = {
        {0600, 0600}, {0640, 0640}, {0604, 0604}, {0666, 0644}, {0, 0644}};
    for (const PermissionCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.dataFile));
        std::filesystem::remove(directory / "PHONES.DTA");
        std::filesystem::remove(directory / "PHONES.OLD");
        std::filesystem::remove(directory / "SAVE.TXT");
        if (c.dataFile != 0) {
            WriteFile("PHONES.DTA", kPhonesData);
            ASSERT_EQ(::chmod((directory / "PHONES.DTA").c_str(), c.dataFile), 0);
        }
        const auto expectModes = [&](const char* run) {
            for (const char* name : {"PHONES.OLD", "SAVE.TXT"}) {
                struct stat status {};
                ASSERT_EQ(::stat((directory / name).c_str(), &status), 0) << name << run;
                EXPECT_EQ(status.st_mode & 07777, c.expected) << name << run;
            }
        };
        const Result result = Batch({"--database", "PHONES", "--entry", kEntry, "--save",
                                     "SAVE.TXT", "--old", "PHONES.OLD"});
        EXPECT_EQ(result.status, 0) << result.err;
        expectModes(" of the batch run");
        // The screens write the save file of their typed entries before the data file is
        // opened, with the bits it has then.
        std::filesystem::remove(directory / "PHONES.OLD");
        std::filesystem::remove(directory / "SAVE.TXT");
        if (c.dataFile == 0) std::filesystem::remove(directory / "PHONES.DTA");
        EXPECT_EQ(RunScreensWithSaveAndOldRecordFile(true).exitStatus, 0);
        expectModes(" of the screens");
    }
    ::umask(previousMask);
}

}  // namespace
}  // namespace replace_test
