// Previews of data one may only read: swapwright --dry-run and restora --dry-run open the data
// file for reading under a shared lock, so a database the user may not write can be previewed,
// while a run that writes holds the exclusive lock and keeps the preview out.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "record_files.h"

namespace {

constexpr uid_t kNobody = 65534;

struct Outcome {
    int status = -1;
    std::string out, err;
};

std::string ReadAll(int fd) {
    std::string bytes;
    std::array<char, 4096> chunk{};
    for (ssize_t got = 0; (got = ::read(fd, chunk.data(), chunk.size())) > 0;) {
        bytes.append(chunk.data(), static_cast<size_t>(got));
    }
    return bytes;
}

// Runs the built program in directory, as user (when given) or as the suite's own user.
// The outputs are small: they are read once the program has ended.
Outcome RunProgram(const std::vector<std::string>& words, const std::string& directory,
                   std::optional<uid_t> user) {
    int out[2], err[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        const int nothing = ::open("/dev/null", O_RDONLY);
        ::dup2(nothing, STDIN_FILENO);
        if (::chdir(directory.c_str()) != 0) _exit(126);
        if (user && (::setgid(*user) != 0 || ::setuid(*user) != 0)) _exit(125);
        std::vector<char*> argv;
        for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        _exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
    Outcome outcome{WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status),
                    ReadAll(out[0]), ReadAll(err[0])};
    ::close(out[0]);
    ::close(err[0]);
    return outcome;
}

const std::string kData = "P1      Oldtown   \rP2      Elsewhere \r";
const std::string kLog = "1,\"P1      Newville  \"\r\n\x1a";

class PreviewAccess : public ::testing::Test {
  protected:
    PreviewAccess() {
        testfiles::WriteFile(dir_ / "PEOPLE.HDR", "NAME,8\r\nCITY,10\r\n\x1a");
        testfiles::WriteFile(dir_ / "PEOPLE.DTA", kData);
        testfiles::WriteFile(dir_ / "PEOPLE.OLD", kLog);
    }
    std::string Program(const std::string& path) const { return std::string(SW_BINARY_DIR) + path; }
    std::vector<std::string> SwapwrightPreview() const {
        return {Program("/src/replace/swapwright"), "--database", "PEOPLE", "--entry",
                "CITY,C,OLDTOWN,Newville",          "--dry-run"};
    }
    std::vector<std::string> RestoraPreview() const {
        return {Program("/src/undo/restora"), "-n", "PEOPLE", "PEOPLE.OLD"};
    }

    testfiles::TempDir dir_;
};

TEST_F(PreviewAccess, DataOneMayOnlyReadIsPreviewedAndNotWritten) {
    // As root the permission bits stop nothing: the programs run as nobody, who may read the
    // files (and the folder) but write none of them.
    std::optional<uid_t> user;
    if (::geteuid() == 0) {
        user = kNobody;
        std::filesystem::permissions(dir_.path(), std::filesystem::perms(0755));
        const Outcome probe =
            RunProgram({Program("/src/undo/restora"), "--version"}, dir_.path(), user);
        if (probe.status != 0) GTEST_SKIP() << "the suite cannot run the programs as nobody";
    } else {
        std::filesystem::permissions(dir_ / "PEOPLE.DTA", std::filesystem::perms(0444));
    }
    const Outcome swapwright = RunProgram(SwapwrightPreview(), dir_.path(), user);
    EXPECT_EQ(swapwright.status, 0) << swapwright.err;
    EXPECT_NE(swapwright.out.find("record 1, CITY: \"Oldtown   \" -> \"Newville  \""),
              std::string::npos)
        << swapwright.out;
    const Outcome restora = RunProgram(RestoraPreview(), dir_.path(), user);
    EXPECT_EQ(restora.status, 0) << restora.err;
    EXPECT_EQ(restora.out,
              "record 1, CITY: \"Oldtown   \" -> \"Newville  \"\n"
              "would restore 1 record, 0 already as in the log\n");
    // The runs that write are refused: the files are truly not writable for this user.
    const Outcome restore =
        RunProgram({Program("/src/undo/restora"), "PEOPLE", "PEOPLE.OLD"}, dir_.path(), user);
    EXPECT_EQ(restore.status, 1);
    EXPECT_NE(restore.err.find("Permission denied"), std::string::npos) << restore.err;
    EXPECT_EQ(testfiles::ReadFile(dir_ / "PEOPLE.DTA"), kData);
}

// Another preview holds the shared lock: previews go on together, a run that writes waits for
// nobody and is refused. A run that writes holds the exclusive lock: the preview is refused.
TEST_F(PreviewAccess, TheSharedLockAdmitsPreviewsAndKeepsWritersOut) {
    const std::string data = dir_ / "PEOPLE.DTA";
    const int other = ::open(data.c_str(), O_RDONLY);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_SH | LOCK_NB), 0);
    const std::string inUse = "Disk not Ready: PEOPLE.DTA is in use by another program";
    const Outcome swapwright = RunProgram(SwapwrightPreview(), dir_.path(), std::nullopt);
    EXPECT_EQ(swapwright.status, 0) << swapwright.err;
    const Outcome restora = RunProgram(RestoraPreview(), dir_.path(), std::nullopt);
    EXPECT_EQ(restora.status, 0) << restora.err;
    const Outcome restore = RunProgram({Program("/src/undo/restora"), "PEOPLE", "PEOPLE.OLD"},
                                       dir_.path(), std::nullopt);
    EXPECT_EQ(restore.status, 1);
    EXPECT_EQ(restore.err, "restora: " + inUse + "\n");

    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    // Batch mode says it in words, RESTORA as the screens do.
    const std::string inUseInWords =
        "swapwright: PEOPLE.DTA is in use by another program; run again when it is done (Disk "
        "not Ready)\n";
    for (const std::vector<std::string>& preview : {SwapwrightPreview(), RestoraPreview()}) {
        SCOPED_TRACE(preview.front());
        const Outcome refused = RunProgram(preview, dir_.path(), std::nullopt);
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.err,
                  preview == SwapwrightPreview() ? inUseInWords : "restora: " + inUse + "\n");
        EXPECT_EQ(refused.out, "");
    }
    ::close(other);
    EXPECT_EQ(testfiles::ReadFile(data), kData);
}

}  // namespace
