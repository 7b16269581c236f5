#pragma once
// The Linux terminal devices.

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>

#include "console/backend.h"

namespace console {

// Why a device cannot start ("standard input is not a terminal"); the program reports it
// and exits 1.
struct DeviceError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The full screen through ncursesw on the alternate screen, in the locale of the
// environment: outside UTF-8, glyphs the locale lacks are drawn as line-drawing characters
// or ASCII stand-ins, and typed characters beyond ASCII are the unknown key. With NO_COLOR
// set the cells get bold, underline, blink and reverse video instead of colours. SIGINT, SIGTERM
// and SIGHUP arrive as F10; SIGWINCH redraws; Ctrl-Z suspends and restores the terminal; SIGCONT
// after any stop takes it back and redraws. Destroying it restores the terminal as it was found,
// and so does an uncaught exception.
std::unique_ptr<Backend> MakeTerminalBackend();

// Where the full screen runs when it is not standard input and output: a pseudo-terminal of
// a test, with the terminal type given (empty: $TERM).
struct TerminalPorts {
    int inputFd = 0;
    int outputFd = 1;
    const char* terminalType = nullptr;
    // The monotonic clock the device paces its drawing by; empty: the steady clock. A test
    // gives one of its own, so that what a pass sends does not depend on the machine's speed
    // (a wait for input with a timeout ends only once that clock has moved past it).
    std::function<std::chrono::steady_clock::time_point()> clock = {};
};
std::unique_ptr<Backend> MakeTerminalBackendOn(const TerminalPorts& ports);

// For a command-line program that does not take over the screen: Present does nothing; when
// standard input is a terminal it is read without echo for F10 (and Alt-0); SIGINT, SIGTERM
// and SIGHUP arrive as F10. The terminal modes are restored on destruction.
std::unique_ptr<Backend> MakeCommandLineBackend();
// The same on the given input descriptor (a pseudo-terminal of a test).
std::unique_ptr<Backend> MakeCommandLineBackendOn(int inputFd);

// For a command-line program that asks and takes one key as each answer: as
// MakeCommandLineBackend, but every key typed on the terminal is delivered, one at a time and
// without Enter (AnswerKeyScanner decides what a key is); F10, Alt-0 and the quit signals still
// arrive as F10, and so does the end of the terminal's input, on every look (HungUp). Ctrl-Z
// stops the program with the terminal in the modes it was found in; SIGCONT after any stop
// takes it back and delivers key::kTerminalTakenBack.
std::unique_ptr<Backend> MakeAnsweringBackend();
// The same on the given input descriptor (a pseudo-terminal of a test).
std::unique_ptr<Backend> MakeAnsweringBackendOn(int inputFd);
// Whether fd is a terminal that this process may read and set now: not that of a job the
// shell has put in the background.
bool MayReadTerminal(int fd);

// The width in columns of the terminal on fd, or 0 when fd is no terminal or does not say.
int TerminalColumns(int fd);
// The rows of the terminal on fd, or 0 when fd is no terminal or does not say.
int TerminalRows(int fd);

// The local time of day in seconds since midnight, as both devices tell it.
double LocalSecondsSinceMidnight();

}  // namespace console
