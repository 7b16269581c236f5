/*
 * Draws the pieces that several screens share and ends the program. Colours and cursor are console
 * state that carries over from call to call, so the order inside each function matters. A form
 * begins with StartFormScreen; a waiting screen calls FinishWaitingScreen after its own text.
 */
#include "replace/program.h"

#include "console/console.h"
#include "console/quit.h"

namespace replace {
namespace {

// " F9: Continue " and " F10: Quit " on the prompt line in 0/7 with the cursor hidden;
// the colours stay 0/7.
void WriteContinueAndQuitPrompts() {
    console::SetColours(console::colour::kBar);
    console::Locate(24, 40, false);
    console::Write(" F9: Continue ");
    // Eleven characters from column 69 end at column 79.
    console::Locate(24, 69, false);
    console::Write(" F10: Quit ");
}

}  // namespace

void QuitProgram() {
    console::SetColours(console::colour::kNormal);
    console::Clear();
    // Comes last because nothing after a throw runs; the screen is already cleared when unwinding
    // starts.
    throw console::Quit{};
}

void WriteTitleBar() {
    console::Locate(1, 33);
    console::SetColours(console::colour::kBar);
    console::WriteLine(" SWAPWRIGHT ");
    console::SetColours(console::colour::kNormal);
}

void StartFormScreen(std::string_view helpPrompt) {
    console::Clear();
    console::SetColours(console::colour::kBar);
    console::Locate(24, 1, false);
    // Text longer than 39 characters would reach column 40, where the continue prompt is then
    // written over it.
    console::Write(helpPrompt);
    WriteContinueAndQuitPrompts();
    console::SetColours(console::colour::kNormal);
}

void StartHelpScreen(std::string_view heading) {
    console::SetColours(console::colour::kNormal);
    console::Clear();
    WriteTitleBar();
    console::Locate(3, 1);
    // Set only now, since the title bar leaves the colours normal.
    console::SetColours(console::colour::kHeading);
    console::WriteLine(heading);
}

void FinishWaitingScreen() {
    WriteContinueAndQuitPrompts();
    // Must follow the prompts, which leave the cursor on row 24.
    console::Locate(1, 1, false);
    console::SetColours(console::colour::kNormal);
}

void WriteLines(std::initializer_list<std::string> lines) {
    for (const std::string& line : lines) console::WriteLine(line);
}

}  // namespace replace
