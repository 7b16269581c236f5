/*
 * The action runs in a forked child that first drops to another uid, and its text comes back
 * through a pipe. The parent drains the pipe and then collects the exit status. That status
 * separates a usable text from a refused switch, which gives nullopt, and from an abnormal end,
 * which gives a message instead.
 */
#include "another_user.h"

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <exception>

namespace testsupport {

namespace {

constexpr int kCannotSwitch = 3;  // the child's status when it could not become the user

[[noreturn]] void RunInChild(int output, uid_t user, gid_t group,
                             const std::function<std::string()>& action) {
    // Groups and gid go first, because setuid gives up the root rights those two calls need.
    if (::setgroups(0, nullptr) != 0 || ::setgid(group) != 0 || ::setuid(user) != 0 ||
        ::geteuid() == 0) {
        ::_exit(kCannotSwitch);
    }
    std::string text;
    try {
        text = action();
    } catch (const std::exception& failure) {
        text = std::string("exception: ") + failure.what();
    }
    // A write may take only part of the text, so the loop resumes at the first unsent byte.
    for (size_t written = 0; written < text.size();) {
        const ssize_t n = ::write(output, text.data() + written, text.size() - written);
        if (n <= 0) ::_exit(1);
        written += static_cast<size_t>(n);
    }
    ::_exit(0);
}

}  // namespace

std::optional<std::string> RunAsAnotherUser(const std::function<std::string()>& action) {
    const passwd* nobody = ::getpwnam("nobody");
    if (::geteuid() != 0 || nobody == nullptr || nobody->pw_uid == 0) return std::nullopt;
    int ends[2];
    if (::pipe(ends) != 0) return std::nullopt;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(ends[0]);
        ::close(ends[1]);
        return std::nullopt;
    }
    if (child == 0) {
        ::close(ends[0]);
        RunInChild(ends[1], nobody->pw_uid, nobody->pw_gid, action);
    }
    ::close(ends[1]);
    std::string text;
    char chunk[4096];
    // Reading to end of file before waitpid keeps a text larger than the pipe's buffer from
    // blocking the child forever.
    for (ssize_t n; (n = ::read(ends[0], chunk, sizeof chunk)) != 0;) {
        if (n < 0) break;
        text.append(chunk, static_cast<size_t>(n));
    }
    ::close(ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == kCannotSwitch) return std::nullopt;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return "the child ended abnormally (wait status " + std::to_string(status) + ")";
    }
    return text;
}

}  // namespace testsupport
