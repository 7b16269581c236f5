/*
 * Runs undo::RunRestora end to end: the tests write a small PHONES database and an old-record log,
 * run the command with a list of words, and compare the exit status, both output streams and the
 * bytes left on disk. The fixture works inside a fresh folder and holds a headless console
 * session, whose backend delivers F10 or a quit signal at a chosen moment. Tests that must watch
 * or break file access pass their own dbfile::FileOps: NotingOps records the calls, and the
 * structs derived from it fail reads of the log or raise a signal late. Expected bytes mostly
 * follow from one layout, a 22-byte image plus a last byte that the log does not carry. Tables of
 * cases share one folder, so a case must put back the files that an earlier one may have changed.
 */
#include "undo/restora.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <vector>

#include "console/console.h"
#include "console/headless.h"
#include "dbfile/item_file.h"
#include "fault_file_ops.h"
#include "quit_cases.h"
#include "record_files.h"

namespace {

using testfiles::OldRecordFile;
using testfiles::Pad;
using testfiles::ReadFile;
using testfiles::WriteFile;

// The image in a log line is the 22 bytes of the two fields; a record in the data file has one
// byte more. The literal 23 in the tests below is that record length, so changing a field here
// means changing those too.
const std::vector<int> kLengths = {10, 12};  // NAME, CITY: TL = 22

// The last byte defaults to a visible 'Z', which no log line holds. A restored record that still
// ends in 'Z' therefore shows that the restore left that byte as the data file had it.
std::string Rec(const std::string& name, const std::string& city, char lastByte = 'Z') {
    return testfiles::Record(kLengths, {name, city}, lastByte);
}
// Drops the record's last byte, which leaves what a log line carries between its quotes: for
// Rec("Bob", "Oak") the 22 bytes of the padded name and city.
std::string Image(const std::string& record) {
    return record.substr(0, record.size() - 1);
}

// Runs RESTORA inside the fixture folder, so that file names and error places read as a user
// typed them.
class RestoraTest : public ::testing::Test {
  protected:
    // Members are initialised in the order they are declared, so backend_ is set before it is
    // handed to Own. The session then owns the backend, and backend_ stays behind as a plain
    // pointer through which tests press keys and send signals.
    RestoraTest() : backend_(new console::HeadlessBackend), session_(Own(backend_)) {
        // The old working directory has to be read before the next line leaves it, as the
        // destructor goes back there.
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
        // The fixture gives every test a header but no data file; a test that needs one writes
        // PHONES.DTA itself, and some remove or replace this header.
        WriteFile("PHONES.HDR", "NAME,10\r\nCITY,12\r\n");
    }
    // The destructor's body runs before the members are destroyed, so the process has left the
    // temporary folder by the time dir_ removes it.
    ~RestoraTest() override { std::filesystem::current_path(previous_); }
    // Turns the raw pointer into the base-class owner that the session takes. It must be called
    // once per backend, since each result would delete it.
    static std::unique_ptr<console::Backend> Own(console::HeadlessBackend* b) {
        return std::unique_ptr<console::Backend>(b);
    }

    // Empties both streams first, so that they hold the output of this run alone. A test that
    // compares two runs has to copy the first one's text before it calls this again. The false
    // says that the output is no terminal.
    int Run(const std::vector<std::string>& args) {
        out_.str("");
        err_.str("");
        return undo::RunRestora(args, out_, err_, false);
    }

    testfiles::TempDir dir_;
    std::filesystem::path previous_;
    // Not owned: the session deletes it. It must stay declared above session_, whose initialiser
    // reads it.
    console::HeadlessBackend* backend_;
    console::Session session_;
    std::ostringstream out_, err_;
};

// The position of a line here is its row on the screen, counted from 1 and with the empty lines
// included: the A>RESTORA line is the ninth and the C>RESTORA line the sixteenth, the two rows
// whose colours are checked below.
const std::vector<std::string> kUsage = {
    "",
    "",
    "This companion program to SWAPWRIGHT allows you to undo",
    "changes by restoring records from the 'old' record text file produced",
    "by SWAPWRIGHT.",
    "",
    "To run RESTORA, enter",
    "",
    "A>RESTORA <PC-FILE database> <SWAPWRIGHT 'old' file>",
    "",
    "Example: you ran SWAPWRIGHT on the PHONES database and told it to write",
    "'old' records into PHONES.OLD. Then you want to restore the file to its",
    "previous condition. if your default drive is C:, the DOS prompt and your",
    "entry would look like",
    "",
    "C>RESTORA PHONES PHONES.OLD",
};

TEST_F(RestoraTest, NoArgumentsPrintTheUsageScreenAndOpenNothing) {
    // With the fixture's header gone the folder is empty, so the check at the end finds any file
    // the run creates, and success shows that no database is needed for the usage text.
    std::filesystem::remove("PHONES.HDR");
    EXPECT_EQ(Run({}), 0);
    std::string expected;
    for (const std::string& line : kUsage) expected += line + "\n";
    EXPECT_EQ(out_.str(), expected);
    EXPECT_EQ(err_.str(), "");
    EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));

    const console::Screen& screen = console::CurrentScreen();
    // What the user types stands out in colour 15, and the prompt before it does not. Row 9 is 52
    // characters long, of which "A>" takes columns 1 and 2, so the bright run is 3 to 52; row 16
    // is 27 long, so its run is 3 to 27.
    EXPECT_EQ(console::DumpColourRuns(screen, 9), "1-2 7/0, 3-52 15/0, 53-80 7/0");
    EXPECT_EQ(console::DumpColourRuns(screen, 16), "1-2 7/0, 3-27 15/0, 28-80 7/0");
    EXPECT_EQ(console::DumpColourRuns(screen, 1), "1-80 7/0");
    // The colours in force after the last line must be the ordinary ones again, or text printed
    // later would come out bright.
    EXPECT_EQ(screen.fg, 7);
    EXPECT_EQ(screen.bg, 0);
}

TEST_F(RestoraTest, HelpPrintsTheOptionsAndExitStatusesAndVersionTheVersions) {
    // Leaves the folder empty, so that the last check of this test can tell whether asking for
    // help or the version created anything.
    std::filesystem::remove("PHONES.HDR");
    EXPECT_EQ(Run({"--help"}), 0);
    const std::string help = out_.str();
    // Searching backwards from position 0 can match at position 0 alone, so the result 0 means
    // that the text starts with this line.
    EXPECT_EQ(help.rfind("Usage: restora [-n] [-q] [--force] [--old FILE] [--] DATABASE "
                         "OLD-RECORD-FILE\n",
                         0),
              0u)
        << help;
    // At most 79 characters keeps each line within an 80-column terminal without wrapping.
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 79u) << line;
    // Each wanted piece begins with a line feed, so it is found at the start of a line and not
    // where the text mentions the option in passing.
    for (const char* wanted :
         {"\n  -n, --dry-run  ", "\n  -q, --quiet  ", "\n  --force  ", "\n  --old FILE  ",
          "\n  -h, --help  ", "\n  -V, --version  ", "\n  --  ", "\nExit status:\n  0 ", "\n  1 ",
          "\n  2 ", "\n  128+N "}) {
        EXPECT_NE(help.find(wanted), std::string::npos) << wanted;
    }
    EXPECT_EQ(Run({"--version"}), 0);
    // SW_PACKAGE_VERSION has to be a string literal, since it is joined to its neighbours at
    // compile time.
    EXPECT_EQ(out_.str(), "restora " SW_PACKAGE_VERSION
                          " (1.0e)\n"
                          "Copyright (c) 2026 the SWAPWRIGHT authors\n"
                          "License: MIT <https://opensource.org/licenses/MIT>.\n"
                          "This is free software: you are free to change and share it.\n"
                          "There is NO WARRANTY, to the extent permitted by law.\n");
    EXPECT_EQ(err_.str(), "");
    EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
}

// A word beginning with "-" is never taken as a name: it would open or create a file that
// nobody meant. Nothing is opened, whichever word it is and wherever it stands.
TEST_F(RestoraTest, AWordThatLooksLikeAnOptionIsRefused) {
    // The problem is the middle of the report; the loop adds the program's name before it and the
    // hint about --help after it.
    struct Case {
        std::vector<std::string> args;
        std::string problem;
    };
    // Of several unknown words the first is reported, --bad and not -z. In -nX the n is a known
    // option, yet the whole word is refused and quoted. An escape byte in a word is shown as \e,
    // so that it does not act on the terminal. The last three cases hold known options but no
    // names, which is a different report with the same status.
    const Case cases[] = {
        {{"--frobnicate", "PHONES", "PHONES.OLD"}, "unknown option '--frobnicate'"},
        {{"PHONES", "PHONES.OLD", "--verbose"}, "unknown option '--verbose'"},
        {{"PHONES", "--older=\x1b[2J"}, "unknown option '--older=\\e[2J'"},
        {{"PHONES", "-X", "PHONES.OLD"}, "unknown option '-X'"},
        {{"PHONES", "PHONES.OLD", "-"}, "unknown option '-'"},
        {{"-nX", "PHONES", "PHONES.OLD"}, "unknown option '-nX'"},
        {{"PHONES", "PHONES.OLD", "-n", "--bad", "-z"}, "unknown option '--bad'"},
        {{"--"}, "the database and old-record file names are missing"},
        {{"--dry-run"}, "the database and old-record file names are missing"},
        {{"--force", "-n", "-q"}, "the database and old-record file names are missing"},
    };
    // Both files are valid and differ in record 1, so a run that carried on past the bad word with
    // both names would turn Ann into Bob and be caught by the comparison of the data file.
    WriteFile("PHONES.DTA", Rec("Ann", "Elm"));
    WriteFile("PHONES.OLD", OldRecordFile({{1, Image(Rec("Bob", "Oak"))}}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        EXPECT_EQ(Run(c.args), 2);
        // The whole of standard error is compared, so a second report about another bad word would
        // fail the case.
        EXPECT_EQ(err_.str(),
                  "restora: " + c.problem + "\nTry 'restora --help' for more information.\n");
        EXPECT_EQ(out_.str(), "");
        EXPECT_EQ(ReadFile("PHONES.DTA"), Rec("Ann", "Elm"));
    }
    // A name that begins with "--" is still reachable as "./--name".
    WriteFile("--X.HDR", "NAME,10\r\nCITY,12\r\n");
    // The log is still the one written above, and no --X.DTA exists yet. The restore creates it
    // with record 1, whose last byte is NUL because no earlier record supplied one.
    EXPECT_EQ(Run({"./--X", "PHONES.OLD"}), 0) << err_.str();
    EXPECT_EQ(ReadFile("--X.DTA"), Rec("Bob", "Oak", '\0'));
}

// Options count wherever they stand, up to "--"; a third plain name is ignored, and said to
// be. Each case starts from the same files and is compared with what it must leave.
TEST_F(RestoraTest, TheWordsOfTheCommandLine) {
    // Each case states everything that can be observed: the status, both streams, and whether the
    // data file changed.
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out;  // "help" or "version" for those texts
        std::string err;
        bool restored;  // PHONES.DTA holds the log's record afterwards
    };
    // The data file starts as a and the log holds the image of b. Both end in 'Z', so a restored
    // file equals b exactly, last byte included.
    const std::string a = Rec("Ann", "Elm"), b = Rec("Bob", "Oak");
    const std::string preview =
        "record 1, NAME: \"Ann       \" -> \"Bob       \", CITY: \"Elm         \" -> "
        "\"Oak         \"\n";
    // The summary is a line of its own after the changes, and -q drops that line while the changes
    // stay, as the cases with preview alone show.
    const std::string summary = "would restore 1 record, 0 already as in the log\n";
    // Help and version win over everything else, even over an unknown option before them, and of
    // the two the first one given counts. After "--" the word --help is a name, hence the failed
    // attempt to open it. Words after the second name are reported on standard error but do not
    // alter the status; an empty one is listed as '' and the verb turns plural.
    const Case cases[] = {
        {{"PHONES", "PHONES.OLD", "-n"}, 0, preview + summary, "", false},
        {{"PHONES", "-n", "PHONES.OLD"}, 0, preview + summary, "", false},
        {{"PHONES", "PHONES.OLD", "--dry-run"}, 0, preview + summary, "", false},
        {{"-n", "-q", "PHONES", "PHONES.OLD"}, 0, preview, "", false},
        {{"PHONES", "PHONES.OLD", "--dry-run", "--quiet"}, 0, preview, "", false},
        {{"PHONES", "PHONES.OLD", "-q"}, 0, "", "", true},
        {{"PHONES", "PHONES.OLD", "--force"}, 0, "", "", true},
        {{"-h"}, 0, "help", "", false},
        {{"PHONES", "PHONES.OLD", "--help"}, 0, "help", "", false},
        {{"--frobnicate", "-h", "PHONES"}, 0, "help", "", false},
        {{"PHONES", "--version", "PHONES.OLD"}, 0, "version", "", false},
        {{"--version", "--help"}, 0, "version", "", false},
        {{"PHONES", "--", "--help"},
         1,
         "",
         "restora: File not found: opening --help for reading\n",
         false},
        {{"PHONES", "PHONES.OLD", "MORE"},
         0,
         "",
         "restora: 'MORE' after the two names is ignored\n",
         true},
        {{"PHONES", "PHONES.OLD", "MORE", "", "x\x1b"},
         0,
         "",
         "restora: 'MORE', '', 'x\\e' after the two names are ignored\n",
         true},
        {{"-n", "PHONES", "PHONES.OLD", "-q", "MORE"},
         0,
         preview,
         "restora: 'MORE' after the two names is ignored\n",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        // Both files are written again for each case, since a case that restores leaves b in the
        // data file.
        WriteFile("PHONES.DTA", a);
        WriteFile("PHONES.OLD", OldRecordFile({{1, Image(b)}}));
        EXPECT_EQ(Run(c.args), c.status);
        if (c.out == "help") {
            EXPECT_EQ(out_.str(), undo::HelpText());
        } else if (c.out == "version") {
            // Compares the first line alone; the full version text is pinned by the test of
            // --version above.
            EXPECT_EQ(out_.str().rfind("restora " SW_PACKAGE_VERSION " (1.0e)\n", 0), 0u);
        } else {
            EXPECT_EQ(out_.str(), c.out);
        }
        EXPECT_EQ(err_.str(), c.err);
        EXPECT_EQ(ReadFile("PHONES.DTA"), c.restored ? b : a);
    }
    // After "--" every word is a name, one that begins with "-" too.
    WriteFile("-X.HDR", "NAME,10\r\nCITY,12\r\n");
    // The header is already there but the data file is not, so the run must create -X.DTA.
    WriteFile("-X.OLD", OldRecordFile({{1, Image(b)}}));
    EXPECT_EQ(Run({"--", "-X", "-X.OLD"}), 0) << err_.str();
    EXPECT_EQ(ReadFile("-X.DTA"), Image(b) + '\0');
    // The database now matches the log. Such a record still counts among those the restore would
    // write, so the summary gives 1 record to restore and the same 1 as already there, and no
    // change is listed.
    EXPECT_EQ(Run({"-n", "--", "-X", "-X.OLD"}), 0) << err_.str();
    EXPECT_EQ(out_.str(), "would restore 1 record, 1 already as in the log\n");
}

TEST_F(RestoraTest, UsageScreenOnATerminalCarriesItsColours) {
    // Streams of its own are needed because Run passes false for the terminal; here the last
    // argument is true.
    std::ostringstream out, err;
    EXPECT_EQ(undo::RunRestora({}, out, err, true), 0);
    // The escape character followed by a bracket begins a colour sequence. The text itself must
    // still be in one piece between such sequences, which the next check looks at with the example
    // command.
    EXPECT_NE(out.str().find("\x1b["), std::string::npos);
    EXPECT_NE(out.str().find("RESTORA PHONES PHONES.OLD"), std::string::npos);
}

TEST_F(RestoraTest, WritesEveryImageBackAtItsRecordKeepingTheLastByte) {
    // The records end in a carriage return, which the log does not hold, so the restore has to
    // keep it from the data file. Record 2 is in the file but not in the log and must come through
    // untouched between its two restored neighbours.
    const std::vector<std::string> original = {
        Rec("Ann", "Elmcrest", '\r'), Rec("Bob", "Oak, St", '\r'), Rec("Cy", "Pine   ", '\r')};
    WriteFile("PHONES.DTA", Rec("Ann", "Ashdown", '\r') + original[1] + Rec("Cy", "Cedar", '\r'));
    WriteFile("PHONES.OLD", OldRecordFile({{1, Image(original[0])}, {3, Image(original[2])}}));
    EXPECT_EQ(Run({"PHONES", "PHONES.OLD"}), 0);
    EXPECT_EQ(ReadFile("PHONES.DTA"), original[0] + original[1] + original[2]);
    EXPECT_EQ(out_.str() + err_.str(), "");
}

TEST_F(RestoraTest, ApplyingTheLinesAsTheyStand) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string data;  // "-" for no data file
        std::string log;
        std::string expected;
    };
    const std::string a = Rec("Ann", "Elm"), b = Rec("Bob", "Oak");
    const std::string b2 = Rec("Bob", "Pine");
    // Built by a function called on the spot so that the string can be const: ten equal records,
    // 230 bytes, for the case in which a record past the end grows the file.
    const std::string ten = [&] {
        std::string d;
        for (int i = 0; i < 10; ++i) d += a;
        return d;
    }();
    // Two read-ahead blocks: record 2 is held while the block moves away to record 19,999 and
    // back, and record 3 then joins a write that carries record 2's bytes as the block holds
    // them.
    std::string many;
    // 20,000 records of 23 bytes are 460,000 bytes, more than one block of 256 KiB but less than
    // two.
    for (int i = 0; i < 20000; ++i) many += a;
    std::string manyRestored = many;
    // Record n starts at (n - 1) * 23, since records count from 1: record 3 at byte 46, record
    // 19,999 at byte 459,954.
    for (const int n : {1, 2, 3, 19999}) manyRestored.replace((n - 1) * a.size(), a.size(), b);
    // A whole block of records from 100 on, held as one run; the block read again for record 90
    // ends before that run does, which is laid over it only up to the block's end.
    std::vector<std::pair<int, std::string>> wholeBlock;
    std::string wholeBlockRestored = many;
    // As many whole records as fit in 256 KiB: 262,144 / 23 gives 11,397, with 13 bytes left over.
    const int blockRecords = 256 * 1024 / static_cast<int>(a.size());
    // The run covers records 100 to 11,496. A block of the same size that starts at record 90 ends
    // at 11,486, ten records before the run does.
    for (int n = 100; n < 100 + blockRecords; ++n) wholeBlock.push_back({n, Image(b)});
    // Record 19,999 lies beyond the run and draws the block away; record 90 then draws it back to
    // just before the run. The order of these two lines is what brings the overlap about.
    wholeBlock.push_back({19999, Image(b)});
    wholeBlock.push_back({90, Image(b)});
    for (const auto& [n, image] : wholeBlock)
        wholeBlockRestored.replace((n - 1) * a.size(), a.size(), b);
    // Lines apply in file order, so the later of two images for one record wins. Numbers are
    // rounded: 2.5 gives record 3, 0.6 gives 1 and 15e-1 gives 2. For growth, ten records fill 230
    // bytes and record 12 starts at byte 253, so the 23 bytes of record 11 become NUL, as does the
    // last byte of record 12.
    const Case cases[] = {
        {"records held while the block read moved away and back",
         {"PHONES", "PHONES.OLD"},
         many,
         OldRecordFile({{2, Image(b)}, {19999, Image(b)}, {1, Image(b)}, {3, Image(b)}}),
         manyRestored},
        {"a block read again that ends inside a run held",
         {"PHONES", "PHONES.OLD"},
         many,
         OldRecordFile(wholeBlock),
         wholeBlockRestored},
        {"only the end marker writes nothing",
         {"PHONES", "PHONES.OLD"},
         a + b,
         OldRecordFile({}),
         a + b},
        {"a record listed twice ends with the later image",
         {"PHONES", "PHONES.OLD"},
         a + a,
         OldRecordFile({{2, Image(b)}, {1, Image(b)}, {2, Image(b2)}}),
         b + b2},
        {"a whole number written with a decimal point or an exponent",
         {"PHONES", "PHONES.OLD"},
         a + a,
         "2.0,\"" + Image(b) + "\"\r\n1e0,\"" + Image(b2) + "\"\r\n\x1a",
         b2 + b},
        {"a record number with a fraction is rounded, a half away from zero",
         {"PHONES", "PHONES.OLD"},
         a + a + a,
         "2.5,\"" + Image(b) + "\"\r\n0.6,\"" + Image(b2) + "\"\r\n15e-1,\"" + Image(b2) +
             "\"\r\n\x1a",
         b2 + b2 + b},
        {"a last image whole but for its closing quote, at the file's end",
         {"PHONES", "PHONES.OLD"},
         a + a,
         "1,\"" + Image(b2) + "\"\r\n2,\"" + Image(b),
         b2 + b},
        {"a last image whole but for its closing quote, at the end marker",
         {"PHONES", "PHONES.OLD"},
         a + a,
         "2,\"" + Image(b) + "\x1a",
         a + b},
        {"a record past the end grows the file",
         {"PHONES", "PHONES.OLD"},
         ten,
         OldRecordFile({{12, Image(b)}}),
         ten + std::string(23, '\0') + Image(b) + std::string(1, '\0')},
        {"a missing data file is created",
         {"PHONES", "phones.old"},
         "-",
         OldRecordFile({{2, Image(b)}}),
         std::string(23, '\0') + Image(b) + '\0'},
        {"names without regard to case",
         {"Phones", "Phones.Old"},
         a,
         OldRecordFile({{1, Image(b)}}),
         b},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A file left by the case before would hide whether a missing data file is created, so it
        // is removed even when the next line writes a new one.
        std::filesystem::remove("PHONES.DTA");
        if (c.data != "-") WriteFile("PHONES.DTA", c.data);
        WriteFile("PHONES.OLD", c.log);
        EXPECT_EQ(Run(c.args), 0) << err_.str();
        EXPECT_EQ(err_.str(), "");
        // Compared inside EXPECT_TRUE, as EXPECT_EQ would print both strings on a mismatch, and
        // some of them are 460,000 bytes long.
        EXPECT_TRUE(ReadFile("PHONES.DTA") == c.expected);
    }
}

TEST_F(RestoraTest, FailuresReportMessageAndPlaceAndKeepWhatWasWritten) {
    // The dash in expectedData serves twice: the case starts without a data file, and the run must
    // not have created one.
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string log;           // "-" for no old-record file
        std::string reportStart;   // the start of the report on standard error
        std::string expectedData;  // "-": no data file afterwards
    };
    const std::string a = Rec("Ann", "Elm"), b = Rec("Bob", "Oak");
    const std::string restored = Rec("Cy", "Pine");
    std::string firstLine = OldRecordFile({{1, Image(restored)}});
    // Reading stops at the end marker, so it has to go before further lines are appended to this
    // one.
    firstLine.pop_back();  // without the end marker
    // The cases with a good first line expect record 1 restored and record 2 as it was: a failure
    // stops the run but does not take back the lines before it. Zero and negative numbers give
    // different messages, and -0.5 belongs with the negative ones because it rounds to -1. An
    // image without its closing quote counts when all 22 bytes are there, so 21 bytes make it a
    // line cut short.
    const Case cases[] = {
        {"an empty database name", {"", "PHONES.OLD"}, "-", "Bad file number: ", "-"},
        {"no header file",
         {"NOSUCH", "PHONES.OLD"},
         "-",
         "File not found: opening NOSUCH.HDR for reading",
         "-"},
        {"no second word", {"PHONES"}, "-", "File not found: ", a + b},
        {"an empty second word", {"PHONES", ""}, "-", "File not found: ", a + b},
        {"no old-record file",
         {"PHONES", "PHONES.OLD"},
         "-",
         "File not found: opening PHONES.OLD for reading",
         a + b},
        {"record number 0 after a good line",
         {"PHONES", "PHONES.OLD"},
         firstLine + "0,\"" + Image(b) + "\"\r\n",
         "Bad record number: ",
         restored + b},
        {"a negative record number",
         {"PHONES", "PHONES.OLD"},
         firstLine + "-2,\"" + Image(b) + "\"\r\n",
         "Illegal function call: ",
         restored + b},
        {"minus a half rounds away from zero, to -1",
         {"PHONES", "PHONES.OLD"},
         firstLine + "-0.5,\"" + Image(b) + "\"\r\n",
         "Illegal function call: ",
         restored + b},
        {"a number without an image",
         {"PHONES", "PHONES.OLD"},
         firstLine + "2\r\n",
         "Input past end: ",
         restored + b},
        {"a last line cut short is not applied",
         {"PHONES", "PHONES.OLD"},
         firstLine + "2,\"Bob   ",
         "Input past end: ",
         restored + b},
        {"a last image one byte short of whole, without its closing quote",
         {"PHONES", "PHONES.OLD"},
         firstLine + "2,\"" + Image(b).substr(1),
         "Input past end: ",
         restored + b},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both files are removed first because either may be meant to be missing in the next case.
        std::filesystem::remove("PHONES.DTA");
        std::filesystem::remove("PHONES.OLD");
        if (c.expectedData != "-") WriteFile("PHONES.DTA", a + b);
        if (c.log != "-") WriteFile("PHONES.OLD", c.log);
        EXPECT_EQ(Run(c.args), 1);
        // Just the start of the report is fixed here; the place that follows the message is
        // checked in full by other tests.
        EXPECT_EQ(err_.str().rfind("restora: " + c.reportStart, 0), 0u) << err_.str();
        EXPECT_EQ(err_.str().back(), '\n');
        EXPECT_EQ(out_.str(), "");
        if (c.expectedData == "-") {
            EXPECT_FALSE(std::filesystem::exists("PHONES.DTA"));
        } else {
            EXPECT_EQ(ReadFile("PHONES.DTA"), c.expectedData);
        }
    }
}

// Pins the whole report for a log that ends inside a line, with its count of the lines applied
// before.
TEST_F(RestoraTest, ACutShortLastLineSaysThatTheLinesBeforeItWereWrittenBack) {
    struct Case {
        std::string log;
        std::string report;
        std::string data;
    };
    const std::string a = Rec("Ann", "Elm"), b = Rec("Bob", "Oak");
    const std::string b2 = Rec("Bob", "Pine"), a2 = Rec("Al", "Ash");
    // Two whole lines, which change both records, so that the data afterwards shows whether they
    // were applied before the unfinished third was met.
    const std::string twoLines = "1,\"" + Image(a2) + "\"\r\n2,\"" + Image(b2) + "\"\r\n";
    // The record named is the one of the unfinished line, and the count is of the whole lines
    // before it: 0, 2 or 1, with "was" for a single one. In the second case the cut line names
    // record 1 again, which must keep the image that the first line gave it. A line that stops
    // right after the comma counts as cut short too.
    const Case cases[] = {
        {"2,\"Bob   ",
         "restora: Input past end: reading the image of record 2 from PHONES.OLD: the last old "
         "record was "
         "cut short and not written back; the 0 before it were\n",
         a + b},
        {twoLines + "1,\"Ann",
         "restora: Input past end: reading the image of record 1 from PHONES.OLD: the last old "
         "record was "
         "cut short and not written back; the 2 before it were\n",
         a2 + b2},
        {twoLines + "1,",
         "restora: Input past end: reading the image of record 1 from PHONES.OLD: the last old "
         "record was "
         "cut short and not written back; the 2 before it were\n",
         a2 + b2},
        {"1,\"" + Image(a2) + "\"\r\n2,",
         "restora: Input past end: reading the image of record 2 from PHONES.OLD: the last old "
         "record was cut short and not written back; the 1 before it was\n",
         a2 + b},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.log);
        WriteFile("PHONES.DTA", a + b);
        WriteFile("PHONES.OLD", c.log);
        EXPECT_EQ(Run({"PHONES", "PHONES.OLD"}), 1);
        EXPECT_EQ(err_.str(), c.report);
        EXPECT_EQ(ReadFile("PHONES.DTA"), c.data);
    }
}

// What an editor leaves after the last line is read as the start of one more line, which has
// no image: said as what it is, after every line was restored (or listed) whole. An LF file
// is read whole, since an LF counts as a blank before a record number.
TEST_F(RestoraTest, LineEndsAfterTheLastLineAreSaidToBeSo) {
    // The data expected afterwards is not stored, as it follows from the log and the preview flag.
    struct Case {
        std::string log;
        bool preview;
        std::string report;
    };
    const std::string a = Rec("Ann", "Elm"), b = Rec("Bob", "Oak");
    const std::string a2 = Rec("Al", "Ash"), b2 = Rec("Bob", "Pine");
    const std::string lfLines = "1,\"" + Image(a2) + "\"\n2,\"" + Image(b2) + "\"\n";
    const std::string start =
        "restora: Input past end: reading PHONES.OLD after its last old record: ";
    const std::string lineFeeds = start +
                                  "its lines end in LF alone, not CR LF, and the LF after the "
                                  "last line was read as the start of one more; ";
    // More line feeds, NULs or an end marker after the last line leave the report the same. The
    // case with NULs passes the length 3, since a string built from the bare literal would end at
    // its first NUL. Where the lines end in CR LF and an empty one follows, the report speaks of
    // the empty line instead. A single record is "its one old record", without a number.
    const Case cases[] = {
        {lfLines, false, lineFeeds + "all 2 old records were read whole and written back\n"},
        {lfLines + "\n\n", false,
         lineFeeds + "all 2 old records were read whole and written back\n"},
        {lfLines + "\x1a", false,
         lineFeeds + "all 2 old records were read whole and written back\n"},
        {lfLines + std::string("\0\0\n", 3), false,
         lineFeeds + "all 2 old records were read whole and written back\n"},
        {"1,\"" + Image(a2) + "\"\n", false,
         lineFeeds + "its one old record was read whole and written back\n"},
        {"1,\"" + Image(a2) + "\"\r\n2,\"" + Image(b2) + "\"\r\n\r\n", false,
         start + "the file goes on with an empty line, read as the start of one more; all 2 old "
                 "records were read whole and written back\n"},
        {lfLines, true, lineFeeds + "all 2 old records were read whole; nothing was written\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.log) + (c.preview ? " -n" : ""));
        WriteFile("PHONES.DTA", a + b);
        WriteFile("PHONES.OLD", c.log);
        std::vector<std::string> args = {"PHONES", "PHONES.OLD"};
        if (c.preview) args.push_back("-n");
        EXPECT_EQ(Run(args), 1);
        EXPECT_EQ(err_.str(), c.report);
        // A log with no line for record 2 leaves that record as b. The search includes the LF
        // before the number, so it finds the line after either kind of line end.
        const bool oneLine = c.log.find("\n2,") == std::string::npos;
        EXPECT_EQ(ReadFile("PHONES.DTA"), c.preview ? a + b : a2 + (oneLine ? b : b2));
        if (c.preview) {
            const std::string listed = out_.str();
            // One line for each of the two records that would change. The count also shows that no
            // summary follows them, as the run ends with an error.
            EXPECT_EQ(std::count(listed.begin(), listed.end(), '\n'), 2) << listed;
        }
    }
    // An LF that ends the part of the file read so far is not all that is left: a line cut
    // short after it is still one.
    const std::string line = "1,\"" + Image(a2) + "\"\n";
    // Each line is 27 bytes long: 3 before the image, 22 of image, then the quote and the LF. This
    // is how many of them fit whole in one block.
    const size_t lines = dbfile::kItemReadBlock / line.size();
    // NULs at the front fill what the lines leave over, and count as blanks before the first
    // record number. The LF of the last whole line is thus the last byte of the first block, and
    // "2," starts the next one.
    std::string log(dbfile::kItemReadBlock - lines * line.size(), '\0');
    for (size_t i = 0; i < lines; ++i) log += line;
    WriteFile("PHONES.DTA", a + b);
    WriteFile("PHONES.OLD", log + "2,");
    EXPECT_EQ(Run({"PHONES", "PHONES.OLD"}), 1);
    // The report must be the one for a line cut short. Deciding at the end of the first block that
    // nothing but line ends was left would give the other report.
    EXPECT_EQ(err_.str(),
              "restora: Input past end: reading the image of record 2 from PHONES.OLD: the last "
              "old record was cut short and not written back; the " +
                  std::to_string(lines) + " before it were\n");
}

// For a text of blanks alone find_last_not_of returns npos, and npos + 1 wraps to 0, so the whole
// text is erased.
std::string TrimmedRight(std::string text) {
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// Images of another length are filled with blanks or cut, and said to be after the run; a
// file whose images all have one other length is another database's log, refused before
// anything is written unless --force. The preview reports the same and writes nothing.
TEST_F(RestoraTest, ImagesOfAnotherLength) {
    // One case serves two runs: the preview has the same status and the same report but for its
    // verb, leaves the data file alone and prints the lines in preview.
    struct Case {
        const char* what;
        std::vector<std::string> options;
        std::string log;
        int status;
        std::string data;  // afterwards
        std::string err;
        // Stays empty where the log is refused, since nothing is listed then.
        std::string preview = "";  // the lines of the preview
    };
    const std::string a = Rec("Ann", "Elm"), b = Rec("Bob", "Oak");
    // The preview's line for a record that was Ann of Elm.
    const auto fromAnn = [](int record, const std::string& name, const std::string& city) {
        // Both fields are written out every time, so this serves just for new values that differ
        // from Ann and from Elm; a field that stays the same is not listed by the preview.
        return "record " + std::to_string(record) + ", NAME: \"Ann       \" -> \"" + Pad(name, 10) +
               "\", CITY: \"Elm         \" -> \"" + Pad(city, 12) + "\"\n";
    };
    const std::string cyAndBob = fromAnn(1, "Cy", "Pine") + fromAnn(2, "Bob", "Oak");
    const std::string cy = Rec("Cy", "Pine");
    // A line of the right length. Together with one of another length it makes the file mixed,
    // which is enough for the log to be accepted without --force.
    const std::string good = "1,\"" + Image(cy) + "\"\r\n";
    const std::string note = "restora: 1 old image was not the length of PHONES's records ";
    const std::string notes = "restora: 2 old images were not the length of PHONES's records ";
    // Both images are 20 bytes instead of 22, which makes the file look like the log of a database
    // with shorter records.
    const std::string twenty = "1,\"" + Pad("Cy", 20) + "\"\r\n2,\"" + Pad("Bob", 20) + "\"\r\n";
    const std::string foreign =
        "restora: Illegal function call: restoring line 1 of PHONES.OLD: every image in it is "
        "20 bytes long, but the records of PHONES.DTA are 23 bytes long and take images of 22: "
        "it is the log of another database (restora --force writes them cut or padded)\n";
    // The refusal needs every image to share one wrong length. The stripped lines are 14 and 13
    // bytes long, both wrong but different, so they are padded and accepted. In the long case 10 +
    // 15 = 25 bytes are cut to 22, which takes "ens" off "Oakwood Gardens". An unfinished last
    // line does not save a file from being refused, and a single whole line is enough for it.
    const Case cases[] = {
        {"a shorter image is filled with blanks",
         {},
         good + "2,\"Bob\"\r\n\x1a",
         0,
         cy + Rec("Bob", ""),
         note + "(on line 2: 3 bytes for 22); it was filled with blanks or cut\n",
         fromAnn(1, "Cy", "Pine") + fromAnn(2, "Bob", "")},
        {"a longer image is cut",
         {},
         good + "2,\"" + Image(b) + "and more\"\r\n\x1a",
         0,
         cy + b,
         note + "(on line 2: 30 bytes for 22); it was filled with blanks or cut\n",
         cyAndBob},
        {"a longer image is cut after the last byte of the last field",
         {},
         good + "2,\"" + Pad("Bob", 10) + "Oakwood Gardens\"\r\n\x1a",
         0,
         cy + Rec("Bob", "Oakwood Gard"),
         note + "(on line 2: 25 bytes for 22); it was filled with blanks or cut\n",
         fromAnn(1, "Cy", "Pine") + fromAnn(2, "Bob", "Oakwood Gard")},
        {"images whose trailing blanks an editor stripped",
         {},
         "1,\"" + TrimmedRight(Image(cy)) + "\"\r\n2,\"" + TrimmedRight(Image(b)) + "\"\r\n\x1a",
         0,
         cy + b,
         notes + "(the first on line 1: 14 bytes for 22); they were filled with blanks or cut\n",
         cyAndBob},
        {"all of one other length: another database's log", {}, twenty + "\x1a", 1, a + a, foreign},
        {"all of one other length, its last line cut short",
         {},
         twenty + "1,\"Cy ",
         1,
         a + a,
         foreign},
        {"one line is all of one other length",
         {},
         "2,\"" + Pad("Bob", 20) + "\"\r\n\x1a",
         1,
         a + a,
         "restora: Illegal function call: restoring line 1 of PHONES.OLD: every image in it is "
         "20 bytes long, but the records of PHONES.DTA are 23 bytes long and take images of 22: "
         "it is the log of another database (restora --force writes them cut or padded)\n"},
        {"all of one other length with --force",
         {"--force"},
         twenty + "\x1a",
         0,
         Rec("Cy", "") + Rec("Bob", ""),
         notes + "(the first on line 1: 20 bytes for 22); they were filled with blanks or cut\n",
         fromAnn(1, "Cy", "") + fromAnn(2, "Bob", "")},
        {"--force with a mixed file",
         {"--force"},
         good + "2,\"Bob\"\r\n\x1a",
         0,
         cy + Rec("Bob", ""),
         note + "(on line 2: 3 bytes for 22); it was filled with blanks or cut\n",
         fromAnn(1, "Cy", "Pine") + fromAnn(2, "Bob", "")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile("PHONES.OLD", c.log);
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"PHONES", "PHONES.OLD"});
        // The preview first: the same report, in the conditional, and nothing written.
        WriteFile("PHONES.DTA", a + a);
        // Each word goes in at the front, so the list begins with -n and then -q. The -q leaves
        // out the summary, so that the output is the lines of the preview alone.
        args.insert(args.begin(), "-q");
        args.insert(args.begin(), "-n");
        EXPECT_EQ(Run(args), c.status);
        std::string previewed = c.err;
        // Turns the expected report into the preview's wording: the words before " filled" are
        // replaced, so "it was filled" becomes "it would be filled" and "they were filled" becomes
        // "they would be filled". The refusal holds neither phrase and stays as it is, so it must
        // be the same in both runs.
        for (const char* done : {"it was filled", "they were filled"}) {
            if (const size_t at = previewed.find(done); at != std::string::npos) {
                previewed.replace(
                    at, std::string_view(done).find(" filled"),
                    previewed.substr(at, 2) == "it" ? "it would be" : "they would be");
            }
        }
        EXPECT_EQ(err_.str(), previewed);
        EXPECT_EQ(out_.str(), c.preview);
        EXPECT_EQ(ReadFile("PHONES.DTA"), a + a);
        // Takes -n and -q off again, which leaves the case's own options and the two names for the
        // real restore. The data file is still a + a, as the check before this has shown.
        args.erase(args.begin(), args.begin() + 2);
        EXPECT_EQ(Run(args), c.status);
        EXPECT_EQ(err_.str(), c.err);
        EXPECT_EQ(ReadFile("PHONES.DTA"), c.data);
        EXPECT_EQ(out_.str(), "");
    }
}

// The database's own files read as a log would be written into themselves: refused before
// anything is opened for writing, whether by name, by another spelling or through a link.
TEST_F(RestoraTest, TheDatabasesOwnFilesAreNoOldRecordFile) {
    // A data file whose bytes read as a line of the right length.
    const std::string data = "1,\"" + std::string(22, 'x') + "\"\r\n" + std::string(18, 'y');
    ASSERT_EQ(data.size(), 2u * 23);
    WriteFile("PHONES.DTA", data);
    std::filesystem::create_symlink("PHONES.DTA", "LINK.OLD");
    // A hard link is a full name of its own: following links does not lead from it to PHONES.DTA,
    // so comparing resolved names would not show that the two are one file.
    std::filesystem::create_hard_link("PHONES.DTA", "HARD.OLD");
    const std::string header = ReadFile("PHONES.HDR");
    struct Case {
        std::vector<std::string> args;
        std::string report;
    };
    // The report gives the name as the user typed it and then the database's own spelling. Two of
    // the cases add --force, which does not lift this refusal.
    const Case cases[] = {
        {{"PHONES", "PHONES.DTA"}, "PHONES.DTA is the data file PHONES.DTA"},
        {{"--force", "PHONES", "phones.dta"}, "phones.dta is the data file PHONES.DTA"},
        {{"PHONES", "LINK.OLD"}, "LINK.OLD is the data file PHONES.DTA"},
        {{"--force", "PHONES", "HARD.OLD"}, "HARD.OLD is the data file PHONES.DTA"},
        {{"PHONES", "Phones.Hdr"}, "Phones.Hdr is the header file PHONES.HDR"},
    };
    for (const Case& c : cases) {
        // The preview must refuse such a file with the same words, although it would write
        // nothing.
        for (const bool preview : {false, true}) {
            SCOPED_TRACE(c.args.back() + (preview ? " previewed" : ""));
            std::vector<std::string> args = c.args;
            if (preview) args.insert(args.begin(), "-n");
            EXPECT_EQ(Run(args), 1);
            EXPECT_EQ(err_.str(), "restora: Bad file number: " + c.report + "\n");
            EXPECT_EQ(out_.str(), "");
            EXPECT_EQ(ReadFile("PHONES.DTA"), data);
            EXPECT_EQ(ReadFile("PHONES.HDR"), header);
        }
    }
}

// The system's operations, noting each read and write with the file it was made on.
struct NotingOps : dbfile::FileOps {
    // Maps a descriptor to the file's name without its folder. A number that the system hands out
    // again is overwritten by the next Open, so an entry holds for the file that is open now.
    std::map<int, std::string> names;
    std::vector<std::string> calls;  // "read PHONES.OLD 65536", "write PHONES.DTA"
    // The largest size asked for in one read of any file, whether or not that many bytes came
    // back.
    size_t largestRead = 0;
    dbfile::FileOps& real = dbfile::SystemFileOps();
    int Open(const char* path, int flags, mode_t mode) override {
        const int fd = real.Open(path, flags, mode);
        names[fd] = std::filesystem::path(path).filename().string();
        return fd;
    }
    ssize_t Pread(int fd, void* bytes, size_t size, off_t offset) override {
        // Noted before the call is made, so a read that fails in the system is counted as well.
        calls.push_back("read " + names[fd]);
        largestRead = std::max(largestRead, size);
        return real.Pread(fd, bytes, size, offset);
    }
    ssize_t Pwrite(int fd, const void* bytes, size_t size, off_t offset) override {
        calls.push_back("write " + names[fd]);
        return real.Pwrite(fd, bytes, size, offset);
    }
    int Fsync(int fd) override { return real.Fsync(fd); }
    off_t FileSize(int fd) override { return real.FileSize(fd); }
    int Close(int fd) override { return real.Close(fd); }
    int Unlink(const char* path) override { return real.Unlink(path); }
};

// A log of every other record of three blocks' worth of data file: the log is read a block
// at a time as the restore goes, and each block of the data file is written back in one
// write that carries the records between as they are.
TEST_F(RestoraTest, ReadsTheLogInBlocksAndWritesEachBlockOfRecordsOnce) {
    constexpr int kRecords = 30000;  // 690,000 bytes: blocks of 11,397 records read ahead
    std::string original, changed;
    std::vector<std::pair<int, std::string>> lines;
    // Odd records are changed and logged, even ones are the same in both files. Every block
    // therefore has unchanged records between the restored ones, and writing the records singly
    // would take 15,000 writes.
    for (int n = 1; n <= kRecords; ++n) {
        const std::string record = Rec("N" + std::to_string(n), "Elm", '\r');
        original += record;
        changed += n % 2 == 1 ? Rec("N" + std::to_string(n), "Ash", '\r') : record;
        if (n % 2 == 1) lines.push_back({n, Image(record)});
    }
    WriteFile("PHONES.DTA", changed);
    WriteFile("PHONES.OLD", OldRecordFile(lines));
    NotingOps ops;
    // Called directly and not through Run, which has no way to pass the file operations.
    EXPECT_EQ(undo::RunRestora({"PHONES", "PHONES.OLD"}, out_, err_, false, ops), 0);
    EXPECT_EQ(err_.str(), "");
    EXPECT_TRUE(ReadFile("PHONES.DTA") == original);

    // Blocks of 11,397 records divide the file into 11,397, 11,397 and 7,206 records, hence three
    // writes.
    EXPECT_EQ(std::count(ops.calls.begin(), ops.calls.end(), "write PHONES.DTA"), 3);
    // Holds for the log and the data file alike: no single read asks for more than 256 KiB,
    // however long the file is.
    EXPECT_LE(ops.largestRead, 256u * 1024);
    const auto firstWrite = std::find(ops.calls.begin(), ops.calls.end(), "write PHONES.DTA");
    // Reads of the log that come after the first write show that it was not read to its end
    // beforehand.
    const auto logReadsAfter = std::count(firstWrite, ops.calls.end(), "read PHONES.OLD");
    EXPECT_GT(logReadsAfter, 1) << "the log is read as far as the records need it";
}

// The system's operations, with every read of the old-record file after its first block
// failing as a disk does.
struct FailingLogReads : NotingOps {
    int logReads = 0;
    ssize_t Pread(int fd, void* bytes, size_t size, off_t offset) override {
        // Reads of other files pass through untouched and do not move the counter, because the
        // name is tested first.
        if (names[fd] == "PHONES.OLD" && ++logReads > 1) {
            // A failing pread returns -1 and leaves the reason in errno; the report takes its text
            // in brackets from that.
            errno = EIO;
            return -1;
        }
        return NotingOps::Pread(fd, bytes, size, offset);
    }
};

// The log is read as the restore goes, so a disk that fails half-way stops it there with the
// system's reason; the lines of the block read before stay restored.
TEST_F(RestoraTest, ALogThatCannotBeReadHalfWayStopsWithTheSystemsReason) {
    std::string original, changed;
    std::vector<std::pair<int, std::string>> lines;
    // Every record is changed and logged in order, so the restored ones form an unbroken stretch
    // from the start of the file and can be counted.
    for (int n = 1; n <= 5000; ++n) {  // a log of 5000 lines, three blocks
        original += Rec("N" + std::to_string(n), "Elm", '\r');
        changed += Rec("N" + std::to_string(n), "Ash", '\r');
        lines.push_back({n, Image(Rec("N" + std::to_string(n), "Elm"))});
    }
    WriteFile("PHONES.DTA", changed);
    WriteFile("PHONES.OLD", OldRecordFile(lines));
    FailingLogReads ops;
    EXPECT_EQ(undo::RunRestora({"PHONES", "PHONES.OLD"}, out_, err_, false, ops), 1);
    EXPECT_EQ(err_.str(), "restora: Device I/O Error: reading PHONES.OLD (Input/output error)\n");
    // The records restored are those of the lines read before the failing block.
    const std::string after = ReadFile("PHONES.DTA");
    ASSERT_EQ(after.size(), original.size());
    size_t restored = 0;
    // Counts the records at the start that are back to their original bytes. The bound is tested
    // first, so the comparison does not go past the last record.
    while (restored < 5000 && after.compare(restored * 23, 23, original, restored * 23, 23) == 0)
        ++restored;
    // The log's bytes that the one successful read could deliver, built anew from the same lines.
    const std::string firstBlock = OldRecordFile(lines).substr(0, dbfile::kItemReadBlock);
    size_t wholeLines = 0;
    // Each whole line ends in CR LF, and no image here holds that pair, so counting the pairs
    // counts the lines. The search goes on 2 bytes further each time to step over the pair just
    // found.
    for (size_t at = firstBlock.find("\r\n"); at != std::string::npos;
         at = firstBlock.find("\r\n", at + 2)) {
        ++wholeLines;
    }
    // The last whole line of the block fails too when its end is the block's end.
    EXPECT_GE(restored, wholeLines - 1);
    EXPECT_LE(restored, wholeLines);
    // Everything after the restored stretch must still be as the run left it, which rules out a
    // record that was half written or one restored out of turn.
    EXPECT_TRUE(after.substr(restored * 23) == changed.substr(restored * 23));
}

TEST_F(RestoraTest, MoreThan32767RecordsIsOverflowBeforeAnythingIsWritten) {
    // One byte of field and the last byte make a record of 2, the shortest way to a file with very
    // many records.
    WriteFile("PHONES.HDR", "A,1\r\n");  // record length 2
    // 65,536 bytes are 32,768 records, one more than the limit. The single log line is a good one
    // for record 1, so it is the size of the data file that stops the run.
    const std::string data(2 * 32768, 'x');
    WriteFile("PHONES.DTA", data);
    WriteFile("PHONES.OLD", OldRecordFile({{1, "y"}}));
    EXPECT_EQ(Run({"PHONES", "PHONES.OLD"}), 1);
    EXPECT_EQ(err_.str().rfind("restora: Overflow: ", 0), 0u) << err_.str();
    EXPECT_EQ(ReadFile("PHONES.DTA"), data);
    // Copied because the next Run empties err_; the preview must give the very same report.
    const std::string restoreReport = err_.str();
    EXPECT_EQ(Run({"--dry-run", "PHONES", "PHONES.OLD"}), 1);
    EXPECT_EQ(err_.str(), restoreReport);
    EXPECT_EQ(out_.str(), "");
}

using testfiles::QuitCase;

// Adds the ways to quit to the same fixture, so every TEST_P below runs once for each of them.
class RestoraQuitTest : public RestoraTest, public ::testing::WithParamInterface<QuitCase> {
  protected:
    // Has to be called before Run, since the quit is set up on the backend that the run will poll.
    // A signal of 0 marks the F10 case. The two backend calls take the number of polls in
    // different places.
    void QuitAt(int polls) {
        if (GetParam().signal == 0) {
            backend_->PressFunction(console::FunctionKey::kF10, polls);
        } else {
            backend_->Signal(polls, GetParam().signal);
        }
    }
};

TEST_P(RestoraQuitTest, BetweenRecordsKeepsTheRecordsWrittenSoFarAndSaysHowMany) {
    std::vector<std::pair<int, std::string>> lines;
    std::string data;
    for (int n = 1; n <= 200; ++n) {
        data += Rec("Ann", "Elm");
        // Each image holds its own record number as the city, so a record can be matched with the
        // one line that should have restored it.
        lines.push_back({n, Image(Rec("Bob", std::to_string(n)))});
    }
    WriteFile("PHONES.DTA", data);
    WriteFile("PHONES.OLD", OldRecordFile(lines));
    // Late enough for some records to be done and early enough for others to be left out of the
    // 200; the checks below do not depend on the exact number.
    QuitAt(50);
    EXPECT_EQ(Run({"PHONES", "PHONES.OLD"}), GetParam().status);
    // Some records, but not all, were restored; every one of them is whole, and they are the
    // first ones.
    const std::string after = ReadFile("PHONES.DTA");
    ASSERT_EQ(after.size(), data.size());
    int restoredCount = 0;
    // Stops at the first record that does not hold its own image. For record 1, at index 0, that
    // is Bob of "1".
    while (restoredCount < 200 &&
           after.substr(restoredCount * 23, 23) == Rec("Bob", std::to_string(restoredCount + 1))) {
        ++restoredCount;
    }
    // More than one, because the report expected below has the plural "records".
    EXPECT_GT(restoredCount, 1);
    EXPECT_LT(restoredCount, 200);
    // The rest must be byte for byte as before, so no record was cut in two and none further on
    // was written early.
    EXPECT_EQ(after.substr(restoredCount * 23), data.substr(restoredCount * 23));
    // The number in the report has to agree with the records counted in the file itself, not just
    // with the lines that were read.
    EXPECT_EQ(err_.str(), "restora: interrupted after writing back " +
                              std::to_string(restoredCount) +
                              " old records; the database is only partly restored\n");
    EXPECT_EQ(out_.str(), "");
}

TEST_P(RestoraQuitTest, BeforeTheFirstRecordSaysTheDatabaseIsUnchanged) {
    const std::string data = Rec("Ann", "Elm");
    WriteFile("PHONES.DTA", data);
    WriteFile("PHONES.OLD", OldRecordFile({{1, Image(Rec("Bob", "Oak"))}}));
    // The quit is due from the first poll, so it is seen before the single record is written back.
    QuitAt(0);
    EXPECT_EQ(Run({"PHONES", "PHONES.OLD"}), GetParam().status);
    EXPECT_EQ(ReadFile("PHONES.DTA"), data);
    EXPECT_EQ(err_.str(),
              "restora: interrupted before any old record was written back; the database is "
              "unchanged\n");
}

// The system's operations, with a quit signal arriving while the data file is synced at the
// end, or while the old-record file is closed after its last line read: after the last
// polling point.
struct LateSignalOps : NotingOps {
    // Must be set to the fixture's backend before the run, as Fsync and Close use it without a
    // test for null.
    console::HeadlessBackend* backend = nullptr;
    bool atSync = true;  // else at the old-record file's closing
    int Fsync(int fd) override {
        // The signal is raised before the real sync, which is then still carried out. Syncs of
        // other files, such as a redo log, do not raise it.
        if (atSync && names[fd] == "PHONES.DTA") backend->Signal(0, SIGTERM);
        return NotingOps::Fsync(fd);
    }
    int Close(int fd) override {
        // Depends on names, which the Open of NotingOps fills with the bare file name.
        if (!atSync && names[fd] == "PHONES.OLD") backend->Signal(0, SIGHUP);
        return NotingOps::Close(fd);
    }
};

TEST_F(RestoraTest, AQuitSignalDuringTheFinalSyncStillEndsWithItsStatus) {
    const std::string a = Rec("Ann", "Elm"), b = Rec("Bob", "Oak");
    WriteFile("PHONES.DTA", a + a);
    WriteFile("PHONES.OLD", OldRecordFile({{1, Image(b)}, {2, Image(b)}}));
    LateSignalOps ops;
    ops.backend = backend_;
    // 128 + 15 gives 143. The restore is complete by then, yet the status must still tell the
    // caller that a signal came.
    EXPECT_EQ(undo::RunRestora({"PHONES", "PHONES.OLD"}, out_, err_, false, ops), 128 + SIGTERM);
    EXPECT_EQ(err_.str(),
              "restora: a quit signal came once the restore was done (2 old records written "
              "back); the database is restored\n");
    EXPECT_EQ(ReadFile("PHONES.DTA"), b + b);
}

TEST_F(RestoraTest, AQuitSignalAfterThePreviewsLastLineStillEndsWithItsStatus) {
    const std::string a = Rec("Ann", "Elm"), b = Rec("Bob", "Oak");
    WriteFile("PHONES.DTA", a + a);
    WriteFile("PHONES.OLD", OldRecordFile({{1, Image(b)}, {2, Image(b)}}));
    LateSignalOps ops;
    ops.backend = backend_;
    // A preview writes nothing to the data file, so the closing of the log is the late moment to
    // use here.
    ops.atSync = false;
    // The preview's output is whole: its summary says what was done.
    EXPECT_EQ(undo::RunRestora({"-n", "PHONES", "PHONES.OLD"}, out_, err_, false, ops),
              128 + SIGHUP);
    EXPECT_NE(out_.str().find("would restore 2 records, 0 already as in the log\n"),
              std::string::npos)
        << out_.str();
    // Unlike the restore, the preview adds no message about the signal; the status, 129 for
    // SIGHUP, is the one sign of it.
    EXPECT_EQ(err_.str(), "");
    EXPECT_EQ(ReadFile("PHONES.DTA"), a + a);
}

// With a redo log a record past the data file's end is left as it is: a quit signal at the
// final sync counts the records written back, not the lines read, never calls the database
// restored, and the failure's status outranks the quit's.
TEST_F(RestoraTest, ALateQuitSignalCountsTheRecordsWrittenBackNotTheLinesRead) {
    const std::string a = Rec("Ann", "Elm"), b = Rec("Bob", "Oak");
    WriteFile("PHONES.DTA", a + a);
    // The data file has two records, so record 5 lies past its end. Two lines are read but one is
    // written back, which keeps the two counts apart.
    WriteFile("PHONES.OLD", OldRecordFile({{1, Image(b)}, {5, Image(b)}}));
    LateSignalOps ops;
    ops.backend = backend_;
    // The status is 1 and not 143: the record that was not written back takes precedence over the
    // signal.
    EXPECT_EQ(
        undo::RunRestora({"--old", "REDO.OLD", "PHONES", "PHONES.OLD"}, out_, err_, false, ops), 1);
    EXPECT_EQ(err_.str(),
              "restora: 1 record was not written back, as REDO.OLD could not give it back (the "
              "first: record 5); the database is only partly restored\n"
              "restora: a quit signal came once the run was done (1 old record written back); it "
              "cut nothing short\n");
    EXPECT_EQ(ReadFile("PHONES.DTA"), b + a);
}

// A write back that fails says how many of the old records read reached the data file.
TEST_F(RestoraTest, AFailedWriteBackSaysHowManyOldRecordsReachedTheDataFile) {
    const std::string a = Rec("Ann", "Elm"), b = Rec("Bob", "Oak");
    WriteFile("PHONES.DTA", a + a);
    WriteFile("PHONES.OLD", OldRecordFile({{1, Image(b)}, {2, Image(b)}}));
    testsupport::FaultFileOps ops;
    // The first write fails with the error for a full disk. No write has succeeded before it, so
    // nothing has reached the data file.
    ops.FailNth(testsupport::FaultKind::kWrite, 1, ENOSPC);
    EXPECT_EQ(undo::RunRestora({"PHONES", "PHONES.OLD"}, out_, err_, false, ops), 1);
    // Both lines were read before the write was tried, since the records of a block are gathered
    // and written together. That is why 2 are read and none is written.
    EXPECT_EQ(err_.str(),
              "restora: Disk full: writing PHONES.DTA; 2 old records read, none written back\n");
    EXPECT_EQ(ReadFile("PHONES.DTA"), a + a);
}

// Runs each TEST_P four times, for F10 and three signals, with statuses 0, 130, 143 and 129. The
// name function makes the ending of each test's name, such as Sigint, which can then be picked
// with a filter.
INSTANTIATE_TEST_SUITE_P(Cases, RestoraQuitTest, testfiles::QuitCases(), testfiles::QuitCaseName);

TEST_F(RestoraTest, DryRunListsWhatWouldChangeAndWritesNothing) {
    // Replaces the fixture's header: three fields of 25 bytes in all, so a record is 26 bytes long
    // and kLengths no longer fits. Hence the local lengths and rec.
    WriteFile("PHONES.HDR", "NAME,10\r\nCITY,12\r\nNOTE,3\r\n");
    const std::vector<int> lengths = {10, 12, 3};
    const auto rec = [&](const std::string& name, const std::string& city,
                         const std::string& note) {
        return testfiles::Record(lengths, {name, city, note}, '\r');
    };
    // Since the run: record 1 changed in two fields, record 2 already undone by hand,
    // record 3 changed in one field; the file also lists record 1 twice and record 5, past
    // the end.
    const std::string data = rec("Ann", "Ashdown", "x") + rec("Bob", "Oak", "") +
                             rec("Cy", "Cedar", "") + rec("Di", "Elm\x01", "");
    WriteFile("PHONES.DTA", data);
    const std::string log = OldRecordFile({{1, Image(rec("Ann", "Elmcrest", ""))},
                                           {2, Image(rec("Bob", "Oak", ""))},
                                           {3, Image(rec("Cy", "Pine", ""))},
                                           {1, Image(rec("Ann", "Elmcrest", ""))},
                                           {4, Image(rec("Di", "", ""))},
                                           {5, Image(rec("Ed", "", ""))}});
    WriteFile("PHONES.OLD", log);
    EXPECT_EQ(Run({"--dry-run", "PHONES", "PHONES.OLD"}), 0) << err_.str();
    EXPECT_EQ(err_.str(), "");
    // Six lines are read and four are listed. Record 2 already matches, and the second line for
    // record 1 matches what the first would leave, which makes the 2 "already as in the log".
    // Fields that stay the same are left out. The byte 1 is shown as a smiling face, and record 5,
    // past the end, reads as NULs, each shown as one visible sign.
    EXPECT_EQ(out_.str(),
              "record 1, CITY: \"Ashdown     \" -> \"Elmcrest    \", NOTE: \"x  \" -> \"   \"\n"
              "record 3, CITY: \"Cedar       \" -> \"Pine        \"\n"
              "record 4, CITY: \"Elm\u263a        \" -> \"            \"\n"
              "record 5, NAME: \"\u2400\u2400\u2400\u2400\u2400\u2400\u2400\u2400\u2400\u2400\" -> "
              "\"Ed        \", CITY: \"\u2400\u2400\u2400\u2400\u2400\u2400\u2400\u2400\u2400\u2400"
              "\u2400\u2400\" -> \"            \", NOTE: \"\u2400\u2400\u2400\" -> \"   \"\n"
              "would restore 6 records, 2 already as in the log\n");
    EXPECT_EQ(ReadFile("PHONES.DTA"), data);
    EXPECT_EQ(ReadFile("PHONES.OLD"), log);

    // Without a data file nothing is created; every record reads as the restore would find
    // it in the file it creates.
    std::filesystem::remove("PHONES.DTA");
    WriteFile("PHONES.OLD", OldRecordFile({{1, Image(rec("Ann", "Elm", "abc"))}}));
    EXPECT_EQ(Run({"--dry-run", "PHONES", "PHONES.OLD"}), 0) << err_.str();
    // Picks out the last line: the search starts 2 before the end to skip the final line feed, so
    // it finds the one that ends the line before.
    EXPECT_EQ(out_.str().substr(out_.str().rfind('\n', out_.str().size() - 2) + 1),
              "would restore 1 record, 0 already as in the log\n");
    EXPECT_EQ(out_.str().rfind("record 1, NAME: \"\u2400", 0), 0u) << out_.str();
    EXPECT_FALSE(std::filesystem::exists("PHONES.DTA"));
}

// --json with --dry-run: the same changes as objects a program parses, a field each, in the
// form swapwright --json writes, then the summary; --json alone is refused.
TEST_F(RestoraTest, DryRunAsJsonParsedTellsEachFieldThatWouldChange) {
    WriteFile("PHONES.HDR", "NAME,10\r\nCITY,12\r\nNOTE,3\r\n");
    const std::vector<int> lengths = {10, 12, 3};
    const auto rec = [&](const std::string& name, const std::string& city,
                         const std::string& note) {
        return testfiles::Record(lengths, {name, city, note}, '\r');
    };
    const std::string data = rec("Ann", "Ashdown", "x") + rec("Bob", "Oak\\", "");
    WriteFile("PHONES.DTA", data);
    // Record 1 changes in two fields, which gives two objects. Record 2 comes twice: the first
    // line matches the data file, the second changes the city.
    const std::string log = OldRecordFile({{1, Image(rec("Ann", "Elmcrest", ""))},
                                           {2, Image(rec("Bob", "Oak\\", ""))},
                                           {2, Image(rec("Bob", "Elm\x01", ""))}});
    WriteFile("PHONES.OLD", log);
    EXPECT_EQ(Run({"--dry-run", "--json", "PHONES", "PHONES.OLD"}), 0) << err_.str();
    EXPECT_EQ(err_.str(), "");
    std::vector<nlohmann::json> objects;
    std::istringstream lines(out_.str());
    // Each line must be a whole JSON value by itself; a line that is not makes parse throw, and
    // the test fails.
    for (std::string line; std::getline(lines, line);)
        objects.push_back(nlohmann::json::parse(line));
    // Three lines are to be restored, one of them already matching, so the summary says 3 and 1.
    // Values keep their padding, and parsing undoes the escapes: the backslash after Oak is a
    // single character again. The control byte arrives as the same sign that the text preview
    // shows.
    const std::vector<nlohmann::json> expected = {
        {{"type", "change"},
         {"record", 1},
         {"field", "CITY"},
         {"old", "Ashdown     "},
         {"new", "Elmcrest    "}},
        {{"type", "change"}, {"record", 1}, {"field", "NOTE"}, {"old", "x  "}, {"new", "   "}},
        {{"type", "change"},
         {"record", 2},
         {"field", "CITY"},
         {"old", "Oak\\        "},
         {"new", "Elm\u263a        "}},
        {{"type", "summary"}, {"recordsToRestore", 3}, {"alreadyRestored", 1}, {"dryRun", true}},
    };
    EXPECT_EQ(objects, expected) << out_.str();
    EXPECT_EQ(ReadFile("PHONES.DTA"), data);

    // Without --dry-run the option is a usage error with status 2, and the data file must not be
    // restored on the way.
    EXPECT_EQ(Run({"--json", "PHONES", "PHONES.OLD"}), 2);
    EXPECT_EQ(err_.str().rfind("restora: --json goes with --dry-run\n", 0), 0u) << err_.str();
    EXPECT_EQ(ReadFile("PHONES.DTA"), data);
}

// The lines are swapwright's preview lines: a '"' or '\' inside a value is escaped, so that
// a value's ends are never in doubt.
TEST_F(RestoraTest, DryRunEscapesQuotesAndBackslashesAsSwapwrightsPreviewDoes) {
    // The city is 8 characters, C:\"Oak" with both quotes, and is padded to 12. In the output the
    // backslash and each quote get a backslash before them, while the four blanks stay as they
    // are.
    WriteFile("PHONES.DTA", Rec("Ann", "C:\\\"Oak\"") + Rec("Bob", "Oak"));
    WriteFile("PHONES.OLD",
              OldRecordFile({{1, Image(Rec("Ann", "Elm"))}, {2, Image(Rec("Bob", "Elm\\"))}}));
    EXPECT_EQ(Run({"--dry-run", "PHONES", "PHONES.OLD"}), 0) << err_.str();
    EXPECT_EQ(out_.str(),
              "record 1, CITY: \"C:\\\\\\\"Oak\\\"    \" -> \"Elm         \"\n"
              "record 2, CITY: \"Oak         \" -> \"Elm\\\\        \"\n"
              "would restore 2 records, 0 already as in the log\n");
}

// A record the file lists again and again is previewed each time against what the line
// before left, so that the last line shows what the restore leaves.
TEST_F(RestoraTest, DryRunOfARecordListedThreeTimesComparesEachLineWithTheOneBefore) {
    // No line repeats the value before it, so all three are listed and none counts as already
    // there. Comparing each with the data file instead would show Ashdown as the old value three
    // times.
    WriteFile("PHONES.DTA", Rec("Ann", "Ashdown"));
    WriteFile("PHONES.OLD", OldRecordFile({{1, Image(Rec("Ann", "Elm"))},
                                           {1, Image(Rec("Ann", "Oak"))},
                                           {1, Image(Rec("Ann", "Pine"))}}));
    EXPECT_EQ(Run({"--dry-run", "PHONES", "PHONES.OLD"}), 0) << err_.str();
    EXPECT_EQ(out_.str(),
              "record 1, CITY: \"Ashdown     \" -> \"Elm         \"\n"
              "record 1, CITY: \"Elm         \" -> \"Oak         \"\n"
              "record 1, CITY: \"Oak         \" -> \"Pine        \"\n"
              "would restore 3 records, 0 already as in the log\n");
    // The restore itself leaves the value that the last preview line gave as new.
    EXPECT_EQ(Run({"PHONES", "PHONES.OLD"}), 0) << err_.str();
    EXPECT_EQ(ReadFile("PHONES.DTA"), Rec("Ann", "Pine"));
}

TEST_F(RestoraTest, DryRunFailsAsTheRestoreFailsWithoutWriting) {
    const std::string a = Rec("Ann", "Elm"), b = Rec("Bob", "Oak");
    std::string firstLine = OldRecordFile({{1, Image(Rec("Cy", "Pine"))}});
    firstLine.pop_back();  // without the end marker
    struct Case {
        const char* what;
        std::vector<std::string> names;
        std::string log;  // "-" for no old-record file
    };
    // A table of names and logs without expected texts: the preview is measured against the
    // restore itself, so this test holds whatever the messages say.
    const Case cases[] = {
        {"an empty database name", {"", "PHONES.OLD"}, "-"},
        {"no header file", {"NOSUCH", "PHONES.OLD"}, "-"},
        {"no second word", {"PHONES"}, "-"},
        {"no old-record file", {"PHONES", "PHONES.OLD"}, "-"},
        {"record number 0", {"PHONES", "PHONES.OLD"}, firstLine + "0,\"" + Image(b) + "\"\r\n"},
        {"a negative record number",
         {"PHONES", "PHONES.OLD"},
         firstLine + "-2,\"" + Image(b) + "\"\r\n"},
        {"a number without an image", {"PHONES", "PHONES.OLD"}, firstLine + "2\r\n"},
        {"a last line cut short", {"PHONES", "PHONES.OLD"}, firstLine + "2,\"Bob   "},
        {"a record too far", {"PHONES", "PHONES.OLD"}, "400000,\"" + Image(b) + "\"\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove("PHONES.OLD");
        // Written again each time, since the restore at the end of a case may have put record 1
        // back before it failed.
        WriteFile("PHONES.DTA", a + b);
        if (c.log != "-") WriteFile("PHONES.OLD", c.log);
        std::vector<std::string> preview = {"--dry-run"};
        preview.insert(preview.end(), c.names.begin(), c.names.end());
        // The preview goes first, while the data file is still unrestored. Its results are copied
        // at once, because the restore's Run empties both streams.
        const int previewStatus = Run(preview);
        const std::string previewReport = err_.str();
        const std::string previewLines = out_.str();
        EXPECT_EQ(ReadFile("PHONES.DTA"), a + b);
        // A preview that fails may have listed changes, but it must not end with a summary as if
        // it had read everything.
        EXPECT_EQ(previewLines.find("would restore"), std::string::npos);

        const int status = Run(c.names);
        EXPECT_EQ(previewStatus, status);
        EXPECT_EQ(previewReport, err_.str());
        // Two empty reports would be equal as well, so at least one message is required.
        EXPECT_NE(previewReport, "");
    }
}

// The restore refuses a link to nowhere under the data file's name instead of creating the
// file it points to; the preview must not take the name for a missing data file.
TEST_F(RestoraTest, DryRunOfADataFileNameTakenByALinkToNowhereFailsAsTheRestore) {
    std::filesystem::create_symlink("NOWHERE.DTA", "PHONES.DTA");
    WriteFile("PHONES.OLD", OldRecordFile({{1, Image(Rec("Ann", "Elm"))}}));
    const int previewStatus = Run({"--dry-run", "PHONES", "PHONES.OLD"});
    const std::string previewReport = err_.str();
    EXPECT_EQ(out_.str(), "");
    EXPECT_EQ(Run({"PHONES", "PHONES.OLD"}), 1);
    // The reason in brackets is the system's text for EEXIST: the name is taken, even though the
    // file it points to does not exist.
    EXPECT_EQ(err_.str(), "restora: Too many files: opening PHONES.DTA (File exists)\n");
    EXPECT_EQ(previewStatus, 1);
    EXPECT_EQ(previewReport, err_.str());
    // is_symlink looks at the link itself, while exists follows it. Together the two checks show
    // that the link was neither replaced nor followed to create its target.
    EXPECT_TRUE(std::filesystem::is_symlink("PHONES.DTA"));
    EXPECT_FALSE(std::filesystem::exists("NOWHERE.DTA"));
}

TEST(CommandTail, ArgumentsAreTheWordsUpToTen) {
    const char* argv[] = {"restora", "PHONES", "", "a b", "4", "5", "6", "7", "8", "9", "10", "11"};
    // The program's own name is dropped, so 12 entries give 11 words. An empty word keeps its
    // place, and "a b" stays one word although it holds a blank.
    const std::vector<std::string> tail = undo::ReadCommandTail(12, argv);
    ASSERT_EQ(tail.size(), 11u);
    EXPECT_EQ(tail[1], "");
    EXPECT_EQ(tail[2], "a b");
    const std::vector<std::string> words = undo::SplitCommandTail(tail);
    // The limit of ten applies here and not in ReadCommandTail: of the eleven words the last,
    // "11", is cut off, and the tenth is "10".
    ASSERT_EQ(words.size(), 10u);
    EXPECT_EQ(words.back(), "10");
    // With a count of 1 there is just the program's name, so the result is empty, whatever else
    // argv holds.
    EXPECT_TRUE(undo::ReadCommandTail(1, argv).empty());
}

}  // namespace
