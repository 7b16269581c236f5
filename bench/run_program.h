#pragma once
// Runs a program whole, as the benchmarks that time or measure a process need it.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace benchdb {

// Runs a program to its end with no terminal (its input, output and errors /dev/null): its
// exit status, or -1 when it could not be started or did not exit. `usage`, when given, gets
// the processor time the program used.
inline int Spawn(const std::vector<std::string>& arguments, rusage* usage = nullptr) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    int status = -1;
    if (::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int waited = 0;
        rusage ignored{};
        if (::wait4(child, &waited, 0, usage ? usage : &ignored) == child && WIFEXITED(waited)) {
            status = WEXITSTATUS(waited);
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    return status;
}

}  // namespace benchdb
