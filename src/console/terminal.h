#pragma once
// The Linux terminal devices.

#include <memory>
#include <stdexcept>

#include "console/backend.h"

namespace console {

// Why a device cannot start ("standard input is not a terminal", "a UTF-8 locale is
// needed"); the program reports it and exits 1.
struct DeviceError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The full screen through ncursesw on the alternate screen. SIGINT, SIGTERM and SIGHUP
// arrive as F10; SIGWINCH redraws; Ctrl-Z suspends and restores the terminal. Destroying it
// restores the terminal as it was found.
std::unique_ptr<Backend> MakeTerminalBackend();

// For a command-line program that does not take over the screen: Present does nothing; when
// standard input is a terminal it is read without echo for F10 (and Alt-0); SIGINT, SIGTERM
// and SIGHUP arrive as F10. The terminal modes are restored on destruction.
std::unique_ptr<Backend> MakeCommandLineBackend();

}  // namespace console
