#pragma once
// What every screen of the replace program shares: its constants, the quit that ends it from
// any screen, and the pieces of screen that several screens draw alike.

#include <initializer_list>
#include <string>
#include <string_view>

namespace replace {

inline constexpr std::string_view kVersionText = "1.0e";
inline constexpr char kQuote = 34;

// The F10 handler: normal colours, a cleared screen, then the end of the program: it throws
// console::Quit, wherever the program is; the top level catches it, and open files close
// while the stack unwinds.
[[noreturn]] void QuitProgram();

// " SWAPWRIGHT " in 0/7 on row 1 from column 33, ending the line; colours 7/0 afterwards.
void WriteTitleBar();

// A cleared screen for a form: its F1 text from column 1 of the prompt line, then continue
// and quit, all in 0/7; colours 7/0 afterwards.
void StartFormScreen(std::string_view helpPrompt);

// A cleared screen for a help screen: the title bar, then the heading on row 3 in 1/0,
// ending the line; the caller chooses the colours of what follows.
void StartHelpScreen(std::string_view heading);

// The prompt line of a screen that only waits: continue and quit, the hidden cursor parked
// at row 1, column 1, colours 7/0.
void FinishWaitingScreen();

// Lines written one after the other from column 1 of the cursor's row, each ended.
void WriteLines(std::initializer_list<std::string> lines);

}  // namespace replace
