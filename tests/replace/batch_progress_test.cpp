// The progress line of a run without screens: only on a terminal, at most ten times a second,
// and the program started as a shell starts it, with standard error a file or a terminal.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "console/headless.h"
#include "program_run.h"
#include "replace/batch.h"
#include "replace/batch_text.h"
#include "run_fixture.h"
#include "temp_dir.h"

namespace {

// The progress line groups digits for a person to read; the summary line, read by scripts,
// does not.
TEST(BatchTextTest, CountsOfThreeToSixDigits) {
    const struct {
        int value;
        const char* grouped;
    } cases[] = {
        {0, "0"},          {100, "100"},        {999, "999"},        {1000, "1,000"},
        {32767, "32,767"}, {100000, "100,000"}, {999999, "999,999"}, {-1000, "-1,000"},
    };
    for (const auto& c : cases) EXPECT_EQ(replace::GroupDigits(c.value), c.grouped) << c.value;
    EXPECT_EQ(replace::ProgressText(100, 32767, 999), "records read 100 of 32,767, changed 999");
    EXPECT_EQ(replace::ProgressText(1, 2, 1, true), "records read 1 of 2, would change 1");
}

// A count that is zero is left out, but for the changes; a dry run says nothing of the
// old-record file it could not write. So the summary of a usual run fits an 80-column
// terminal with a column to spare, as a line that the terminal does not wrap.
TEST(BatchTextTest, SummaryTellsOnlyCountsThatAreNotZeroWithinSeventyNineColumns) {
    const struct {
        replace::SummaryFigures figures;  // read, changed, no undo, same, cut, file, preview
        const char* text;
    } cases[] = {
        {{12, 6, 0, 0, 0, "", true}, "records read 12, would change 6"},
        {{12, 0, 0, 0, 0, "", true}, "records read 12, would change 0"},
        {{12, 6, 0, 0, 0, "", false}, "records read 12, changed 6, no old-record file"},
        {{12, 6, 0, 0, 0, "PHONES.OLD", false},
         "records read 12, changed 6, old records in PHONES.OLD"},
        {{32767, 32767, 0, 32767, 32767, "", true},
         "records read 32767, would change 32767 (32767 same text, 32767 cut)"},
        {{9999, 9999, 0, 9999, 9999, "", false},
         "records read 9999, changed 9999 (9999 same text, 9999 cut), no old-record file"},
        {{32767, 32767, 0, 0, 32767, "PHONES.OLD", false},
         "records read 32767, changed 32767 (32767 cut), old records in PHONES.OLD"},
        {{32767, 32767, 0, 1, 0, "PHONES.OLD", false},
         "records read 32767, changed 32767 (1 same text), old records in PHONES.OLD"},
        {{1200, 500, 3, 0, 0, "PHONES.OLD", false},
         "records read 1200, changed 500, 3 skipped (no undo), old records in PHONES.OLD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(replace::SummaryText(c.figures), c.text);
        EXPECT_LE(std::string_view(c.text).size(), 79u) << c.text;
    }
}

TEST(ProgressLineTest, AtMostTenLinesASecondThenTheLastStateOnALineOfItsOwn) {
    std::ostringstream terminal;
    const std::vector<double> times = {0.0, 0.05, 0.1, 0.15, 0.25, 0.3};
    size_t tick = 0;
    replace::ProgressLine line(terminal, [&] { return times[tick]; });
    const int counts[][2] = {{1, 0}, {2, 1}, {1000, 1}, {1001, 2}, {1002, 2}, {1003, 3}};
    for (tick = 0; tick < times.size(); ++tick) line.Update(counts[tick][0], 1010, counts[tick][1]);
    line.Finish(1010, 1010, 5);
    EXPECT_EQ(terminal.str(),
              "\rrecords read 1 of 1,010, changed 0"
              "\rrecords read 1,000 of 1,010, changed 1"
              "\rrecords read 1,002 of 1,010, changed 2"
              "\rrecords read 1,010 of 1,010, changed 5\n");
}

// Records that go by a microsecond apart read the clock at every sixteenth or so; the line
// still changes as the time passes.
TEST(ProgressLineTest, FastRecordsReadTheClockEveryFewRecords) {
    std::ostringstream terminal;
    double now = 0;
    int readings = 0;
    replace::ProgressLine line(terminal, [&] {
        ++readings;
        return now;
    });
    const int records = 200000;
    for (int record = 1; record <= records; ++record) {
        now = record * 1e-6;
        line.Update(record, records, 0);
    }
    EXPECT_LE(readings, records / console::ClockStride::kLongest + 8);
    // Shown at the first record, then a tenth of a second later, at most sixteen records late.
    const std::string first = "\rrecords read 1 of 200,000, changed 0";
    const std::string shown = terminal.str();
    ASSERT_EQ(shown.substr(0, first.size()), first) << shown;
    const std::string second = shown.substr(first.size());
    const std::string read = "\rrecords read 100,0";
    ASSERT_EQ(second.substr(0, read.size()), read) << shown;
    const int late = std::stoi(second.substr(read.size(), 2)) - 1;  // records after 100,001
    EXPECT_GE(late, 0);
    EXPECT_LT(late, console::ClockStride::kLongest);
    EXPECT_EQ(second.substr(read.size() + 2), " of 200,000, changed 0");
}

TEST(ProgressLineTest, AShorterLineBlanksWhatTheLongerOneLeft) {
    std::ostringstream terminal;
    double now = 0;
    replace::ProgressLine line(terminal, [&] { return now; });
    line.Update(1000, 1000, 1000);
    line.Finish(0, 0, 0);
    const std::string longer = "records read 1,000 of 1,000, changed 1,000";
    const std::string shorter = "records read 0 of 0, changed 0";
    EXPECT_EQ(terminal.str(), "\r" + longer + "\r" + shorter +
                                  std::string(longer.size() - shorter.size(), ' ') + "\n");
}

// With standard output on a terminal too, the line waits half a second, gives way to every
// line of standard output and leaves nothing behind.
TEST(ProgressLineTest, OnASharedTerminalLateErasedAndGoneAtTheEnd) {
    std::ostringstream terminal;
    double now = 10.0;
    replace::ProgressLine line(terminal, [&] { return now; }, {false, true, {}, {}});
    for (now = 10.0; now < 10.45; now += 0.1) line.Update(1, 100, 0);
    EXPECT_EQ(terminal.str(), "");
    now = 10.5;
    line.Update(50, 100, 7);
    line.Erase();
    line.Erase();  // nothing left to erase
    now = 10.55;
    line.Update(51, 100, 7);  // too soon after the last
    now = 10.7;
    line.Update(60, 100, 8);
    line.Finish(100, 100, 9);
    const std::string shown = "records read 50 of 100, changed 7";
    const std::string again = "records read 60 of 100, changed 8";
    EXPECT_EQ(terminal.str(), "\r" + shown + "\r" + std::string(shown.size(), ' ') + "\r" + "\r" +
                                  again + "\r" + std::string(again.size(), ' ') + "\r");
}

TEST(ProgressLineTest, CutToTheTerminalsWidthAsItChanges) {
    std::ostringstream terminal;
    double now = 0;
    int columns = 30;
    replace::ProgressLine line(terminal, [&] { return now; },
                               {true, true, [&] { return columns; }, {}});
    now = 1;
    line.Update(1000, 1000, 1000);
    columns = 20;  // made narrower: the terminal holds 19 columns of the line at most
    now = 2;
    line.Update(1000, 1000, 1000);
    columns = 0;  // a terminal that does not say: the whole line
    line.Erase();
    now = 3;
    line.Update(5, 10, 1);
    line.Finish(10, 10, 2);
    EXPECT_EQ(terminal.str(),
              "\rrecords read 1,000 of 1,000, " /* 29 columns */
              "\rrecords read 1,000 "           /* 19 columns */
              "\r" +
                  std::string(19, ' ') + "\r" +
                  "\rrecords read 5 of 10, would change 1"
                  "\r" +
                  std::string(36, ' ') + "\r");
}

// Made narrower after the line showed, the terminal holds no more of it than its width:
// blanks past that would wrap onto the next row.
TEST(ProgressLineTest, ErasedAfterTheTerminalWasMadeNarrowerWithinItsNewWidth) {
    std::ostringstream terminal;
    int columns = 40;
    replace::ProgressLine line(terminal, [] { return 0.0; },
                               {false, false, [&] { return columns; }, {}});
    line.Update(1000, 1000, 1000);
    const std::string shown = "records read 1,000 of 1,000, changed 1,000";
    columns = 20;
    line.Erase();
    EXPECT_EQ(terminal.str(), "\r" + shown.substr(0, 39) + "\r" + std::string(19, ' ') + "\r");
}

// Drawn again below a block of lines, the line holds no more than the terminal's width then.
TEST(ProgressLineTest, DrawnAgainWithinTheTerminalsWidthThen) {
    std::ostringstream terminal;
    int columns = 60;
    replace::ProgressLine line(terminal, [] { return 0.0; },
                               {false, false, [&] { return columns; }, {}});
    line.Update(1000, 1000, 1000);
    const std::string shown = "records read 1,000 of 1,000, changed 1,000";
    line.Erase();
    columns = 20;
    line.DrawAgain();
    EXPECT_EQ(terminal.str(), "\r" + shown + "\r" + std::string(shown.size(), ' ') + "\r" + "\r" +
                                  shown.substr(0, 19));
}

// On a shared terminal of enough rows the line is pinned to the last row, below a scroll
// region of the rows above it: the region set at its first showing and again after a resize,
// each drawing cut to the width, and at the end the whole screen a region again with the
// last row blank; the cursor is kept through each.
TEST(ProgressLineTest, PinnedToTheLastRowBelowAScrollRegionThenLeftAsFound) {
    std::ostringstream terminal;
    double now = 0;
    int rows = 25;
    int columns = 30;
    replace::ProgressLine line(terminal, [&] { return now; },
                               {true, true, [&] { return columns; }, [&] { return rows; }});
    now = 0.5;
    line.Update(1, 100, 0);
    EXPECT_FALSE(line.Shown());  // lines for standard output need not wait for it
    line.Erase();                // it stays where it is
    line.DrawAgain();
    now = 0.65;
    line.Update(2, 100, 1);
    rows = 40;
    columns = 80;
    now = 0.8;
    line.Update(3, 100, 2);
    line.Finish(100, 100, 9);
    const std::string first = "records read 1 of 100, would change 0";
    const std::string second = "records read 2 of 100, would change 1";
    EXPECT_EQ(terminal.str(),
              "\n\x1b[1A\x1b"
              "7\x1b[1;24r\x1b"
              "8"
              "\x1b"
              "7\x1b[25;1H" +
                  first.substr(0, 29) +
                  "\x1b[K\x1b"
                  "8"
                  "\x1b"
                  "7\x1b[25;1H" +
                  second.substr(0, 29) +
                  "\x1b[K\x1b"
                  "8"
                  "\n\x1b[1A\x1b"
                  "7\x1b[1;39r\x1b"
                  "8"
                  "\x1b"
                  "7\x1b[40;1Hrecords read 3 of 100, would change 2\x1b[K\x1b"
                  "8"
                  "\x1b"
                  "7\x1b[r\x1b[40;1H\x1b[2K\x1b"
                  "8");
}

// Too few rows, rows unknown (or a terminal that takes no region), or standard output
// elsewhere: the line on the cursor's row as ever. A pinned line on a terminal made too
// small gives its region back and goes on on the cursor's row.
TEST(ProgressLineTest, OnTheCursorsRowWithoutRowsToPinTo) {
    const std::string kErased = "\rrecords read 1 of 9, changed 0\r" + std::string(30, ' ') + "\r";
    const struct {
        const char* name;
        bool shared;
        std::function<int()> rows;
        std::string bytes;
    } cases[] = {
        {"two rows", true, [] { return 2; }, kErased},
        {"unknown", true, [] { return 0; }, kErased},
        {"not given", true, {}, kErased},
        {"not shared", false, [] { return 25; },
         "\rrecords read 1 of 9, changed 0\rrecords read 9 of 9, changed 0\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ostringstream terminal;
        double now = 0;
        replace::ProgressLine line(terminal, [&] { return now; }, {false, c.shared, {}, c.rows});
        now = 1;
        line.Update(1, 9, 0);
        line.Finish(9, 9, 0);
        EXPECT_EQ(terminal.str(), c.bytes);
    }
    std::ostringstream terminal;
    double now = 0;
    int rows = 25;
    replace::ProgressLine line(terminal, [&] { return now; },
                               {false, true, {}, [&] { return rows; }});
    now = 1;
    line.Update(1, 9, 0);
    rows = 2;
    now = 2;
    line.Update(5, 9, 1);
    EXPECT_TRUE(line.Shown());
    line.Finish(9, 9, 1);
    EXPECT_EQ(terminal.str(),
              "\n\x1b[1A\x1b"
              "7\x1b[1;24r\x1b"
              "8"
              "\x1b"
              "7\x1b[25;1Hrecords read 1 of 9, changed 0\x1b[K\x1b"
              "8"
              "\x1b"
              "7\x1b[r\x1b[25;1H\x1b[2K\x1b"
              "8"
              "\rrecords read 5 of 9, changed 1"
              "\r                              \r");
}

// A run that ends by a way that never finishes the line (an exception through it) leaves
// the terminal's scroll region as it found it all the same.
TEST(ProgressLineTest, APinnedLineGivesItsRegionBackWhenDestroyedUnfinished) {
    std::ostringstream terminal;
    {
        double now = 0;
        replace::ProgressLine line(terminal, [&] { return now; },
                                   {false, true, {}, [] { return 10; }});
        now = 1;
        line.Update(1, 9, 0);
    }
    EXPECT_TRUE(
        terminal.str().ends_with("\x1b"
                                 "7\x1b[r\x1b[10;1H\x1b[2K\x1b"
                                 "8"))
        << terminal.str();
}

// A person watching a shared terminal while a dry run's lines stream: at every look after the
// progress line first showed, the screen holds the lines so far, as a file would, with the
// progress line below the newest; at the end only the lines. The run's clock moves a
// hundredth of a second at each look, so that nothing depends on the machine's speed.
// The lines of a narrow field, and of a wide one whose lines come in blocks too large to wait
// for the next update.
struct StreamingCase {
    const char* name;
    std::string header;
    std::string record;
    std::string entry;
    bool json = false;
};
void PrintTo(const StreamingCase& c, std::ostream* os) {
    *os << c.name;
}

class StreamingPreviewTest : public replace_test::RunFixture,
                             public ::testing::WithParamInterface<StreamingCase> {
  protected:
    // The rows shown after bytes written to a terminal, which turns each LF into CR LF.
    static std::vector<std::string> Seen(const std::string& bytes, int columns) {
        std::string shown;
        for (const char byte : bytes) {
            if (byte == '\n') shown += '\r';
            shown += byte;
        }
        return replace_test::SeenRows(shown, columns);
    }
    // The lines as such a terminal shows them, without the blanks that end their rows.
    static std::vector<std::string> Rows(const std::vector<std::string>& lines, int columns) {
        std::vector<std::string> rows = replace_test::WrappedRows(lines, columns);
        for (std::string& row : rows) row.erase(row.find_last_not_of(' ') + 1);
        return rows;
    }
};

TEST_P(StreamingPreviewTest, TheProgressLineStaysInSightBelowTheNewestLines) {
    constexpr int kColumns = 80;
    std::string data;
    for (int i = 0; i < 300; ++i) data += GetParam().record;
    WriteFile("PHONES.HDR", GetParam().header);
    WriteFile("PHONES.DTA", data);
    replace::BatchOptions options;
    options.databaseName = "PHONES";
    options.entryTexts = {GetParam().entry};
    options.dryRun = true;
    options.json = GetParam().json;
    const auto device = [] { return std::make_unique<console::HeadlessBackend>(); };
    std::ostringstream plainOut, plainErr;
    ASSERT_EQ(replace::RunBatch(options, device, {plainOut, plainErr, false}), 0);
    std::vector<std::string> lines;
    std::istringstream plain(plainOut.str());
    for (std::string line; std::getline(plain, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 301u);

    std::ostringstream terminal;
    double now = 0;
    std::vector<std::string> looks;
    replace::BatchStreams streams{terminal, terminal, true};
    streams.progressLook.sharesTerminal = true;
    streams.progressLook.columns = [] { return kColumns; };
    streams.clock = [&] {
        looks.push_back(terminal.str());
        return now += 0.01;
    };
    ASSERT_EQ(replace::RunBatch(options, device, streams), 0);

    size_t looksWithProgress = 0;
    for (const std::string& look : looks) {
        if (look.find("\rrecords read") == std::string::npos) continue;
        ++looksWithProgress;
        std::vector<std::string> rows = Seen(look, kColumns);
        ASSERT_GE(rows.size(), 2u);
        EXPECT_TRUE(rows.back().starts_with("records read ")) << rows.back();
        EXPECT_NE(rows.back().find(" of 300, would change "), std::string::npos) << rows.back();
        rows.pop_back();
        const std::vector<std::string> linesRows = Rows(lines, kColumns);
        ASSERT_LE(rows.size(), linesRows.size());
        EXPECT_EQ(rows,
                  std::vector<std::string>(linesRows.begin(), linesRows.begin() + rows.size()));
    }
    // Half a second in, to the end three seconds in.
    EXPECT_GT(looksWithProgress, 200u);
    size_t drawn = 0;
    for (size_t at = terminal.str().find("\rrecords read"); at != std::string::npos;
         at = terminal.str().find("\rrecords read", at + 1))
        ++drawn;
    EXPECT_LE(drawn, static_cast<size_t>(now * 10) + 1);
    EXPECT_GT(drawn, 10u);
    EXPECT_EQ(Seen(terminal.str(), kColumns), Rows(lines, kColumns));
}

INSTANTIATE_TEST_SUITE_P(Fields, StreamingPreviewTest,
                         ::testing::Values(StreamingCase{"Narrow", replace_test::kPhonesHeader,
                                                         replace_test::kRecord1,
                                                         "STREET,C,ELMCREST,Ashdown"},
                                           StreamingCase{"Wide", "NAME,250\r\n\x1a",
                                                         "Elmcrest" + std::string(242, ' ') + "#",
                                                         "NAME,C,ELMCREST,Ashdown"},
                                           StreamingCase{"WideJson", "NAME,250\r\n\x1a",
                                                         "Elmcrest" + std::string(242, ' ') + "#",
                                                         "NAME,C,ELMCREST,Ashdown", true}),
                         [](const ::testing::TestParamInfo<StreamingCase>& info) {
                             return std::string(info.param.name);
                         });

// While the clock stands still the lines wait below the progress line, but never more than
// a few megabytes: those go out at once, with the line drawn again below them.
class HeldLinesTest : public StreamingPreviewTest {};

// As preview lines or as JSON lines.
TEST_P(HeldLinesTest, LinesPastWhatMayWaitGoOutWithTheLineDrawnAgainBelowThem) {
    constexpr int kColumns = 80;
    WriteFile("PHONES.HDR", "NAME,9000\r\n\x1a");
    std::string data;
    for (int i = 0; i < 600; ++i) data += "Elmcrest" + std::string(8992, ' ') + "#";
    WriteFile("PHONES.DTA", data);
    replace::BatchOptions options;
    options.databaseName = "PHONES";
    options.entryTexts = {"NAME,C,ELMCREST,Ashdown"};
    options.dryRun = true;
    options.json = GetParam().json;
    const auto device = [] { return std::make_unique<console::HeadlessBackend>(); };
    std::ostringstream terminal;
    double now = 0;
    int calls = 0;
    size_t looksWithProgress = 0;
    replace::BatchStreams streams{terminal, terminal, true};
    streams.progressLook.sharesTerminal = true;
    streams.progressLook.columns = [] { return kColumns; };
    streams.clock = [&] {
        // What the last rows show: enough of the end of what was written.
        const std::string& bytes = terminal.str();
        const std::string tail = bytes.substr(bytes.size() - std::min<size_t>(bytes.size(), 4096));
        if (bytes.find("\rrecords read") != std::string::npos) {
            ++looksWithProgress;
            const std::vector<std::string> rows = Seen(tail, kColumns);
            EXPECT_TRUE(!rows.empty() && rows.back().starts_with("records read ")) << rows.back();
        }
        // Time passes until the line shows, then stands still.
        if (++calls < 60) now += 0.01;
        return now;
    };
    ASSERT_EQ(replace::RunBatch(options, device, streams), 0);
    EXPECT_GT(looksWithProgress, 0u);
    // Drawn once when its time came, then again below each few megabytes of lines.
    size_t drawn = 0;
    for (size_t at = terminal.str().find("\rrecords read"); at != std::string::npos;
         at = terminal.str().find("\rrecords read", at + 1))
        ++drawn;
    EXPECT_GE(drawn, 2u);
    EXPECT_LE(drawn, 5u);
}

INSTANTIATE_TEST_SUITE_P(Forms, HeldLinesTest,
                         ::testing::Values(StreamingCase{"Preview", "", "", "", false},
                                           StreamingCase{"Json", "", "", "", true}),
                         [](const ::testing::TestParamInfo<StreamingCase>& info) {
                             return std::string(info.param.name);
                         });

// The program run in dir with its standard output to a file and its standard error to
// errFd; returns the exit status.
int RunProgram(const std::string& dir, const std::vector<std::string>& arguments, int errFd,
               const std::string& outFile) {
    const int outFd = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (outFd < 0) return -1;
    const int status = replace_test::RunProgramOn(dir, arguments, outFd, errFd);
    close(outFd);
    return status;
}

class ProgramRunTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testsupport::WriteWholeFile(dir / "PHONES.HDR", "NAME,10\r\nSTREET,12\r\n\x1a");
        std::string data;
        for (int i = 0; i < 1200; ++i) data += "Smith     12 Elmcrest #";
        testsupport::WriteWholeFile(dir / "PHONES.DTA", data);
    }
    const std::vector<std::string> arguments = {
        "--database", "PHONES", "--entry", "STREET,C,ELMCREST,Ashdown", "--old", "P.OLD"};
    const std::string summary = "records read 1200, changed 1200, old records in P.OLD\n";
    testsupport::TempDir dir;
};

TEST_F(ProgramRunTest, NoProgressLineWhenStandardErrorIsAFile) {
    const int errFd = open((dir / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(errFd, 0);
    const int status = RunProgram(dir.path(), arguments, errFd, dir / "out.txt");
    close(errFd);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(testsupport::ReadWholeFile(dir / "err.txt"), "");
    EXPECT_EQ(testsupport::ReadWholeFile(dir / "out.txt"), summary);
    EXPECT_EQ(testsupport::ReadWholeFile(dir / "PHONES.DTA").substr(0, 23),
              "Smith     12 Ashdown  #");
}

TEST_F(ProgramRunTest, ProgressLineOnATerminalEndsWithTheFinalCounts) {
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    const int status = RunProgram(dir.path(), arguments, slave, dir / "out.txt");
    close(slave);
    std::string shown;
    char chunk[4096];
    pollfd watched{master, POLLIN, 0};
    while (poll(&watched, 1, 200) > 0) {
        const ssize_t got = read(master, chunk, sizeof chunk);
        if (got <= 0) break;
        shown.append(chunk, static_cast<size_t>(got));
    }
    close(master);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(shown.rfind("\rrecords read 1 of 1,200, changed 0", 0), 0u) << shown;
    const std::string last = "\rrecords read 1,200 of 1,200, changed 1,200";
    ASSERT_GE(shown.size(), last.size() + 2);
    // The terminal turns the line end into CR LF.
    EXPECT_EQ(shown.substr(shown.size() - last.size() - 2), last + "\r\n") << shown;
    EXPECT_EQ(testsupport::ReadWholeFile(dir / "out.txt"), summary);
}

// A script must learn that what the program printed went nowhere; the database is left as a
// preview leaves it.
TEST_F(ProgramRunTest, AStandardOutputThatTakesNothingIsAFailure) {
    const std::vector<std::vector<std::string>> runs = {
        {"--database", "PHONES", "--entry", "STREET,C,ELMCREST,Ashdown", "--dry-run"},
        {"--database", "PHONES", "--entry", "STREET,C,ELMCREST,Ashdown", "--dry-run", "--json"},
        {"--help"},
        {"--version"},
    };
    const std::string data = testsupport::ReadWholeFile(dir / "PHONES.DTA");
    for (const std::vector<std::string>& run : runs) {
        SCOPED_TRACE(run.front() + " " + run.back());
        const int errFd = open((dir / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(errFd, 0);
        const int status = RunProgram(dir.path(), run, errFd, "/dev/full");
        close(errFd);
        EXPECT_EQ(status, 1);
        EXPECT_EQ(testsupport::ReadWholeFile(dir / "err.txt"),
                  "swapwright: cannot write to standard output\n");
    }
    EXPECT_EQ(testsupport::ReadWholeFile(dir / "PHONES.DTA"), data);
}

// Both streams on one terminal, as a person types the command: the preview lines and the
// summary stand as they would in a file, whatever the progress line did meanwhile.
class SharedTerminalTest : public ::testing::TestWithParam<int> {
  protected:
    void WriteDatabase(int records) {
        testsupport::WriteWholeFile(dir / "PHONES.HDR", "NAME,10\r\nSTREET,12\r\n\x1a");
        std::string data;
        for (int i = 0; i < records; ++i) data += "Smith     12 Elmcrest #";
        testsupport::WriteWholeFile(dir / "PHONES.DTA", data);
    }
    // The lines of the same run with its standard output a file.
    std::vector<std::string> LinesInAFile() {
        const int errFd = open((dir / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        EXPECT_EQ(RunProgram(dir.path(), dryRun, errFd, dir / "out.txt"), 0);
        close(errFd);
        std::vector<std::string> lines;
        std::istringstream text(testsupport::ReadWholeFile(dir / "out.txt"));
        for (std::string line; std::getline(text, line);) lines.push_back(line);
        return lines;
    }
    const std::vector<std::string> dryRun = {"--database", "PHONES", "--entry",
                                             "STREET,C,ELMCREST,Ashdown", "--dry-run"};
    testsupport::TempDir dir;
};

TEST_P(SharedTerminalTest, AQuickRunShowsOnlyItsResult) {
    const int columns = GetParam();
    WriteDatabase(2);
    const replace_test::SharedTerminalRun run =
        replace_test::RunOnSharedTerminal(dir.path(), dryRun, columns);
    EXPECT_EQ(run.status, 0);
    // However long the run took on this machine, a line that showed was erased: a person
    // sees only the result. That nothing at all was drawn while the run lasted less than the
    // delay is QuickRunTest's, by a clock of its own.
    const std::vector<std::string> lines = {
        "record 1, STREET: \"12 Elmcrest \" -> \"12 Ashdown  \"",
        "record 2, STREET: \"12 Elmcrest \" -> \"12 Ashdown  \"", "records read 2, would change 2"};
    EXPECT_EQ(replace_test::SeenRows(run.bytes, columns),
              replace_test::WrappedRows(lines, columns));
}

// The same quick run in the program's own process, on a shared terminal whose run lasts just
// less than the progress line's delay by the run's clock, whatever the machine's speed: the
// terminal gets the lines and the summary and not one byte of a progress line.
class QuickRunTest : public replace_test::RunFixture, public ::testing::WithParamInterface<int> {};

TEST_P(QuickRunTest, ARunShorterThanTheDelayDrawsNoProgressLine) {
    const int columns = GetParam();
    WriteFile("PHONES.HDR", replace_test::kPhonesHeader);
    WriteFile("PHONES.DTA", replace_test::kRecord1 + replace_test::kRecord1);
    replace::BatchOptions options;
    options.databaseName = "PHONES";
    options.entryTexts = {"STREET,C,ELMCREST,Ashdown"};
    options.dryRun = true;
    const auto device = [] { return std::make_unique<console::HeadlessBackend>(); };
    std::ostringstream terminal;
    int readings = 0;
    replace::BatchStreams streams{terminal, terminal, true};
    streams.progressLook.sharesTerminal = true;
    streams.progressLook.columns = [columns] { return columns; };
    // The run starts at 0; every later reading is a moment before the delay is over.
    streams.clock = [&] { return readings++ == 0 ? 0.0 : 0.49; };
    ASSERT_EQ(replace::RunBatch(options, device, streams), 0);
    EXPECT_GT(readings, 1) << "the run never asked the time";
    EXPECT_EQ(terminal.str(),
              "record 1, STREET: \"12 Elmcrest \" -> \"12 Ashdown  \"\n"
              "record 2, STREET: \"12 Elmcrest \" -> \"12 Ashdown  \"\n"
              "records read 2, would change 2\n");
}

INSTANTIATE_TEST_SUITE_P(Widths, QuickRunTest, ::testing::Values(80, 30));

// The run writes more than the terminal holds while nobody reads it, so that it lasts long
// enough for the progress line to show between the preview lines. On a terminal that takes
// no scroll region, where the line is not pinned to the last row.
TEST_P(SharedTerminalTest, ASlowRunsProgressLineGivesWayAndLeavesNothing) {
    const int columns = GetParam();
    WriteDatabase(6000);
    const std::vector<std::string> lines = LinesInAFile();
    ASSERT_EQ(lines.size(), 6001u);
    const replace_test::SharedTerminalRun run =
        replace_test::RunOnSharedTerminal(dir.path(), dryRun, columns, 800, {"TERM=dumb"});
    EXPECT_EQ(run.status, 0);
    size_t progressLines = 0;
    for (size_t at = run.bytes.find("\rrecords read"); at != std::string::npos;
         at = run.bytes.find("\rrecords read", at + 1)) {
        const std::string line = run.bytes.substr(at + 1, run.bytes.find('\r', at + 1) - at - 1);
        EXPECT_LT(line.size(), static_cast<size_t>(columns)) << line;
        EXPECT_TRUE(std::string("records read 6,000 of 6,000, would change 6,000")
                        .starts_with(line.substr(0, 13)));
        ++progressLines;
    }
    EXPECT_GT(progressLines, 0u) << "the run was over before its progress line showed";
    EXPECT_NE(run.bytes.find(", would change"), std::string::npos);
    EXPECT_EQ(replace_test::SeenRows(run.bytes, columns),
              replace_test::WrappedRows(lines, columns));
}

INSTANTIATE_TEST_SUITE_P(Widths, SharedTerminalTest, ::testing::Values(80, 30));

}  // namespace
