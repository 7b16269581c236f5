// "--search -": the entries from standard input, a pipe or a file, read and named by the
// rules of a search text file; a terminal there is refused.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "program_run.h"
#include "run_fixture.h"
#include "temp_dir.h"

namespace replace_test {
namespace {

enum class Input { kPipe, kFile, kTerminal };

struct StdinCase {
    const char* name;
    Input input;
    std::string entries;  // what standard input holds
    std::vector<std::string> arguments;
    int status;
    std::string out, err;
    std::string data;  // PHONES.DTA afterwards
};
void PrintTo(const StdinCase& c, std::ostream* os) {
    *os << c.name;
}

class StdinTest : public ::testing::TestWithParam<StdinCase> {
  protected:
    // Standard input as the case wants it, ready to be read from its start.
    int InputFd(const StdinCase& c) {
        if (c.input == Input::kFile) {
            testsupport::WriteWholeFile(dir / "in.txt", c.entries);
            return open((dir / "in.txt").c_str(), O_RDONLY);
        }
        if (c.input == Input::kTerminal) {
            int master = -1, slave = -1;
            if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return -1;
            keep = master;
            return slave;
        }
        int ends[2];
        if (pipe(ends) != 0) return -1;
        // Small enough for the pipe to hold it all before the program starts.
        if (write(ends[1], c.entries.data(), c.entries.size()) !=
            static_cast<ssize_t>(c.entries.size()))
            return -1;
        close(ends[1]);
        return ends[0];
    }
    testsupport::TempDir dir;
    int keep = -1;
};

TEST_P(StdinTest, EntriesFromStandardInput) {
    const StdinCase& c = GetParam();
    testsupport::WriteWholeFile(dir / "PHONES.HDR", kPhonesHeader);
    testsupport::WriteWholeFile(dir / "PHONES.DTA", kPhonesData);
    const int inFd = InputFd(c);
    ASSERT_GE(inFd, 0);
    const int outFd = open((dir / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int errFd = open((dir / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> arguments = {"--database", "PHONES"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    EXPECT_EQ(RunProgramFrom(dir.path(), arguments, inFd, outFd, errFd), c.status);
    for (const int fd : {inFd, outFd, errFd, keep}) close(fd);
    EXPECT_EQ(testsupport::ReadWholeFile(dir / "out.txt"), c.out);
    EXPECT_EQ(testsupport::ReadWholeFile(dir / "err.txt"), c.err);
    EXPECT_EQ(testsupport::ReadWholeFile(dir / "PHONES.DTA"), c.data);
}

const std::string kEntries = "STREET,C,ELMCREST,Ashdown\r\n\x1a";
const std::string kChanged =
    "Smith     12 Ashdown  #" + kRecord2 + kRecord3 + "Brown     Ashdown Rd  #";
const std::string kSummary = "records read 4, changed 2, no old-record file\n";
const std::string kTryHelp = "Try 'swapwright --help' for more information.\n";

// More than one block of the reads and of the item layer: an entry whose NULs inside quotes
// are passed over, then the entry that changes the records, its last byte the file's
// 65,537th, without line end or end marker.
std::string EntriesOfMoreThanOneBlock() {
    const std::string last = "STREET,C,ELMCREST,Ashdown";
    std::string first = "NAME,,\"nobody";
    first += std::string(65537 - first.size() - 5 - last.size(), '\0') + "\",x\r\n";
    return first + last;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StdinTest,
    ::testing::Values(
        StdinCase{
            "FromAPipe", Input::kPipe, kEntries, {"--search", "-"}, 0, kSummary, "", kChanged},
        StdinCase{"FromAFile", Input::kFile, kEntries, {"--search=-"}, 0, kSummary, "", kChanged},
        StdinCase{"FromAFileOfMoreThanOneBlock",
                  Input::kFile,
                  EntriesOfMoreThanOneBlock(),
                  {"--search", "-"},
                  0,
                  kSummary,
                  "swapwright: warning: standard input, entry 1 changed no record (search "
                  "text \"nobody\")\n",
                  kChanged},
        StdinCase{"APreviewFromAPipe",
                  Input::kPipe,
                  kEntries,
                  {"--search", "-", "-n"},
                  0,
                  "record 1, STREET: \"12 Elmcrest \" -> \"12 Ashdown  \"\n"
                  "record 4, STREET: \"ELMCREST Rd \" -> \"Ashdown Rd  \"\n"
                  "records read 4, would change 2\n",
                  "",
                  kPhonesData},
        StdinCase{"Utf8FromAPipe",
                  Input::kPipe,
                  "\xEF\xBB\xBFNAME,,Smith,Sm\xC3\xAFth\n",
                  {"--search", "-", "--utf8"},
                  0,
                  "records read 4, changed 1, no old-record file\n",
                  "",
                  "Sm\x8Bth     12 Elmcrest #" + kRecord2 + kRecord3 + kRecord4},
        StdinCase{"AnEntryRefusedNamesStandardInput",
                  Input::kPipe,
                  "STREET,C,ELMCREST,Ashdown\r\nCITY,,X,Y\r\n\x1a",
                  {"--search", "-"},
                  2,
                  "",
                  "swapwright: standard input, entry 2: database PHONES has no field 'CITY'; its "
                  "fields are 'NAME', 'STREET'\n",
                  kPhonesData},
        StdinCase{"LinesAfterTheEndMarkerNameStandardInput",
                  Input::kPipe,
                  kEntries + "NAME,,Smith,Smyth\r\n",
                  {"--search", "-"},
                  0,
                  kSummary,
                  "swapwright: warning: standard input: 1 line stands after the end marker "
                  "(byte 26) and is not read\n",
                  kChanged},
        StdinCase{"BesidesAFileAndAnEntry",
                  Input::kPipe,
                  "NAME,,Jones,Jonas\r\n\x1a",
                  {"--entry", "NAME,,Brown,Braun", "--search", "-"},
                  0,
                  kSummary,
                  "",
                  kRecord1 + "Jonas     4 Oak St    #" + kRecord3 + "Braun     ELMCREST Rd #"},
        StdinCase{"ATerminalIsRefused",
                  Input::kTerminal,
                  "",
                  {"--search", "-"},
                  2,
                  "",
                  "swapwright: --search - reads the entries from standard input, which is a "
                  "terminal here; send them through a pipe or name the file\n" +
                      kTryHelp,
                  kPhonesData},
        StdinCase{"StandardInputReadsOnce",
                  Input::kPipe,
                  kEntries,
                  {"--search", "-", "--search", "-"},
                  2,
                  "",
                  "swapwright: --search - is given more than once\n" + kTryHelp,
                  kPhonesData}),
    [](const ::testing::TestParamInfo<StdinCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace replace_test
