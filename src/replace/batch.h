#pragma once
// The replace program without screens: the pass of the interactive program over a database
// named on the command line, with a progress line, a preview and a summary line.

#include <iosfwd>

#include "console/backend.h"
#include "dbfile/file_ops.h"
#include "replace/batch_options.h"
#include "replace/batch_progress.h"

namespace replace {

struct BatchStreams {
    std::ostream& out;  // preview lines and the summary line
    std::ostream& err;  // failure reports, and the progress line when progressOnErr
    bool progressOnErr = false;
    // How the progress line looks (its preview flag is the run's own).
    ProgressLook progressLook = {};
    ProgressLine::Clock clock = {};  // empty: the steady clock
    int inputFd = 0;                 // standard input, where "--search -" reads
    bool colour = false;             // preview lines show their changed spans in colour
    bool outputIsTerminal = false;   // out is standard output, and that is a terminal
    // out's descriptor when out is standard output, so that --json's lines are written whole
    // however a quit signal cuts a write short; -1: out only.
    int outFd = -1;
    // The file operations of the pass; null: the system's (tests fail them on purpose).
    dbfile::FileOps* fileOps = nullptr;
};

// Runs the pass on a console Session over the device makeBackend gives. F10 or a quit signal
// ends the run between two records, files closed, and the summary then goes to err, saying
// where the pass stopped. Returns the exit status: 0 done or ended by F10, 128 + the signal's
// number when a signal ended it, 1 a failure reported on err, 2 a wrong --entry.
int RunBatch(const BatchOptions& options, const console::BackendFactory& makeBackend,
             const BatchStreams& streams);

// Sends what is left of out; when out could not take everything written to it (a full
// disk), says so on err and gives 1, else status.
int FinishOutput(std::ostream& out, std::ostream& err, int status);

}  // namespace replace
