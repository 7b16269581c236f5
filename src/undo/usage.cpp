/*
 * Holds the texts restora shows about itself, by two routes. The usage screen is drawn into the
 * console's screen, from which PrintUsage in run.cpp then renders rows to the output stream. The
 * help and the wrong-arguments message are plain strings that RunTail writes to standard output
 * and standard error, so no colours or cursor moves belong in them.
 */
#include <string>

#include "console/console.h"
#include "console/shown_text.h"
#include "undo/restora.h"

namespace undo {
namespace {

// Sets the colour on each call because the console keeps the last one set: the bar's, or the
// bright one a Prompt leaves behind.
void Line(std::string_view text) {
    console::SetColours(console::colour::kNormal);
    console::WriteLine(text);
}

// Leaves the bright colour set on return, so whatever is written next must choose its own.
void Prompt(std::string_view prompt, std::string_view command) {
    console::SetColours(console::colour::kNormal);
    console::Write(prompt);
    console::SetColours(console::colour::kBright);
    console::WriteLine(command);
}

}  // namespace

// Only draws; nothing is returned or printed here. PrintUsage renders rows 1 to kUsageLastRow, so
// lines added at the end must stay within that row or they are not printed. The last colour call
// is needed because the closing Prompt ends in bright.
void ShowUsage() {
    console::Clear();
    console::SetColours(console::colour::kBar);
    console::WriteLine("");
    console::Locate(3, 1);
    Line("This companion program to SWAPWRIGHT allows you to undo");
    Line("changes by restoring records from the 'old' record text file produced");
    Line("by SWAPWRIGHT.");
    Line("");
    Line("To run RESTORA, enter");
    Line("");
    Prompt("A>", "RESTORA <PC-FILE database> <SWAPWRIGHT 'old' file>");
    Line("");
    Line("Example: you ran SWAPWRIGHT on the PHONES database and told it to write");
    Line("'old' records into PHONES.OLD. Then you want to restore the file to its");
    Line("previous condition. if your default drive is C:, the DOS prompt and your");
    Line("entry would look like");
    Line("");
    Prompt("C>", "RESTORA PHONES PHONES.OLD");
    console::SetColours(console::colour::kNormal);
}

// The exit statuses and option rules told here are decided in run.cpp, by RefusedWords, RunNames
// and RunTail, and have to be changed together with them. For example, a file of --old that exists
// already gives 2, but records left unrestored give 1.
std::string HelpText() {
    return "Usage: restora [-n] [-q] [--force] [--old FILE] [--] DATABASE OLD-RECORD-FILE\n"
           "  or:  restora -h | --help | -V | --version\n"
           "Write every record image of an old-record file that swapwright wrote back\n"
           "into the data file DATABASE.DTA, at its record number, in file order: this\n"
           "undoes that run of swapwright. An image shorter than the record is filled\n"
           "with blanks, a longer one is cut (standard error says how many). Without\n"
           "arguments restora shows its usage screen.\n"
           "\n"
           "Options (a word that begins with '-' is an option wherever it stands):\n"
           "  -n, --dry-run  write nothing; list each record the restore would change\n"
           "  -q, --quiet    no summary line after a dry run; failures still\n"
           "  --json         with -n: the records as JSON objects a line, then the summary\n"
           "  --force        restore a file whose images all have one other length too\n"
           "                 (it looks like the log of another database)\n"
           "  --old FILE     before each record is written back, write it as it stands\n"
           "                 to FILE, a new old-record file: restora DATABASE FILE\n"
           "                 then redoes the run that this restore undoes\n"
           "  -h, --help     show this help and exit\n"
           "  -V, --version  show the version and exit\n"
           "  --             the words after it are names, even those beginning with '-'\n"
           "Short options may be bundled: -nq is -n -q.\n"
           "\n"
           "F10 (when standard input is a terminal) or Ctrl-C ends it between two\n"
           "records; the records written until then stay written.\n"
           "\n"
           "Exit status:\n"
           "  0      every record was written back, the usage screen was shown, or F10\n"
           "         ended the restore\n"
           "  1      a failure was reported on standard error, or records that the\n"
           "         file of --old could not give back were left as they were\n"
           "  2      wrong arguments, or a file of --old that exists already\n"
           "  128+N  a signal N (SIGINT, SIGTERM or SIGHUP) came, even once all was done\n"
           "\n"
           "Example:\n"
           "  restora PHONES PHONES.OLD\n";
}

// The problem may quote a word the user typed, as an unknown option does, so it passes through
// ShownText; the line ends are added outside that call. The text ends its own last line, and the
// caller adds none.
std::string WrongArgumentsText(std::string_view problem) {
    return "restora: " + console::ShownText(problem) +
           "\n"
           "Try 'restora --help' for more information.\n";
}

}  // namespace undo
