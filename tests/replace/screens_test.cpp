// The screens of the program as the user sees them: text, colours and cursor, and what the
// keys do on them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/keys.h"
#include "forms/form.h"
#include "replace/help_nesting.h"
#include "replace/pairs_form.h"
#include "run_fixture.h"

namespace replace_test {
namespace {

using console::key::kTab;

// Works on a string and not a single char because the frame characters take several bytes each in
// UTF-8.
std::string Repeat(const std::string& piece, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += piece;
    return out;
}

std::string Blanks(int count) {
    return std::string(static_cast<size_t>(count), ' ');
}

// The F9 text fills columns 40 to 53 and the F10 text starts at 69. The blank that ends its bar at
// column 79 is not here, because Row drops trailing blanks.
const std::string kWaitPrompt = Blanks(39) + " F9: Continue " + Blanks(15) + " F10: Quit";

// For the screens that only wait for F9 or F10. With no field to type in, the cursor must be
// hidden and parked at row 1, column 1; the colour ranges follow the text ranges of kWaitPrompt,
// one highlighted blank longer at the end.
void ExpectWaitPromptLine(const console::Screen& screen) {
    EXPECT_EQ(Row(screen, 24), kWaitPrompt);
    EXPECT_TRUE(HasColours(screen, 24, 1, 39, 7, 0));
    EXPECT_TRUE(HasColours(screen, 24, 40, 53, 0, 7));
    EXPECT_TRUE(HasColours(screen, 24, 54, 68, 7, 0));
    EXPECT_TRUE(HasColours(screen, 24, 69, 79, 0, 7));
    EXPECT_EQ(screen.cursor.row, 1);
    EXPECT_EQ(screen.cursor.column, 1);
    EXPECT_FALSE(screen.cursor.visible);
}

using ScreensTest = RunFixture;

TEST_F(ScreensTest, TitleScreenShowsVersionBarAndEmptyDoubleFrame) {
    // Declared outside the script because Capture fills it while Run is going, so it has to
    // outlive the run. The F10 that follows the capture leaves the program from the same screen.
    console::Screen title;
    Script script;
    script.When(1, "Version").Capture(title).F10();
    Run(std::move(script));

    std::vector<std::string> expected(25);
    expected[0] = " SWAPWRIGHT: Version 1.0e";
    expected[2] = Blanks(9) + "╔" + Repeat("═", 59) + "╗";
    // Rows count from 1 and the vector from 0. The sides on rows 4 to 20 join the top on row 3 to
    // the bottom on row 21, and 9 blanks, a corner, 59 bars and a corner put the right edge at
    // column 70.
    for (int row = 4; row <= 20; ++row) expected[row - 1] = Blanks(9) + "║" + Blanks(59) + "║";
    expected[20] = Blanks(9) + "╚" + Repeat("═", 59) + "╝";
    expected[23] = kWaitPrompt;
    EXPECT_EQ(Rows(title), expected);
    // The title text has 25 characters, but its bar is 26 columns wide. The last one is a blank
    // that Rows drops, so only this colour check notices it missing.
    EXPECT_TRUE(HasColours(title, 1, 1, 26, 0, 7));
    EXPECT_TRUE(HasColours(title, 1, 27, 80, 7, 0));
    EXPECT_TRUE(HasColours(title, 3, 10, 70, 7, 0));
    ExpectWaitPromptLine(title);
}

TEST_F(ScreensTest, IntroductionScreenExplainsAndWarnsInBlinkingGreen) {
    console::Screen intro;
    Script script;
    script.When(1, "Version").F9();
    script.When(4, "This program").Capture(intro).F10();
    Run(std::move(script));

    const std::vector<std::string> expected = {
        Blanks(32) + " SWAPWRIGHT",
        "",
        "",
        "    This program will perform up to 15 separate search-and-replace",
        "    operations on specific fields of your PC-FILE database, in one",
        "    pass through that database. The searches are limited to specific",
        "    fields, so an address search to change \"Elmcrest\" to \"Ashdown\"",
        "    will not affect a name field containing \"Elmcrest\".",
        "",
        "    The search may be made case insensitive, so that \"Elmcrest\" will",
        "    match \"ELMCREST\", or vice versa.",
        "",
        "    The search will succeed if the search text is contained anywhere",
        "    in the specified field. (PC-FILE includes a facility for replacing",
        "    exact matches of entire fields.)",
        "",
        "    WARNING: Do not use SWAPWRIGHT on a PC-FILE database that includes",
        "    a variable-length 'superfield'.",
        "",
        "",
        "",
        "",
        "",
        kWaitPrompt,
        ""};
    EXPECT_EQ(Rows(intro), expected);
    EXPECT_TRUE(HasColours(intro, 1, 33, 44, 0, 7));
    EXPECT_TRUE(HasColours(intro, 1, 45, 80, 7, 0));
    EXPECT_TRUE(HasColours(intro, 17, 1, 4, 7, 0));
    // Only the eight characters of "WARNING:" carry this colour; the checks on both sides make
    // sure that it neither starts early nor runs on into the sentence.
    EXPECT_TRUE(HasColours(intro, 17, 5, 12, 26, 0));
    EXPECT_TRUE(HasColours(intro, 17, 13, 80, 7, 0));
    ExpectWaitPromptLine(intro);
}

TEST_F(ScreensTest, FileNamesFormOpensInTheDatabaseNameField) {
    console::Screen form;
    Script script = ToFileNamesForm();
    script.Capture(form).F10();
    Run(std::move(script));

    const std::string indent = Blanks(8);
    const std::vector<std::string> expected = {
        Blanks(32) + " SWAPWRIGHT",
        "",
        "File Names",
        "",
        "    Name of PC-FILE database:",
        "",
        "    Name of search text file:",
        indent + "(Optional; if you haven't prepared this data in a file,",
        indent + "the next screen will give you a chance to supply it.)",
        "",
        "    Name of search text save file:",
        indent + "(Optional; if you fill in this name the search text strings",
        indent + "will be written to it for use next time.)",
        "",
        "    Name of file to which the old records should be written:",
        indent + "(Optional; only records which have been changed will be written to",
        indent + "this PC-FILE format file.)",
        "",
        "    Press F1 (help) for a description of the search text file. You'll",
        indent + "have to use this method for strings longer than 30 characters,",
        indent + "or for runs of more than 15 search strings.",
        "",
        "",
        " F1: Help" + Blanks(30) + " F9: Continue " + Blanks(15) + " F10: Quit",
        ""};
    EXPECT_EQ(Rows(form), expected);
    // The bar ends with the text at column 43 on this form, while the introduction and help
    // screens have one more highlighted blank at 44. The next check holds that difference fast.
    EXPECT_TRUE(HasColours(form, 1, 33, 43, 0, 7));
    EXPECT_TRUE(HasColours(form, 1, 44, 44, 7, 0));
    EXPECT_TRUE(HasColours(form, 3, 1, 10, 1, 0));
    // The database name has 10 columns, 31 to 40, and the other three fields have 14 each. The
    // edited field shows colour 9 and the waiting ones colour 1, so the colours also tell where
    // the input is.
    EXPECT_TRUE(HasColours(form, 5, 31, 40, 9, 0));  // the field being edited
    EXPECT_TRUE(HasColours(form, 7, 31, 44, 1, 0));
    EXPECT_TRUE(HasColours(form, 7, 45, 80, 7, 0));
    EXPECT_TRUE(HasColours(form, 11, 37, 50, 1, 0));
    EXPECT_TRUE(HasColours(form, 15, 62, 75, 1, 0));
    EXPECT_TRUE(HasColours(form, 24, 1, 10, 0, 7));
    EXPECT_EQ(form.cursor.row, 5);
    EXPECT_EQ(form.cursor.column, 31);
    EXPECT_TRUE(form.cursor.visible);
}

// Neither of the first two screens takes letters, so "pho" and "nes" have to be held across both
// F9 keys and arrive in order. Typed in lower case, they show in capitals.
TEST_F(ScreensTest, KeysTypedOnTheFirstScreensReachTheFileNamesForm) {
    console::Screen form;
    Script script;
    script.When(1, "Version").Type("pho").F9();
    script.When(4, "This program").Type("nes").F9();
    script.When(5, "PHONES").Capture(form).F10();
    Run(std::move(script));
    EXPECT_EQ(Row(form, 5), "    Name of PC-FILE database: PHONES");
    EXPECT_EQ(form.cursor.column, 37);  // behind the six letters from column 31
}

TEST_F(ScreensTest, FileNamesHelpKeepsTheTypedValueAndReturnsToTheForm) {
    WriteFile("SEARCH.TXT", "STREET,C,ELMCREST,Ashdown\r\n\x1a");
    console::Screen help, back;
    Script script = ToFileNamesForm();
    script.Type("PHONES").When(5, "PHONES").F1();
    script.When(3, "File Names Help").Capture(help).F9();
    // Row 24 tells the form from its help, which has no F1 text there. The Tab goes straight on to
    // the next field without typing PHONES again, so the job can only run if the value was kept.
    script.When(24, "F1: Help").Capture(back).Key(kTab).Type("SEARCH.TXT");
    script.When(7, "SEARCH.TXT").F9();
    script.When(22, "JOB IS COMPLETED").F10();
    const replace::RunOutcome outcome = Run(std::move(script));

    const std::string indent = Blanks(8);
    const std::vector<std::string> expected = {
        Blanks(32) + " SWAPWRIGHT",
        "",
        "File Names Help",
        "",
        "    PC-FILE Database: should not include an extension. This program works",
        indent + "only with PC-FILE databases. PC-FILE is a trademark of",
        indent + "Buttonware, Inc. You can obtain a copy of PC-FILE from pretty",
        indent + "much any RBBS.",
        "",
        "    Search/Replace file: You may use any text editor to create a list",
        indent + "of search strings and replacements. The format is",
        "",
        "            <field name>, [ Y ], <search string>, <replace string>",
        "",
        indent + "If this file is not supplied, the next screen will allow you to",
        indent + "enter up to 15 search/replace strings of up to 30 characters each.",
        indent + "If you do supply the file, it may contain up to 100 entries.",
        "",
        indent + "By the way, if <search string> or <replace string> contain",
        indent + "embedded commas, you should enclose the string with double",
        indent + "quotes (\").",
        "",
        "",
        kWaitPrompt,
        ""};
    EXPECT_EQ(Rows(help), expected);
    EXPECT_TRUE(HasColours(help, 1, 33, 44, 0, 7));
    EXPECT_TRUE(HasColours(help, 3, 1, 15, 1, 0));
    EXPECT_TRUE(HasColours(help, 5, 1, 80, 7, 0));
    ExpectWaitPromptLine(help);

    EXPECT_EQ(Row(back, 5), "    Name of PC-FILE database: PHONES");
    EXPECT_EQ(Row(back, 25), "");
    EXPECT_EQ(back.cursor.row, 5);
    // The cursor returns to the first column of the field, not behind the six letters kept in it.
    EXPECT_EQ(back.cursor.column, 31);

    EXPECT_EQ(outcome.exitStatus, 0);
    // "Ashdown" is one letter shorter than "Elmcrest", so STREET is filled up with a blank to its
    // 12 columns and the '#' stays the 23rd byte. Record 2 has no match, and record 3 contains
    // Elmcrest but is deleted, so both must come back unchanged. Record 4 matches in capitals
    // because of the C flag.
    EXPECT_EQ(ReadFile("PHONES.DTA"),
              "Smith     12 Ashdown  #" + kRecord2 + kRecord3 + "Brown     Ashdown Rd  #");
}

// Leaves the search text file empty, which is what brings up the pairs form. The last step waits
// for that form without a key, so the caller's next keys or capture belong to it.
Script ToPairsForm() {
    Script script = RunFixture::ToFileNamesForm();
    script.Type("PHONES").When(5, "PHONES").F9();
    script.When(3, "Enter Search/Replace Pairs");
    return script;
}

TEST_F(ScreensTest, PairsFormShowsFifteenRowsWithCaseFlagsSet) {
    console::Screen form;
    Script script = ToPairsForm();
    script.Capture(form).F10();
    Run(std::move(script));

    std::vector<std::string> expected(25);
    // The title starts one column further right than on the other screens, with 33 blanks before
    // it instead of 32.
    expected[0] = Blanks(33) + " SWAPWRIGHT";
    expected[2] = "Enter Search/Replace Pairs";
    expected[4] = "    Field    Case" + Blanks(12) + "Search" + Blanks(25) + "Replace";
    expected[5] = "    Name     Free" + Blanks(12) + "String" + Blanks(26) + "String";
    // The C stands in column 15 on all fifteen rows before anything is typed, so ignoring case is
    // the default.
    for (int row = 7; row <= 21; ++row) expected[row - 1] = Blanks(14) + "C";
    expected[23] = " F1: Field Names" + Blanks(23) + " F9: Continue " + Blanks(15) + " F10: Quit";
    EXPECT_EQ(Rows(form), expected);
    EXPECT_TRUE(HasColours(form, 1, 34, 45, 0, 7));
    EXPECT_TRUE(HasColours(form, 3, 1, 26, 1, 0));
    EXPECT_TRUE(HasColours(form, 7, 1, 12, 9, 0));  // the field being edited
    // Row 7 is left out because its first field is being edited and has another colour. In each
    // row the name has 12 columns, the flag 1, and the search and replace strings 30 each, at 18
    // to 47 and 50 to 79, with normal gaps between them.
    for (int row = 8; row <= 21; ++row) {
        EXPECT_TRUE(HasColours(form, row, 1, 12, 1, 0)) << row;
        EXPECT_TRUE(HasColours(form, row, 13, 14, 7, 0)) << row;
        EXPECT_TRUE(HasColours(form, row, 15, 15, 1, 0)) << row;
        EXPECT_TRUE(HasColours(form, row, 18, 47, 1, 0)) << row;
        EXPECT_TRUE(HasColours(form, row, 50, 79, 1, 0)) << row;
        EXPECT_TRUE(HasColours(form, row, 80, 80, 7, 0)) << row;
    }
    EXPECT_TRUE(HasColours(form, 24, 1, 17, 0, 7));
    EXPECT_EQ(form.cursor.row, 7);
    EXPECT_EQ(form.cursor.column, 1);
}

TEST_F(ScreensTest, FieldNamesHelpListsTheFieldsAndReturnsWithTheValueKept) {
    console::Screen help, back;
    Script script = ToPairsForm();
    // "STR" is no field of the database, yet F1 opens the help without refusing it: a half-typed
    // name must not keep the user from looking up the right one.
    script.Type("str").When(7, "STR").F1();
    script.When(3, "Field Names Help").Capture(help).F9();
    script.When(24, "F1: Field Names").Capture(back).F10();
    Run(std::move(script));

    std::vector<std::string> expected(25);
    expected[0] = Blanks(32) + " SWAPWRIGHT";
    expected[2] = "Field Names Help";
    expected[4] = Blanks(9) + "NAME";
    expected[5] = Blanks(9) + "STREET";
    expected[23] = kWaitPrompt;
    EXPECT_EQ(Rows(help), expected);
    EXPECT_TRUE(HasColours(help, 3, 1, 16, 1, 0));
    // The colour is checked over exactly the length of each name, four columns for NAME and six
    // for STREET.
    EXPECT_TRUE(HasColours(help, 5, 10, 13, 10, 0));
    EXPECT_TRUE(HasColours(help, 6, 10, 15, 10, 0));
    ExpectWaitPromptLine(help);

    EXPECT_EQ(Row(back, 7), "STR" + Blanks(11) + "C");
    EXPECT_EQ(back.cursor.row, 7);
    EXPECT_EQ(back.cursor.column, 1);
}

TEST(FieldNamePlaceTest, ThreeColumnsKeepEveryNameOffThePromptLine) {
    struct Case {
        int field;
        int row;
        int column;
    };
    // The cases are the ends of the columns. Fields 1 to 21 run down rows 5 to 25 at column 10,
    // fields 22 to 40 down rows 5 to 23 at column 40, and field 41 starts the third column at 60.
    // The second column stops at row 23 because the F9 text on row 24 starts at column 40 as well.
    const Case cases[] = {{1, 5, 10},   {21, 25, 10}, {22, 5, 40},
                          {40, 23, 40}, {41, 5, 60},  {48, 12, 60}};
    for (const Case& c : cases) {
        const replace::ScreenPlace place = replace::FieldNamePlace(c.field);
        EXPECT_EQ(place.row, c.row) << c.field;
        EXPECT_EQ(place.column, c.column) << c.field;
    }
}

TEST_F(ScreensTest, FieldNamesHelpShowsFortyFiveFieldsInThreeColumns) {
    std::string header;
    // Names of different lengths, F1 to F45, are enough to reach the third column, where the last
    // five stand.
    for (int i = 1; i <= 45; ++i) header += "F" + std::to_string(i) + ",1\r\n";
    WriteFile("PHONES.HDR", header + "\x1a");
    console::Screen help;
    Script script = ToPairsForm();
    script.F1().When(3, "Field Names Help").Capture(help).F10();
    Run(std::move(script));

    for (int i = 1; i <= 45; ++i) {
        // The place comes from the function under the previous test, so this loop proves that the
        // screen draws each name where that function says, and the fixed cases there prove the
        // places themselves.
        const replace::ScreenPlace place = replace::FieldNamePlace(i);
        const std::string name = "F" + std::to_string(i);
        EXPECT_EQ(Row(help, place.row).substr(place.column - 1, name.size()), name) << i;
    }
    // The prompt line leaves the name of field 20 visible; nothing lies under its texts.
    EXPECT_EQ(Row(help, 24), Blanks(9) + "F20" + kWaitPrompt.substr(12));
    // Field 21 is the one name below the prompt line. Row 25 is also where a refused value shows
    // its message, but this screen has nothing to refuse.
    EXPECT_EQ(Row(help, 25), Blanks(9) + "F21");
}

// One refused input. The keys are codes and not text because some cases need Tab between the
// letters, and onPairsForm chooses both the form reached and the heading expected afterwards.
struct Refusal {
    const char* name;
    bool onPairsForm;
    std::vector<console::KeyCode> keys;  // typed, then F9 for the file names form
    std::string message;
};
// Names the case in test listings (the default prints the object's bytes).
void PrintTo(const Refusal& c, std::ostream* os) {
    *os << c.name;
}

class RefusalTest : public RunFixture, public ::testing::WithParamInterface<Refusal> {};

TEST_P(RefusalTest, RefusedValueShowsItsMessageAndKeepsTheForm) {
    const Refusal& refusal = GetParam();
    console::Screen refused;
    Script script = refusal.onPairsForm ? ToPairsForm() : ToFileNamesForm();
    for (console::KeyCode key : refusal.keys) script.Key(key);
    // On the pairs form the Tab that ends each list of keys leaves the field and sets off the
    // check, so no F9 is needed there.
    if (!refusal.onPairsForm) script.F9();
    script.When(25, refusal.message).Capture(refused).F10();
    const replace::RunOutcome outcome = Run(std::move(script));

    EXPECT_EQ(Row(refused, 25), refusal.message);
    // The message colour must reach exactly to the message's last character.
    EXPECT_TRUE(HasColours(refused, 25, 1, static_cast<int>(refusal.message.size()), 17, 0));
    EXPECT_EQ(Row(refused, 3), refusal.onPairsForm ? "Enter Search/Replace Pairs" : "File Names");
    // The count covers the whole run, so the refusal beeps once and nothing before or after it
    // does.
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(outcome.exitStatus, 0);
    // Quitting after a refusal counts as a normal end with status 0, but no record may have
    // changed.
    EXPECT_EQ(ReadFile("PHONES.DTA"), kPhonesData);
}

// Turns each letter into its key code and puts the special keys behind them: Keys("nope", {kTab})
// gives n, o, p, e, Tab.
std::vector<console::KeyCode> Keys(const std::string& text, std::vector<console::KeyCode> tail) {
    std::vector<console::KeyCode> keys(text.begin(), text.end());
    keys.insert(keys.end(), tail.begin(), tail.end());
    return keys;
}

// In "A.BCDE" three letters pass behind the dot and the fourth, E, is refused. For the case flag
// the first Tab accepts "street" as a field, so that only the x is left to refuse. The names
// become parts of test names, so they must be unique and hold letters and digits only.
INSTANTIATE_TEST_SUITE_P(
    Messages, RefusalTest,
    ::testing::Values(
        Refusal{"RequiredDatabaseName", false, {}, "This field is required."},
        Refusal{"BadFileName", false, Keys("A.BCDE", {}), "Sorry, file name invalid at: 'E'"},
        Refusal{"UnknownFieldName", true, Keys("nope", {kTab}), "There is no field by that name."},
        Refusal{"BadCaseFlag", true, Keys("street", {kTab, 'x', kTab}),
                "Please enter 'C' or nothing at all."}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

TEST_F(ScreensTest, HelpNestedToTheLimitOnlyBeepsThenEveryRunFinishes) {
    WriteFile("SEARCH.TXT", "");
    Script script = ToFileNamesForm();
    script.Type("PHONES").When(5, "PHONES").F1();
    // On each help screen F1 is remembered and shown again as soon as F9 leaves it, one help
    // screen inside the other, until the limit only beeps and the form is shown.
    for (int depth = 1; depth <= replace::kMaxHelpDepth; ++depth) {
        // With a limit of 2, for example, F1 on the form opens the first help, F1 and F9 there
        // open the second, and F1 and F9 there only beep and show the form. The loop therefore
        // meets exactly as many help screens as the limit allows.
        script.When(3, "File Names Help").F1().F9();
    }
    // PHONES is still in its field, so the Tab passes over it.
    script.When(24, "F1: Help").Key(kTab).Type("SEARCH.TXT");
    script.When(7, "SEARCH.TXT").F9();
    // Each help screen left shows its form once more; each is finished like the first.
    script.When(24, "F1: Help").Repeatedly().F9();
    // The number of forms left to finish is not written down: the step above answers each one
    // until row 22 reports the completed job, and only then does the script move on to F10.
    script.When(22, "JOB IS COMPLETED").F10();
    const replace::RunOutcome outcome = Run(std::move(script));
    // Status 0 alone would also fit a run that ended early; this shows that the script was used up
    // to its last step.
    EXPECT_TRUE(scriptFinished);
    // The single beep is the F1 turned down at the limit, so the nested forms must all finish
    // without a refusal.
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(outcome.exitStatus, 0);
}

}  // namespace
}  // namespace replace_test
