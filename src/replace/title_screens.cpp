/*
 * Shows the two opening screens, each drawn in full before it blocks until the continue flag in
 * the shared form state is nonzero. The title's wait leaves that flag set, so the introduction has
 * to clear it or its own wait would end at once.
 */
#include "replace/title_screens.h"

#include <string>

#include "console/console.h"
#include "replace/program.h"

namespace replace {
namespace {

// A string and not a char: a literal plus a char would move the pointer instead of joining text.
const std::string kQ(1, kQuote);

void WaitForContinue(forms::FormState& state) {
    console::WaitUntil([&state] { return state.continueFlag != 0; });
}

// Written in pieces because the colour changes within the line; the sentence is finished by the
// caller's next line.
void WriteWarningLine() {
    console::SetColours(console::colour::kNormal);
    console::Write("    ");
    console::SetColours(console::colour::kNotice);
    console::Write("WARNING:");
    console::SetColours(console::colour::kNormal);
    console::WriteLine(" Do not use SWAPWRIGHT on a PC-FILE database that includes");
}

}  // namespace

void ShowTitleScreen(forms::FormState& state) {
    console::Clear();
    console::SetColours(console::colour::kBar);
    console::Locate(1, 1);
    console::WriteLine(" SWAPWRIGHT: Version " + std::string(kVersionText) + " ");
    console::SetColours(console::colour::kNormal);
    forms::DrawBox(3, 10, 61, 19);
    FinishWaitingScreen();
    WaitForContinue(state);
}

void ShowIntroductionScreen(forms::FormState& state) {
    console::Clear();
    WriteTitleBar();
    WriteLines({
        "",
        "",
        "    This program will perform up to 15 separate search-and-replace",
        "    operations on specific fields of your PC-FILE database, in one",
        "    pass through that database. The searches are limited to specific",
        "    fields, so an address search to change " + kQ + "Elmcrest" + kQ + " to " + kQ +
            "Ashdown" + kQ,
        "    will not affect a name field containing " + kQ + "Elmcrest" + kQ + ".",
        "",
        "    The search may be made case insensitive, so that " + kQ + "Elmcrest" + kQ + " will",
        "    match " + kQ + "ELMCREST" + kQ + ", or vice versa.",
        "",
        "    The search will succeed if the search text is contained anywhere",
        "    in the specified field. (PC-FILE includes a facility for replacing",
        "    exact matches of entire fields.) ",
        "",
    });
    WriteWarningLine();
    console::WriteLine("    a variable-length 'superfield'.");
    FinishWaitingScreen();
    // Waiting input is taken in before the flag is cleared. In the other order, a press still
    // waiting would set the flag again and skip this screen.
    console::TakeInArrivedInput();  // a continue press made while it was drawn is forgotten
    state.continueFlag = 0;
    WaitForContinue(state);
}

}  // namespace replace
