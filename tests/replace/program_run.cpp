#include "program_run.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string_view>
#include <thread>

#include "asleep_in.h"

extern char** environ;

namespace replace_test {
namespace {

// A run silent on its terminal this long is taken as hung: far beyond any slow machine.
constexpr int kQuietGuardMs = 60000;

// Whether the variable "NAME=VALUE" is one that the change "NAME=..." or "NAME" sets.
bool SetBy(std::string_view variable, std::string_view change) {
    const std::string_view name = change.substr(0, change.find('='));
    return variable.starts_with(name) && variable.substr(name.size()).starts_with('=');
}

pid_t Start(const std::string& dir, const std::vector<std::string>& arguments, int outFd, int errFd,
            const std::string& locale = "", int inFd = -1,
            const std::string& program = "swapwright",
            const std::vector<std::string>& environment = {}) {
    std::vector<std::string> variables;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string_view text(*variable);
        if (!locale.empty() && (text.starts_with("LC_") || text.starts_with("LANG"))) continue;
        if (std::any_of(environment.begin(), environment.end(),
                        [&](const std::string& change) { return SetBy(text, change); }))
            continue;
        variables.emplace_back(text);
    }
    if (!locale.empty()) variables.push_back("LC_ALL=" + locale);
    for (const std::string& change : environment)
        if (change.find('=') != change.npos) variables.push_back(change);
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::vector<std::string> words = {program == "restora" ? SW_BINARY_DIR "/src/undo/restora"
                                                           : SW_BINARY_DIR
                                          "/src/replace/swapwright"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (inFd < 0) {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    } else {
        posix_spawn_file_actions_adddup2(&actions, inFd, 0);
    }
    posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    posix_spawn_file_actions_adddup2(&actions, errFd, 2);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? child : -1;
}

// Reaps the child; -1 stands for one that did not start or was ended by a signal, and no exit
// status can equal it.
int Wait(pid_t child) {
    if (child < 0) return -1;
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int RunProgramOn(const std::string& dir, const std::vector<std::string>& arguments, int outFd,
                 int errFd) {
    return Wait(Start(dir, arguments, outFd, errFd));
}

int RunNamedProgramOn(const std::string& program, const std::string& dir,
                      const std::vector<std::string>& arguments, int outFd, int errFd) {
    return Wait(Start(dir, arguments, outFd, errFd, "", -1, program));
}

int RunProgramFrom(const std::string& dir, const std::vector<std::string>& arguments, int inFd,
                   int outFd, int errFd) {
    return Wait(Start(dir, arguments, outFd, errFd, "", inFd));
}

int RunProgramInLocale(const std::string& dir, const std::vector<std::string>& arguments, int outFd,
                       int errFd, const std::string& locale) {
    return Wait(Start(dir, arguments, outFd, errFd, locale));
}

SharedTerminalRun RunOnSharedTerminal(const std::string& dir,
                                      const std::vector<std::string>& arguments, int columns,
                                      int holdMs, const std::vector<std::string>& environment) {
    SharedTerminalRun run;
    int master = -1, slave = -1;
    winsize size{};
    size.ws_row = 25;
    size.ws_col = static_cast<unsigned short>(columns);
    if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) return run;
    const pid_t child = Start(dir, arguments, slave, slave, "", -1, "swapwright", environment);
    close(slave);
    // The hold counts from the moment the run waits in a write to the full terminal: by the
    // run's own clock at least that long has passed when reading starts, however slow the
    // machine was to get it there. A run whose output fits is not held.
    if (holdMs > 0 && testsupport::WaitUntilAsleepIn(child, {SYS_write, SYS_writev})) {
        std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
    }
    char chunk[4096];
    pollfd watched{master, POLLIN, 0};
    // Once the program has ended and closed the terminal, reading it fails.
    while (poll(&watched, 1, kQuietGuardMs) > 0) {
        const ssize_t got = read(master, chunk, sizeof chunk);
        if (got <= 0) break;
        run.bytes.append(chunk, static_cast<size_t>(got));
    }
    close(master);
    run.status = Wait(child);
    return run;
}

std::vector<std::string> SeenRows(const std::string& bytes, int columns) {
    const size_t width = static_cast<size_t>(columns);
    std::vector<std::string> rows(1);
    size_t column = 0;
    for (size_t at = 0; at < bytes.size(); ++at) {
        const char byte = bytes[at];
        if (byte == '\x1b' && at + 1 < bytes.size() && bytes[at + 1] == '[') {
            // A control sequence (a colour, say) takes no cell: its parameters and
            // intermediate bytes, then its final byte, are passed over.
            at += 2;
            while (at < bytes.size() && (bytes[at] < '@' || bytes[at] > '~')) ++at;
        } else if (byte == '\r') {
            column = 0;
        } else if (byte == '\n') {
            rows.emplace_back();
        } else {
            // A character past the last column goes to the start of the next row.
            if (column == width) {
                rows.emplace_back();
                column = 0;
            }
            std::string& row = rows.back();
            if (row.size() <= column) row.resize(column + 1, ' ');
            row[column++] = byte;
        }
    }
    for (std::string& row : rows) row.erase(row.find_last_not_of(' ') + 1);
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    return rows;
}

std::vector<std::string> WrappedRows(const std::vector<std::string>& lines, int columns) {
    const size_t width = static_cast<size_t>(columns);
    std::vector<std::string> rows;
    for (const std::string& line : lines) {
        // The test for 0 gives an empty line its one row. At width 80 a line of 170 characters
        // gives 80, 80 and 10; the width must not be 0, or the loop would not end.
        for (size_t at = 0; at == 0 || at < line.size(); at += width)
            rows.push_back(line.substr(at, width));
    }
    return rows;
}

}  // namespace replace_test
