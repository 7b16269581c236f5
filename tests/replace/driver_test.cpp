// Whole runs of the program: the screens in order, the files it reads and writes, the
// database prompt, the failure reports and the quit key on every kind of screen.

#include <gtest/gtest.h>

#include <csignal>
#include <sstream>
#include <string>
#include <vector>

#include "console/keys.h"
#include "console/terminal.h"
#include "run_fixture.h"

namespace replace_test {
namespace {

using console::key::kEnter;
using console::key::kTab;

// One search entry of four comma-separated fields: field name, a flag, the text to find and its
// replacement. With the flag C, "elmcrest" also finds "Elmcrest" and "ELMCREST", so records 1 and
// 4 of the fixture's data change. The \x1a after the last line marks the end of the text, as it
// does in the files the program writes.
const std::string kSearchText = "street,C,elmcrest,Ashdown\r\n\x1a";
const std::string kCompleted = "<< JOB IS COMPLETED. PRESS F10 TO RETURN TO SYSTEM >>";

using DriverTest = RunFixture;

TEST_F(DriverTest, RunWithSearchTextFileChangesTheRecordsAndLogsTheirOldImages) {
    WriteFile("SEARCH.TXT", kSearchText);
    console::Screen done;
    Script script = RunFixture::WithFileNames("PHONES", "SEARCH.TXT", "SAVE.TXT", "PHONES.OLD");
    // The screen is captured before F10 because quitting blanks it; afterwards finalScreen could
    // no longer show the counts.
    script.When(22, "JOB IS COMPLETED").Capture(done).F10();
    const replace::RunOutcome outcome = Run(std::move(script));

    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_EQ(outcome.report, "");
    // Records keep their 23 bytes. "Ashdown" is one letter shorter than "Elmcrest", so the
    // 12-column street field gains a trailing blank: "12 Elmcrest " becomes "12 Ashdown  ", and
    // the closing # stays where it was.
    EXPECT_EQ(ReadFile("PHONES.DTA"),
              "Smith     12 Ashdown  #" + kRecord2 + kRecord3 + "Brown     Ashdown Rd  #");
    // Each line holds the record number, counted from 1, and the 22 characters before the #, as
    // they were before the change. Records 2 and 3 did not match and have no line.
    EXPECT_EQ(ReadFile("PHONES.OLD"),
              "1,\"Smith     12 Elmcrest \"\r\n4,\"Brown     ELMCREST Rd \"\r\n\x1a");
    EXPECT_FALSE(Exists("SAVE.TXT"));  // a search text file was given

    EXPECT_EQ(Row(done, 22), std::string(12, ' ') + kCompleted);
    // The twelve leading blanks put the 53-character message in columns 13 to 65, and the colours
    // are checked over just that span.
    EXPECT_TRUE(HasColours(done, 22, 13, 12 + static_cast<int>(kCompleted.size()), 26, 0));
    EXPECT_EQ(Row(done, 23), "");
    // Both values sit in one block of columns: the count ends in column 57 (20 + 16 + 20 + 1), and
    // the database name starts in column 52 (20 + 14 + 17 + 1). substr throws if the row has fewer
    // than 20 characters, which also fails the test.
    EXPECT_EQ(Row(done, 12).substr(20), "Records changed:" + std::string(20, ' ') + "2");
    EXPECT_EQ(Row(done, 14).substr(20), "Database name:" + std::string(17, ' ') + "PHONES");
    EXPECT_TRUE(IsBlankNormalScreen(finalScreen));
}

// The screens read at most one hundred entries of a search text file: what follows the
// hundredth, an empty line here, is never read.
TEST_F(DriverTest, ASearchTextFileOfOneHundredEntriesThenAnEmptyLine) {
    std::string search;
    // These 99 entries find nothing, so a change in the data can come only from the hundredth.
    for (int i = 0; i < 99; ++i) search += "NAME,,nobody,x\r\n";
    WriteFile("SEARCH.TXT", search + "NAME,,Smith,Hundredth\r\n\r\n\x1a");
    Script script = RunFixture::WithFileNames("PHONES", "SEARCH.TXT", "", "");
    script.When(22, "JOB IS COMPLETED").F10();
    const replace::RunOutcome outcome = Run(std::move(script));
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_EQ(outcome.report, "");
    // "Hundredth" and one blank fill the 10-column name field exactly. Had reading stopped one
    // entry early, Smith would still be there. substr(23) skips the first record and demands that
    // the rest is unchanged.
    EXPECT_EQ(ReadFile("PHONES.DTA"), "Hundredth 12 Elmcrest #" + kPhonesData.substr(23));
}

// Covers the two ways of filling the flag field. A blank typed over it is saved as " ", and "Oak
// St" keeps its case; a field passed with Tab is saved as "C", and "brown" is saved as "BROWN".
// Field names are saved in capitals either way, while replacements keep the case they were typed
// in.
TEST_F(DriverTest, RunThroughThePairsFormWritesTheSaveFile) {
    console::Screen done;
    Script script = RunFixture::WithFileNames("PHONES", "", "SAVE.TXT", "");
    script.When(3, "Enter Search/Replace Pairs").Type("street").Key(kTab).Type(" ").Key(kTab);
    script.Type("Oak St").Key(kTab).Type("Elm Avenue").Key(kTab);
    // The second Tab in a row leaves the flag field untouched, so this pair runs with C.
    script.Type("name").Key(kTab).Key(kTab).Type("brown").Key(kTab).Type("Braun");
    script.When(8, "Braun").F9();
    script.When(22, "JOB IS COMPLETED").Capture(done).F10();
    const replace::RunOutcome outcome = Run(std::move(script));

    EXPECT_EQ(outcome.exitStatus, 0);
    // "4 Elm Avenue" is exactly 12 characters, so the longer replacement fills the street field up
    // to the # without moving it.
    EXPECT_EQ(ReadFile("PHONES.DTA"),
              kRecord1 + "Jones     4 Elm Avenue#" + kRecord3 + "Braun     ELMCREST Rd #");
    EXPECT_EQ(ReadFile("SAVE.TXT"),
              "\"STREET\",\" \",\"Oak St\",\"Elm Avenue\"\r\n"
              "\"NAME\",\"C\",\"BROWN\",\"Braun\"\r\n\x1a");
    EXPECT_EQ(Row(done, 16).substr(20), "Number of searches:" + std::string(17, ' ') + "2");
}

// Each failed name leads to another prompt that quotes the name just tried, and the run goes on
// with the name that finally works. The completion screen must therefore show PHONES, not the
// NOSUCH still standing in the form.
TEST_F(DriverTest, DatabasePromptRepeatsUntilTheHeaderIsFound) {
    WriteFile("SEARCH.TXT", kSearchText);
    console::Screen first, second, done;
    Script script = RunFixture::WithFileNames("NOSUCH", "SEARCH.TXT", "", "");
    script.When(25, "'NOSUCH' not found").Capture(first).Type("WRONG").Key(kEnter);
    script.When(25, "'WRONG' not found").Capture(second).Type("PHONES");
    script.When(25, "name: PHONES").Key(kEnter);
    script.When(22, "JOB IS COMPLETED").Capture(done).F10();
    const replace::RunOutcome outcome = Run(std::move(script));

    const std::string prompt = "Database 'NOSUCH' not found. Enter database name:";
    EXPECT_EQ(Row(first, 25), prompt);
    // The prompt has 49 characters. Its colours reach one column further, over the blank that
    // follows it, and the cursor waits in the column after that, 51.
    EXPECT_TRUE(HasColours(first, 25, 1, static_cast<int>(prompt.size()) + 1, 12, 0));
    EXPECT_EQ(first.cursor.row, 25);
    EXPECT_EQ(first.cursor.column, static_cast<int>(prompt.size()) + 2);
    // This prompt is one character shorter than the first, and "WRONG" had been typed behind that
    // one. Comparing the whole row shows that nothing of either is left over.
    EXPECT_EQ(Row(second, 25), "Database 'WRONG' not found. Enter database name:");
    EXPECT_EQ(Row(second, 5), "    Name of PC-FILE database: NOSUCH");  // the form stays
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_EQ(Row(done, 14).substr(20), "Database name:" + std::string(17, ' ') + "PHONES");
    EXPECT_EQ(ReadFile("PHONES.DTA"),
              "Smith     12 Ashdown  #" + kRecord2 + kRecord3 + "Brown     Ashdown Rd  #");
}

// F9 leaves the last field's cursor standing, PgDn hides it; the prompt shows it either way.
TEST_F(DriverTest, DatabasePromptShowsTheCursorHoweverTheFormWasFinished) {
    for (const bool byPgDn : {false, true}) {
        // Both passes share one test body, so the trace tells which key a failure belongs to.
        SCOPED_TRACE(byPgDn ? "PgDn" : "F9");
        console::Screen prompt;
        Script script = ToFileNamesForm();
        script.Type("NOSUCH");
        if (byPgDn) {
            script.Key(console::key::kPgDn);
        } else {
            script.F9();
        }
        // F10 alone does not end the line being entered at the prompt; Enter is needed before the
        // quit takes effect and the run can finish.
        script.When(25, "not found").Capture(prompt).F10().Key(kEnter);
        Run(std::move(script));
        EXPECT_TRUE(scriptFinished);
        // Column 51 follows from the 49-character prompt and one blank, and true is the visible
        // cursor. The extra parentheses are needed because the macro would otherwise split its
        // arguments at the commas inside the braces.
        EXPECT_EQ(prompt.cursor, (console::Cursor{25, 51, true, 13, 15}));
    }
}

// Enter on an empty line does not repeat the prompt as a wrong name does: it ends the run with
// status 1.
TEST_F(DriverTest, EmptyNameAtThePromptEndsWithTheReportAboveABlankLastRow) {
    Script script = RunFixture::WithFileNames("NOSUCH", "", "", "");
    script.When(25, "'NOSUCH' not found").Key(kEnter);
    const replace::RunOutcome outcome = Run(std::move(script));

    EXPECT_EQ(outcome.exitStatus, 1);
    // rfind with position 0 can match only at the start, so this tests for a prefix and leaves the
    // rest of the report open.
    EXPECT_EQ(outcome.report.rfind("Bad file number: ", 0), 0u) << outcome.report;
    EXPECT_EQ(Row(finalScreen, 24), outcome.report);
    EXPECT_TRUE(HasColours(finalScreen, 24, 1, static_cast<int>(outcome.report.size()), 12, 0));
    EXPECT_EQ(Row(finalScreen, 25), "");
    // Rows 1 to 24 scrolled up by one: the form's heading and prompt line moved up a row.
    EXPECT_EQ(Row(finalScreen, 2), "File Names");
    // The key line is still on the screen, one row above the report, so the failure scrolls the
    // form instead of clearing it.
    EXPECT_EQ(Row(finalScreen, 23).substr(0, 9), " F1: Help");
    EXPECT_EQ(ReadFile("PHONES.DTA"), kPhonesData);
}

// SEARCH.TXT is named in the form but never written here. The run must fail before it touches the
// database, and must not leave a PHONES.OLD behind.
TEST_F(DriverTest, MissingSearchTextFileEndsWithFileNotFoundAndAnUntouchedDatabase) {
    Script script = RunFixture::WithFileNames("PHONES", "SEARCH.TXT", "", "PHONES.OLD");
    const replace::RunOutcome outcome = Run(std::move(script));

    EXPECT_EQ(outcome.exitStatus, 1);
    EXPECT_EQ(outcome.report.rfind("File not found: ", 0), 0u) << outcome.report;
    EXPECT_NE(outcome.report.find("SEARCH.TXT"), std::string::npos) << outcome.report;
    EXPECT_EQ(Row(finalScreen, 24), outcome.report);
    EXPECT_EQ(Row(finalScreen, 25), "");
    EXPECT_EQ(ReadFile("PHONES.DTA"), kPhonesData);
    EXPECT_FALSE(Exists("PHONES.OLD"));
}

// The second record matches the search but must stay as it is, because its image is logged between
// double quotes. The first record shows that one such record does not stop the others from being
// changed.
TEST_F(DriverTest, RecordsThatCannotBeUndoneAreCountedOnTheCompletionScreen) {
    // A double quote in the image could not be read back from the old-record file.
    const std::string quoted = "Gray \"Al\" 9 Elmcrest  #";
    WriteFile("PHONES.DTA", kRecord1 + quoted);
    WriteFile("SEARCH.TXT", kSearchText);
    console::Screen done;
    Script script = RunFixture::WithFileNames("PHONES", "SEARCH.TXT", "", "PHONES.OLD");
    script.When(22, "JOB IS COMPLETED").Capture(done).F10();
    Run(std::move(script));

    const std::string notice = "Records left unchanged (no undo possible): 1";
    EXPECT_EQ(Row(done, 23), std::string(12, ' ') + notice);
    // The notice has 44 characters after twelve blanks, so it covers columns 13 to 56. The row is
    // empty when no record was left out, as the first test checks.
    EXPECT_TRUE(HasColours(done, 23, 13, 12 + static_cast<int>(notice.size()), 12, 0));
    EXPECT_EQ(ReadFile("PHONES.DTA"), "Smith     12 Ashdown  #" + quoted);
}

// Compares the text and the colours of the screen before and after the keys; the cursor is not
// compared.
TEST_F(DriverTest, FunctionKeysOtherThanQuitLeaveTheCompletionScreenAlone) {
    WriteFile("SEARCH.TXT", kSearchText);
    console::Screen before, after;
    Script script = RunFixture::WithFileNames("PHONES", "SEARCH.TXT", "", "");
    script.When(22, "JOB IS COMPLETED").Capture(before).F1().F9().Type("xy").Key(kEnter);
    script.When(22, "JOB IS COMPLETED").Capture(after).F10();
    Run(std::move(script));
    EXPECT_EQ(DumpText(before), DumpText(after));
    EXPECT_EQ(DumpColours(before), DumpColours(after));
}

// One screen on which to quit. The script is held by value and stops short of the quit itself, so
// the same case serves both the F10 test and the signal test.
struct QuitCase {
    const char* name;
    Script script;  // up to the screen where F10 is pressed
    // True only where the pass over the records is over before the quit arrives, since quitting
    // does not take back changes already written.
    bool changesData;
};
// Names the case in test listings (the default prints the object's bytes).
void PrintTo(const QuitCase& c, std::ostream* os) {
    *os << c.name;
}

// Joins the fixture with the parameter, as TEST_P requires. Two tests over seven screens give
// fourteen runs.
class QuitTest : public RunFixture, public ::testing::WithParamInterface<QuitCase> {};

TEST_P(QuitTest, QuitClearsTheScreenAndEndsTheRun) {
    // Written for every case, though only the Completion script names the file; the others leave
    // it unread.
    WriteFile("SEARCH.TXT", kSearchText);
    // GetParam gives a const reference, so the script is copied before a key is added.
    Script script = GetParam().script;
    script.F10();
    const replace::RunOutcome outcome = Run(std::move(script));
    EXPECT_TRUE(scriptFinished);
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_EQ(outcome.report, "");
    EXPECT_TRUE(IsBlankNormalScreen(finalScreen));
    // Compares two truth values, so the test fails both when data changed that should not have and
    // when an expected change is absent.
    EXPECT_EQ(ReadFile("PHONES.DTA") != kPhonesData, GetParam().changesData);
}

// A quit signal ends the run on every screen exactly as F10 does, and the status tells it.
TEST_P(QuitTest, AQuitSignalEndsTheRunAsF10DoesWithItsStatus) {
    WriteFile("SEARCH.TXT", kSearchText);
    Script script = GetParam().script;
    script.QuitSignal(SIGTERM);
    const replace::RunOutcome outcome = Run(std::move(script));
    EXPECT_TRUE(scriptFinished);
    // The shell's convention for a process ended by a signal: 128 plus the signal number, 143 for
    // SIGTERM where that is 15.
    EXPECT_EQ(outcome.exitStatus, 128 + SIGTERM);
    EXPECT_EQ(outcome.report, "");
    EXPECT_TRUE(IsBlankNormalScreen(finalScreen));
    EXPECT_EQ(ReadFile("PHONES.DTA") != kPhonesData, GetParam().changesData);
}

// Adds a wait for the text to a script inside an expression. Taking the script by value lets calls
// nest and accept temporaries, as in Then(Then(Script{}, ...).F9(), ...): each level works on its
// own copy.
Script Then(Script script, int row, const std::string& text) {
    script.When(row, text);
    return script;
}

// An empty search text file name is what leads from the file names form to this one; with a name
// given, the run goes straight on to the pass.
Script PairsForm() {
    return Then(RunFixture::WithFileNames("PHONES", "", "", ""), 3, "Enter Search/Replace Pairs");
}

// The scripts are built when the tests are registered, before a fixture object exists, so only
// static functions of RunFixture can be used here. The lambda turns each case name into part of
// the test name, so names must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Screens, QuitTest,
    ::testing::Values(
        QuitCase{"Title", Then(Script{}, 1, "Version"), false},
        QuitCase{"Introduction", Then(Then(Script{}, 1, "Version").F9(), 4, "This program"), false},
        QuitCase{"FileNamesForm", RunFixture::ToFileNamesForm(), false},
        QuitCase{"FileNamesHelp", Then(RunFixture::ToFileNamesForm().F1(), 3, "Help"), false},
        QuitCase{"PairsForm", PairsForm(), false},
        QuitCase{"FieldNamesHelp", Then(PairsForm().F1(), 3, "Field Names Help"), false},
        QuitCase{
            "Completion",
            Then(RunFixture::WithFileNames("PHONES", "SEARCH.TXT", "", ""), 22, "JOB IS COMPLETED"),
            true}),
    [](const ::testing::TestParamInfo<QuitCase>& info) { return std::string(info.param.name); });

// PHONES is a valid name and SEARCH.TXT exists, so without the quit this run would have changed
// records 1 and 4. The untouched data shows that F10 took precedence over the name entered after
// it.
TEST_F(DriverTest, QuitTypedAtTheDatabasePromptEndsTheRunOnceTheLineIsEntered) {
    WriteFile("SEARCH.TXT", kSearchText);
    Script script = RunFixture::WithFileNames("NOSUCH", "SEARCH.TXT", "", "");
    script.When(25, "not found").F10().Type("PHONES").Key(kEnter);
    const replace::RunOutcome outcome = Run(std::move(script));
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_TRUE(IsBlankNormalScreen(finalScreen));
    EXPECT_EQ(ReadFile("PHONES.DTA"), kPhonesData);  // the header was not opened again
}

// Stops the pass at a point not known beforehand and then checks the data against the log: each
// record found changed must have its old image logged, and no other record may appear there.
TEST_F(DriverTest, QuitDuringThePassKeepsEveryChangedRecordUndoable) {
    std::string data;
    for (int i = 0; i < 3000; ++i) data += kRecord1;
    WriteFile("PHONES.DTA", data);
    WriteFile("SEARCH.TXT", kSearchText);
    Script script = RunFixture::WithFileNames("PHONES", "SEARCH.TXT", "", "PHONES.OLD");
    script.When(10, "Maximum records:").F10();
    const replace::RunOutcome outcome = Run(std::move(script));
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_TRUE(IsBlankNormalScreen(finalScreen));

    const std::string changedData = ReadFile("PHONES.DTA");
    const std::string log = ReadFile("PHONES.OLD");
    size_t changed = 0;
    // Walks the data one record length at a time. Every record began as kRecord1, so any
    // difference is a change made by the pass.
    for (size_t at = 0; at < changedData.size(); at += kRecord1.size()) {
        if (changedData.compare(at, kRecord1.size(), kRecord1) != 0) ++changed;
    }
    std::string expectedLog;
    for (size_t i = 1; i <= changed; ++i) {
        expectedLog += std::to_string(i) + ",\"" + kRecord1.substr(0, 22) + "\"\r\n";
    }
    // Strictly less: if all 3000 records were changed, the quit did not cut the pass short and the
    // test would have shown nothing about it.
    EXPECT_LT(changed, 3000u);
    EXPECT_EQ(log, expectedLog + "\x1a");
}

// Stands in for the function that creates the device and throws instead of returning one, so no
// terminal is needed.
struct FailingDevice {
    std::unique_ptr<console::Backend> operator()() const {
        throw console::DeviceError("standard input is not a terminal");
    }
};

// Status 2 and this text also show that arguments are examined before the device is created;
// otherwise FailingDevice would have led to status 1 and its own message.
TEST(ProgramMainTest, ArgumentsAreRefusedPointingToTheHelp) {
    std::ostringstream err;
    const std::vector<std::string> arguments = {"PHONES"};
    EXPECT_EQ(replace::ProgramMain(arguments, FailingDevice{}, err), 2);
    EXPECT_EQ(
        err.str(),
        "swapwright: 'PHONES' is a name without its option; a database is named with --database "
        "PHONES\n"
        "Try 'swapwright --help' for more information.\n");
}

TEST(ProgramMainTest, WithoutATerminalTheReasonGoesToStandardError) {
    std::ostringstream err;
    EXPECT_EQ(replace::ProgramMain({}, FailingDevice{}, err), 1);
    EXPECT_EQ(err.str(), "swapwright: standard input is not a terminal\n");
}

TEST_F(DriverTest, ProgramMainWritesTheFailureReportAfterGivingBackTheDevice) {
    Script script = RunFixture::WithFileNames("PHONES", "SEARCH.TXT", "", "");
    std::ostringstream err;
    // The lambda hands ProgramMain a terminal that it then owns, made from the script, which is
    // captured by reference and so has to outlive the call. The failure comes from SEARCH.TXT,
    // which this test does not write.
    const int status = replace::ProgramMain(
        {}, [&script] { return std::make_unique<ScriptedTerminal>(script); }, err);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(err.str().rfind("swapwright: File not found: ", 0), 0u) << err.str();
    // The first line break is the last character, so the report is a single line. On empty text
    // both sides would be the largest size_t and agree, but the prefix check above rules that out.
    EXPECT_EQ(err.str().find('\n'), err.str().size() - 1);
}

// A normal end must leave standard error empty, not just return 0.
TEST_F(DriverTest, ProgramMainEndsWithStatusZeroAfterQuit) {
    Script script;
    script.When(1, "Version").F10();
    std::ostringstream err;
    const int status = replace::ProgramMain(
        {}, [&script] { return std::make_unique<ScriptedTerminal>(script); }, err);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(err.str(), "");
}

}  // namespace
}  // namespace replace_test
