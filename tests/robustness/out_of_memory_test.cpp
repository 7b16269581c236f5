// Memory that runs out in the first allocations of a program: each limit of the address
// space from too small to load the program to enough for a whole run ends it normally, as a
// reported failure ("NAME: out of memory", exit status 1) or, below what the system's loader
// needs, before the program starts at all; never with the runtime's abort (status 134).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <string>
#include <vector>

#include "record_files.h"

#if defined(__SANITIZE_ADDRESS__)
#define SW_UNDER_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SW_UNDER_ADDRESS_SANITIZER 1
#endif
#endif

namespace {

struct Outcome {
    int status = -1;  // 128 + the signal for a program killed by one
    std::string err;
};

// Runs the program in directory with its address space limited to limitBytes.
// Unused where the sanitizer leaves no limit to test.
[[maybe_unused]] Outcome RunLimited(const std::vector<std::string>& words,
                                    const std::string& directory, rlim_t limitBytes) {
    int err[2];
    if (::pipe(err) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
        const int nothing = ::open("/dev/null", O_RDWR);
        ::dup2(nothing, STDIN_FILENO);
        ::dup2(nothing, STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        if (::chdir(directory.c_str()) != 0) _exit(126);
        const rlimit limit{limitBytes, limitBytes};
        ::setrlimit(RLIMIT_AS, &limit);
        std::vector<char*> argv;
        for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        _exit(127);
    }
    ::close(err[1]);
    Outcome outcome;
    std::array<char, 4096> chunk{};
    for (ssize_t got = 0; (got = ::read(err[0], chunk.data(), chunk.size())) > 0;) {
        outcome.err.append(chunk.data(), static_cast<size_t>(got));
    }
    ::close(err[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return outcome;
}

TEST(OutOfMemory, TheFirstAllocationsFailingAreAReportedFailure) {
#ifdef SW_UNDER_ADDRESS_SANITIZER
    GTEST_SKIP() << "the address sanitizer needs more address space than any limit leaves";
#else
    testfiles::TempDir dir;
    testfiles::WriteFile(dir / "P.HDR", "NAME,8\r\nCITY,10\r\n\x1a");
    testfiles::WriteFile(dir / "P.DTA", "P1      Oldtown   \r");
    testfiles::WriteFile(dir / "P.OLD", "1,\"P1      Newville  \"\r\n\x1a");
    const std::string built = SW_BINARY_DIR;
    const std::string swapwright = built + "/src/replace/swapwright";
    const std::string restora = built + "/src/undo/restora";
    const std::vector<std::vector<std::string> > runs = {
        {swapwright, "--version"},
        {swapwright, "--database", "P", "--entry", "CITY,C,OLDTOWN,Newville", "--dry-run"},
        {restora, "--version"},
        {restora, "--dry-run", "P", "P.OLD"},
    };
    for (const std::vector<std::string>& run : runs) {
        const std::string name = run[0].substr(run[0].rfind('/') + 1);
        SCOPED_TRACE(run[0] + " " + run[1]);
        int reported = 0;
        int whole = 0;
        rlim_t firstWhole = 0;
        const auto tryLimit = [&](rlim_t limit) {
            const Outcome outcome = RunLimited(run, dir.path(), limit);
            SCOPED_TRACE("limit " + std::to_string(limit) + ": " + outcome.err);
            if (outcome.status == 0) {
                ++whole;
                if (firstWhole == 0) firstWhole = limit;
            } else if (outcome.status == 1) {
                EXPECT_EQ(outcome.err, name + ": out of memory\n");
                ++reported;
            } else {
                // Too little to load the program: the system's loader ends it first.
                EXPECT_EQ(outcome.status, 127);
                // The loader says so in one of these ways, the last when it runs out while
                // relocating, before the program's own code runs.
                EXPECT_TRUE(
                    outcome.err.find("error while loading shared libraries") != std::string::npos ||
                    outcome.err.find("cannot allocate TLS data structures") != std::string::npos ||
                    outcome.err == "out of memory\n");
            }
        };
        for (rlim_t limit = 2 << 20; limit <= 24 << 20; limit += 128 << 10) tryLimit(limit);
        // The limits that let the program load but not run whole may lie between two of
        // those steps: the last step below the first whole run is tried finely too.
        if (firstWhole != 0) {
            for (rlim_t limit = firstWhole - (128 << 10); limit < firstWhole; limit += 8 << 10) {
                tryLimit(limit);
            }
        }
        EXPECT_GT(reported, 0) << "no limit made the program run out of memory";
        EXPECT_GT(whole, 0) << "no limit let the program run";
    }
    EXPECT_EQ(testfiles::ReadFile(dir / "P.DTA"), "P1      Oldtown   \r");
#endif
}

}  // namespace
