// "--search -" and every other file that is not a folder: the entries from standard input
// (a pipe or a file), a FIFO, /dev/stdin or a pipe the shell made for <(...), read once and
// as far as the entries need, by the rules of a search text file, lines that end in LF alone
// as if they ended in CR LF; a terminal there is refused, and a stream that goes on far longer
// than any search text file is refused or its tail passed over.

#include "replace/batch_stdin.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "asleep_in.h"
#include "dbfile/file_error.h"
#include "program_run.h"
#include "replace/batch_entries.h"
#include "run_fixture.h"
#include "temp_dir.h"

namespace replace_test {
namespace {

// kPipe: a pipe that holds every byte before the program starts. kStream: a pipe that a
// thread writes while the program reads, for more than a pipe holds. kFifo: the FIFO in.fifo
// of the folder, written the same way. kShellPipe: a pipe the program inherits, named
// /dev/fd/N as bash names <(...): "{fd}" in an argument stands for N.
// kNamedTerminal: a terminal named as the search text file, "{tty}" in an argument, that
// holds a line and the end of input, with standard input /dev/null.
enum class Input { kPipe, kFile, kTerminal, kStream, kFifo, kShellPipe, kNamedTerminal };

struct StdinCase {
    const char* name;
    Input input;
    std::string entries;  // what standard input holds
    // These follow --database PHONES, which the test puts first.
    std::vector<std::string> arguments;
    int status;
    std::string out, err;
    std::string data;  // PHONES.DTA afterwards
};
// gtest calls this to print a case; without it the struct would be shown as raw bytes.
void PrintTo(const StdinCase& c, std::ostream* os) {
    *os << c.name;
}

// Writes the bytes to fd on a thread of its own and closes it; a reader that stops reading
// ends the writing (EPIPE, the signal held off on this thread).
class Feeder {
  public:
    Feeder(int fd, std::string bytes)
        : thread_([fd, bytes = std::move(bytes)] {
              sigset_t pipeSignal;
              sigemptyset(&pipeSignal);
              sigaddset(&pipeSignal, SIGPIPE);
              pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
              for (size_t sent = 0; sent < bytes.size();) {
                  const ssize_t wrote = write(fd, bytes.data() + sent, bytes.size() - sent);
                  if (wrote < 0 && errno == EINTR) continue;
                  if (wrote <= 0) break;
                  sent += static_cast<size_t>(wrote);
              }
              close(fd);
          }) {}
    ~Feeder() { thread_.join(); }
    Feeder(const Feeder&) = delete;
    Feeder& operator=(const Feeder&) = delete;

  private:
    std::thread thread_;
};

class StdinTest : public ::testing::TestWithParam<StdinCase> {
  protected:
    // Standard input as the case wants it, ready to be read from its start; the other end of
    // a stream is fed meanwhile.
    int InputFd(const StdinCase& c) {
        switch (c.input) {
            case Input::kFile:
                testsupport::WriteWholeFile(dir / "in.txt", c.entries);
                return open((dir / "in.txt").c_str(), O_RDONLY);
            case Input::kTerminal:
            case Input::kNamedTerminal: {
                int master = -1, slave = -1;
                if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return -1;
                keep = master;
                terminalName = ptsname(master);
                if (c.input == Input::kTerminal) return slave;
                // Read as it stands, a line and the end of input (Ctrl-D) would make a list.
                const std::string typed = c.entries + "\x04";
                if (write(master, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size()))
                    return -1;
                close(slave);
                return open("/dev/null", O_RDONLY);
            }
            case Input::kPipe: {
                int ends[2];
                if (pipe(ends) != 0) return -1;
                // Small enough for the pipe to hold it all before the program starts.
                if (write(ends[1], c.entries.data(), c.entries.size()) !=
                    static_cast<ssize_t>(c.entries.size()))
                    return -1;
                close(ends[1]);
                return ends[0];
            }
            case Input::kStream:
            case Input::kShellPipe: {
                int ends[2];
                if (pipe2(ends, O_CLOEXEC) != 0) return -1;
                feeder.emplace(ends[1], c.entries);
                if (c.input == Input::kStream) return ends[0];
                // Left open in the program, as bash leaves the pipe of <(...).
                fcntl(ends[0], F_SETFD, 0);
                keep = ends[0];
                return open("/dev/null", O_RDONLY);
            }
            case Input::kFifo:
                if (mkfifo((dir / "in.fifo").c_str(), 0600) != 0) return -1;
                // The writer opens the FIFO only once the program has, as a program started
                // later in a pipeline may, and writes only once the program waits in its read:
                // the program must wait for both.
                fifoWriter.emplace([this, bytes = c.entries] {
                    while (!programEnded) {
                        const int fd =
                            open((dir / "in.fifo").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                        if (fd >= 0) {
                            fcntl(fd, F_SETFL, 0);
                            for (const pid_t program : testsupport::ChildrenOf(getpid()))
                                testsupport::WaitUntilAsleepIn(program, {SYS_read});
                            Feeder feed(fd, bytes);
                            return;
                        }
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    }
                });
                return open("/dev/null", O_RDONLY);
        }
        return -1;
    }

    // The text with "{fd}" made the number of the inherited pipe, and "{tty}" the name of the
    // terminal.
    std::string Named(std::string text) const {
        if (const size_t at = text.find("{fd}"); at != std::string::npos)
            text.replace(at, 4, std::to_string(keep));
        if (const size_t at = text.find("{tty}"); at != std::string::npos)
            text.replace(at, 5, terminalName);
        return text;
    }

    std::vector<std::string> Arguments(const StdinCase& c) const {
        std::vector<std::string> arguments = {"--database", "PHONES"};
        for (const std::string& argument : c.arguments) arguments.push_back(Named(argument));
        return arguments;
    }

    // A FIFO writer that the program never met is let go.
    void ReleaseFifoWriter() {
        programEnded = true;
        if (!fifoWriter) return;
        fifoWriter->join();
        fifoWriter.reset();
    }

    testsupport::TempDir dir;
    int keep = -1;
    std::string terminalName;
    std::optional<Feeder> feeder;
    std::optional<std::thread> fifoWriter;
    std::atomic<bool> programEnded = false;
};

TEST_P(StdinTest, EntriesFromStandardInput) {
    const StdinCase& c = GetParam();
    testsupport::WriteWholeFile(dir / "PHONES.HDR", kPhonesHeader);
    testsupport::WriteWholeFile(dir / "PHONES.DTA", kPhonesData);
    const int inFd = InputFd(c);
    ASSERT_GE(inFd, 0);
    const int outFd = open((dir / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int errFd = open((dir / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_EQ(RunProgramFrom(dir.path(), Arguments(c), inFd, outFd, errFd), c.status);
    for (const int fd : {inFd, outFd, errFd, keep}) close(fd);
    ReleaseFifoWriter();
    feeder.reset();
    EXPECT_EQ(testsupport::ReadWholeFile(dir / "out.txt"), c.out);
    EXPECT_EQ(testsupport::ReadWholeFile(dir / "err.txt"), Named(c.err));
    EXPECT_EQ(testsupport::ReadWholeFile(dir / "PHONES.DTA"), c.data);
}

const std::string kEntries = "STREET,C,ELMCREST,Ashdown\r\n\x1a";
const std::string kChanged =
    "Smith     12 Ashdown  #" + kRecord2 + kRecord3 + "Brown     Ashdown Rd  #";
const std::string kSummary = "records read 4, changed 2, no old-record file\n";
const std::string kTryHelp = "Try 'swapwright --help' for more information.\n";
const std::string kChangedAndJonas =
    "Smith     12 Ashdown  #Jonas     4 Oak St    #" + kRecord3 + "Brown     Ashdown Rd  #";
const std::string kWhatAnEntryIs =
    " (an entry is four items: field name, case flag, search text and replace text, separated "
    "by commas)\n";
// An entry that changes nothing, as one line.
const std::string kEntryLine = "NAME,,Nobody,Somebody\r\n";

// Lines of four bytes ("ab" and CR LF), size bytes in all.
std::string TailOfLines(size_t size) {
    std::string lines;
    for (size_t i = 0; i < size / 4; ++i) lines += "ab\r\n";
    return lines;
}

std::string ManyEntries(size_t count) {
    std::string lines;
    for (size_t i = 0; i < count; ++i) lines += kEntryLine;
    return lines;
}

// More than one block of the reads and of the item layer: an entry whose NULs inside quotes
// are passed over, then the entry that changes the records, its last byte the file's
// 65,537th, without line end or end marker.
std::string EntriesOfMoreThanOneBlock() {
    const std::string last = "STREET,C,ELMCREST,Ashdown";
    std::string first = "NAME,,\"nobody";
    // The pieces add up to the wanted length: 13 bytes of opening text, 65,494 NULs, 5 bytes to
    // close the entry and 25 for the last one make 65,537.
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
        StdinCase{"LinesThatEndInLineFeedAlone",
                  Input::kPipe,
                  "STREET,C,ELMCREST,Ashdown\nNAME,,Jones,Jonas\n",
                  {"--search", "-"},
                  0,
                  "records read 4, changed 3, no old-record file\n",
                  "",
                  kChangedAndJonas},
        StdinCase{"AFifo",
                  Input::kFifo,
                  "STREET,C,ELMCREST,Ashdown\nNAME,,Jones,Jonas\n",
                  {"--search", "in.fifo"},
                  0,
                  "records read 4, changed 3, no old-record file\n",
                  "",
                  kChangedAndJonas},
        StdinCase{"DevStdin",
                  Input::kPipe,
                  kEntries,
                  {"--search", "/dev/stdin"},
                  0,
                  kSummary,
                  "",
                  kChanged},
        StdinCase{"AShellPipe",
                  Input::kShellPipe,
                  kEntries,
                  {"--search", "/dev/fd/{fd}"},
                  0,
                  kSummary,
                  "",
                  kChanged},
        StdinCase{"AFolderIsRefused",
                  Input::kPipe,
                  "",
                  {"--search", "/dev"},
                  1,
                  "",
                  "swapwright: /dev is a folder; name a file (Device I/O Error)\n",
                  kPhonesData},
        StdinCase{"NoEntries",
                  Input::kPipe,
                  "",
                  {"--search", "-"},
                  2,
                  "",
                  "swapwright: no entries in standard input" + kWhatAnEntryIs,
                  kPhonesData},
        StdinCase{"NoEntriesInAnyFile",
                  Input::kPipe,
                  "\x1aNAME,,Smith,Smyth\r\n",
                  {"--search", "/dev/null", "--search", "-"},
                  2,
                  "",
                  "swapwright: warning: standard input: 1 line stands after the end marker "
                  "(byte 26) and is not read\n"
                  "swapwright: no entries in /dev/null and standard input" +
                      kWhatAnEntryIs,
                  kPhonesData},
        StdinCase{"AStreamAsLongAsItMayBe",
                  Input::kStream,
                  std::string(replace::kMostStreamBytes - kEntries.size() + 1, '\0') +
                      kEntries.substr(0, kEntries.size() - 1),
                  {"--search", "-"},
                  0,
                  kSummary,
                  "",
                  kChanged},
        StdinCase{"AStreamLongerIsRefused",
                  Input::kStream,
                  std::string(replace::kMostStreamBytes - kEntries.size() + 2, '\0') +
                      kEntries.substr(0, kEntries.size() - 1),
                  {"--search", "-"},
                  2,
                  "",
                  "swapwright: standard input goes on for more than 1,048,576 bytes before its "
                  "entries end (at its end, at an end marker, byte 26, or with a 101st entry); "
                  "no search text file of 100 entries needs that many\n",
                  kPhonesData},
        StdinCase{"AStreamLongerIsRefusedAsAFileIsWithAnEntryPastTheHundredth",
                  Input::kStream,
                  ManyEntries(20000),
                  {"--search", "-"},
                  2,
                  "",
                  "swapwright: standard input, entry 101: more than 100 entries in all\n",
                  kPhonesData},
        StdinCase{"LinesAfterTheEndMarkerOfAStreamUpToItsLimitCounted",
                  Input::kStream,
                  kEntries + TailOfLines(replace::kMostStreamBytes),
                  {"--search", "-"},
                  0,
                  kSummary,
                  "swapwright: warning: standard input: " +
                      std::to_string(TailOfLines(replace::kMostStreamBytes).size() / 4) +
                      " lines stand after the end marker (byte 26) and are not read\n",
                  kChanged},
        StdinCase{"LinesAfterTheEndMarkerOfAFileAllCounted",
                  Input::kFile,
                  kEntries + TailOfLines(3 * replace::kMostStreamBytes),
                  {"--search", "-"},
                  0,
                  kSummary,
                  "swapwright: warning: standard input: " +
                      std::to_string(3 * replace::kMostStreamBytes / 4) +
                      " lines stand after the end marker (byte 26) and are not read\n",
                  kChanged},
        StdinCase{"ANamedTerminalIsRefused",
                  Input::kNamedTerminal,
                  "STREET,C,ELMCREST,Ashdown\n",
                  {"--search", "{tty}"},
                  2,
                  "",
                  "swapwright: --search {tty} is a terminal, where batch mode reads no entries; "
                  "send them through a pipe or name a file\n",
                  kPhonesData},
        StdinCase{"AStreamGoingOnPastItsEndMarkerIsPassedOver",
                  Input::kStream,
                  kEntries + TailOfLines(replace::kMostStreamBytes + 4),
                  {"--search", "-"},
                  0,
                  kSummary,
                  "swapwright: warning: standard input: more than 1,048,576 bytes stand after "
                  "the end marker (byte 26) and are not read\n",
                  kChanged},
        StdinCase{"StandardInputReadsOnce",
                  Input::kPipe,
                  kEntries,
                  {"--search", "-", "--search", "-"},
                  2,
                  "",
                  "swapwright: --search - is given more than once\n" + kTryHelp,
                  kPhonesData}),
    [](const ::testing::TestParamInfo<StdinCase>& info) { return std::string(info.param.name); });

// What the item layer reads of a search text file, read after read: each read gives the
// file's next bytes and no more, however much room it offers, up to a stream's limit; a
// stream that goes on past it is refused, one that ends there is not. The buffer is filled
// with '#' first, so that a read that says it gave more than the file held is seen.
struct ReadCase {
    const char* name;
    std::string bytes;  // the file's
    bool stream;
    std::vector<size_t> reads;       // the room each read offers
    std::vector<std::string> given;  // what each gives
    bool refusedAfter = false;       // the read after those is refused as too long
};
void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

class SearchInputReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(SearchInputReadTest, EachReadGivesTheNextBytesAndNoMore) {
    const ReadCase& c = GetParam();
    testsupport::TempDir dir;
    testsupport::WriteWholeFile(dir / "S.TXT", c.bytes);
    const int fd = open((dir / "S.TXT").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    replace::SearchInput input(fd, c.stream, "S.TXT", {});
    off_t offset = 0;
    for (size_t i = 0; i < c.reads.size(); ++i) {
        SCOPED_TRACE(i);
        std::string buffer(c.reads[i], '#');
        const ssize_t got = input.Pread(fd, buffer.data(), buffer.size(), offset);
        ASSERT_GE(got, 0) << std::strerror(errno);
        EXPECT_EQ(buffer.substr(0, static_cast<size_t>(got)), c.given[i]);
        EXPECT_EQ(buffer.substr(static_cast<size_t>(got)),
                  std::string(buffer.size() - static_cast<size_t>(got), '#'));
        offset += got;
    }
    char more[16];
    if (c.refusedAfter) {
        EXPECT_THROW(input.Pread(fd, more, sizeof more, offset), replace::EntryRefusedError);
    } else {
        EXPECT_EQ(input.Pread(fd, more, sizeof more, offset), 0);
    }
    // Read once, front to back: a read anywhere else fails.
    EXPECT_EQ(input.Pread(fd, more, sizeof more, 0), c.bytes.empty() ? 0 : -1);
    close(fd);
}

const size_t kLimit = replace::kMostStreamBytes;

INSTANTIATE_TEST_SUITE_P(Cases, SearchInputReadTest,
                         ::testing::Values(ReadCase{"AReadNearTheEndGetsWhatIsLeft",
                                                    "STREET,C,ELMCREST,Ashdown\r\n",
                                                    false,
                                                    {20, 20},
                                                    {"STREET,C,ELMCREST,As", "hdown\r\n"}},
                                           ReadCase{"AStreamsReadNearTheEndGetsWhatIsLeft",
                                                    "ABCDEFGH",
                                                    true,
                                                    {5, 5},
                                                    {"ABCDE", "FGH"}},
                                           ReadCase{"AStreamEndingAtItsLimit",
                                                    std::string(kLimit, 'x'),
                                                    true,
                                                    {kLimit - 3, 64},
                                                    {std::string(kLimit - 3, 'x'), "xxx"}},
                                           ReadCase{"AStreamGoingOnPastItsLimitIsRefused",
                                                    std::string(kLimit + 1, 'x'),
                                                    true,
                                                    {kLimit - 3, 64},
                                                    {std::string(kLimit - 3, 'x'), "xxx"},
                                                    true},
                                           ReadCase{"AFileHasNoSuchLimit",
                                                    std::string(kLimit + 1, 'x'),
                                                    false,
                                                    {kLimit - 3, 64},
                                                    {std::string(kLimit - 3, 'x'), "xxxx"}}),
                         [](const ::testing::TestParamInfo<ReadCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace replace_test
