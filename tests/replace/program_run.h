#pragma once
// The built program started as a shell starts it, with its three streams where a test wants
// them, and what a person sees on a terminal that shows its output.

#include <string>
#include <vector>

namespace replace_test {

// Runs swapwright in dir with standard input from /dev/null, standard output to outFd and
// standard error to errFd; returns its exit status (-1 when it did not exit).
int RunProgramOn(const std::string& dir, const std::vector<std::string>& arguments, int outFd,
                 int errFd);
// The same for the program named ("swapwright" or "restora").
int RunNamedProgramOn(const std::string& program, const std::string& dir,
                      const std::vector<std::string>& arguments, int outFd, int errFd);
// The same with standard input from inFd (a pipe, a file or a terminal).
int RunProgramFrom(const std::string& dir, const std::vector<std::string>& arguments, int inFd,
                   int outFd, int errFd);
// The same in the locale given ("C.UTF-8"): the environment's own locale variables are left
// out and LC_ALL set to it.
int RunProgramInLocale(const std::string& dir, const std::vector<std::string>& arguments, int outFd,
                       int errFd, const std::string& locale);

// A pseudo-terminal of the given size that both streams of a run share, as a shell's
// terminal is shared. With holdMs, a run writing more than the terminal holds is left
// waiting in that write for holdMs before its bytes are read. Each of environment's
// "NAME=VALUE" is set for the run, and each "NAME" alone taken out of its environment.
struct SharedTerminalRun {
    int status = -1;
    std::string bytes;  // everything the run sent, as the terminal got it
};
SharedTerminalRun RunOnSharedTerminal(const std::string& dir,
                                      const std::vector<std::string>& arguments, int columns,
                                      int holdMs = 0,
                                      const std::vector<std::string>& environment = {});

// The rows a terminal of that width shows after bytes, without their trailing blanks and
// without empty rows at the end: carriage returns, line ends and wrapping at the right edge
// are done as a terminal does them, and control sequences (colours) take no cell.
std::vector<std::string> SeenRows(const std::string& bytes, int columns);
// Lines as a terminal of that width shows them, each wrapped at its right edge.
std::vector<std::string> WrappedRows(const std::vector<std::string>& lines, int columns);

}  // namespace replace_test
