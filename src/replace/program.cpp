#include "replace/program.h"

#include "console/console.h"

namespace replace {

void QuitProgram() {
    console::SetColours(7, 0);
    console::Clear();
    throw QuitRequested{};
}

void WriteTitleBar() {
    console::Locate(1, 33);
    console::SetColours(0, 7);
    console::WriteLine(" SWAPWRIGHT ");
    console::SetColours(7, 0);
}

void WriteContinueAndQuitPrompts() {
    console::SetColours(0, 7);
    console::Locate(24, 40, false);
    console::Write(" F9: Continue ");
    console::Locate(24, 69, false);
    console::Write(" F10: Quit ");
}

void FinishWaitingScreen() {
    WriteContinueAndQuitPrompts();
    console::Locate(1, 1, false);
    console::SetColours(7, 0);
}

void WriteLines(std::initializer_list<std::string> lines) {
    for (const std::string& line : lines) console::WriteLine(line);
}

}  // namespace replace
