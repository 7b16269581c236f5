#pragma once
// The main routine of the replace program: the screens in their order, the function keys,
// the header read with its database prompt, the search list, the pass, the completion
// message, and the error trap that ends every other failure with a report.

#include <iosfwd>
#include <span>
#include <string>

#include "console/backend.h"
#include "dbfile/file_ops.h"

namespace replace {

struct RunOutcome {
    int exitStatus = 0;  // 0 after F10, 128 + its number after a quit signal, 1 after a report
    std::string report;  // the failure report ("File not found: opening X for reading"), or empty
};

// Runs the whole program on the console of the current session, working in the current
// directory. Returns when the user quits or a failure has been reported on the screen.
RunOutcome RunSwapwright();
// The same with the pass's file operations (tests fail them on purpose).
RunOutcome RunSwapwright(dbfile::FileOps& ops);

// The program as started from a shell. Without arguments: takes over the device from
// makeBackend (a device that cannot start: its reason on err, status 1), runs the screens,
// gives the device back and then writes a failure report on err. --help and --version write
// to out (status 0); the options of a run without screens run it on the command-line device
// (status 0, 1 or 2); any other argument: a usage line on err, status 2.
int ProgramMain(std::span<const std::string> arguments, const console::BackendFactory& makeBackend,
                std::ostream& out, std::ostream& err);
// The same with out being standard output.
int ProgramMain(std::span<const std::string> arguments, const console::BackendFactory& makeBackend,
                std::ostream& err);

}  // namespace replace
