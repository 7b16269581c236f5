// Function-key presses typed ahead of a screen, as a fast typist or a paste makes them: a
// press counts from when it arrives, so one made while a screen is drawn acts on that screen
// as it is then, and is forgotten where the screen clears the continue flag before it waits.

#include <gtest/gtest.h>

#include <string>

#include "console/keys.h"
#include "run_fixture.h"

namespace replace_test {
namespace {

using console::key::kTab;

using TypedAheadTest = RunFixture;

// The title screen does not clear the continue flag, so the first F9 ends its wait at once;
// the introduction clears it after drawing, so the second is forgotten and it waits.
TEST_F(TypedAheadTest, ContinueBeforeTheFirstScreenEndsTheTitleAndIsForgottenOnTheIntroduction) {
    console::Screen intro;
    Script script;
    script.F9().F9();
    script.When(4, "This program").Capture(intro).F10();
    const replace::RunOutcome outcome = Run(std::move(script));
    EXPECT_TRUE(scriptFinished);
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_EQ(Row(intro, 1), std::string(32, ' ') + " SWAPWRIGHT");
}

// F9 and F1 at once on the introduction, where F1 does nothing: the F1 arrived before the
// file names form bound its help and is dropped, so the form waits for its entries.
TEST_F(TypedAheadTest, HelpTypedWithTheIntroductionsContinueIsDropped) {
    console::Screen form;
    Script script;
    script.When(1, "Version").F9();
    script.When(4, "This program").F9().F1();
    script.When(5, "Name of PC-FILE database").Type("PHONES");
    script.When(5, "PHONES").Capture(form).F10();
    Run(std::move(script));
    EXPECT_TRUE(scriptFinished);
    EXPECT_EQ(Row(form, 3).find("Help"), std::string::npos) << Row(form, 3);
    EXPECT_EQ(form.cursor, (console::Cursor{5, 37, true, 13, 15}));
}

// Each edit starts with the flag cleared: an F9 that arrives while the form is painted
// neither finishes the form nor tries to (no "This field is required.", no beep).
TEST_F(TypedAheadTest, ContinueWhileTheFileNamesFormIsPaintedIsForgotten) {
    console::Screen form;
    Script script;
    script.When(1, "Version").F9();
    script.When(4, "This program").F9().F9();
    script.When(5, "Name of PC-FILE database").Capture(form).F10();
    Run(std::move(script));
    EXPECT_TRUE(scriptFinished);
    EXPECT_EQ(Row(form, 25), "");
    EXPECT_EQ(beeps, 0);
    EXPECT_EQ(form.cursor, (console::Cursor{5, 31, true, 13, 15}));
}

// A burst on the file names form: the name, F9 to finish the form, and an F9 that arrives
// before the pairs form's first edit starts. The pairs form must wait for its entries (what
// is typed then shows in its first field), the database untouched.
TEST_F(TypedAheadTest, BurstOnTheFileNamesFormLeavesThePairsFormWaiting) {
    console::Screen pairs;
    Script script = ToFileNamesForm();
    script.Type("PHONES").F9().F9();
    script.When(3, "Enter Search/Replace Pairs").Type("STREET");
    script.When(7, "STREET").Capture(pairs).F10();
    const replace::RunOutcome outcome = Run(std::move(script));
    EXPECT_TRUE(scriptFinished);
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_EQ(pairs.cursor, (console::Cursor{7, 7, true, 13, 15}));
    EXPECT_EQ(Row(pairs, 25), "");
    EXPECT_EQ(ReadFile("PHONES.DTA"), kPhonesData);
}

// F1 typed ahead of the pairs form shows its help before the first edit; what was typed on
// the file names form does not become a value of the pairs form.
TEST_F(TypedAheadTest, HelpTypedAheadOfAFormKeepsTheFormsValuesAsTheyWere) {
    console::Screen help, pairs;
    Script script = ToFileNamesForm();
    script.Type("PHONES").F9().F1();
    script.When(3, "Field Names Help").Capture(help).F9();
    script.When(3, "Enter Search/Replace Pairs").Capture(pairs).F10();
    Run(std::move(script));
    EXPECT_TRUE(scriptFinished);
    EXPECT_EQ(Row(help, 5), std::string(9, ' ') + "NAME");
    EXPECT_EQ(Row(pairs, 7), std::string(14, ' ') + "C");
    EXPECT_EQ(pairs.cursor, (console::Cursor{7, 1, true, 13, 15}));
}

// F1 on the help screen, which does not offer it, is remembered; arming F1 again as the help
// screen is left releases it at once: the help screen is shown a second time, and the form
// that follows it, once finished, is shown once more and has to be finished again.
TEST_F(TypedAheadTest, HelpPressedOnTheHelpScreenShowsItAgainAndTheFormTwice) {
    WriteFile("SEARCH.TXT", "STREET,C,ELMCREST,Ashdown\r\n\x1a");
    console::Screen secondHelp, firstForm, formAgain;
    Script script = ToFileNamesForm();
    script.Type("PHONES").Key(kTab).Type("SEARCH.TXT");
    script.When(7, "SEARCH.TXT").F1();
    script.When(3, "File Names Help").F1().F9();
    script.When(3, "File Names Help").Capture(secondHelp).F9();
    script.When(24, "F1: Help").Capture(firstForm).F9();
    script.When(24, "F1: Help").Capture(formAgain).F9();
    script.When(22, "JOB IS COMPLETED").F10();
    const replace::RunOutcome outcome = Run(std::move(script));
    EXPECT_TRUE(scriptFinished);
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_EQ(Row(secondHelp, 3), "File Names Help");
    for (const console::Screen* form : {&firstForm, &formAgain}) {
        EXPECT_EQ(Row(*form, 5), "    Name of PC-FILE database: PHONES");
        EXPECT_EQ(Row(*form, 7), "    Name of search text file: SEARCH.TXT");
        EXPECT_EQ(form->cursor, (console::Cursor{5, 31, true, 13, 15}));
    }
    EXPECT_EQ(ReadFile("PHONES.DTA"),
              "Smith     12 Ashdown  #" + kRecord2 + kRecord3 + "Brown     Ashdown Rd  #");
}

}  // namespace
}  // namespace replace_test
