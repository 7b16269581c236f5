// Runs a command on a pseudo-terminal of its own (its controlling terminal, 80 columns) and
// answers its questions: before each key of KEYS it reads what the command shows up to the
// next "[q]uit ", so that no key is sent before its question. Then it reads to the end and
// prints what the terminal showed, its CR LF line ends as LF, and exits with the command's
// status. For the README's transcripts of --confirm.
//
//   answer_driver KEYS COMMAND [ARGUMENT]...

#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

constexpr std::string_view kQuestionEnd = "[q]uit ";
constexpr int kQuietLimitMs = 60000;  // a command silent this long is stuck

bool ReadSome(int master, std::string& shown) {
    pollfd watched{master, POLLIN, 0};
    if (poll(&watched, 1, kQuietLimitMs) <= 0) return false;
    char chunk[4096];
    const ssize_t got = read(master, chunk, sizeof chunk);
    if (got <= 0) return false;
    shown.append(chunk, static_cast<size_t>(got));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: answer_driver KEYS COMMAND [ARGUMENT]...\n", stderr);
        return 2;
    }
    const std::string keys = argv[1];
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    int master = -1;
    const pid_t child = forkpty(&master, nullptr, nullptr, &size);
    if (child < 0) return 125;
    if (child == 0) {
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    std::string shown;
    size_t lookedAt = 0;
    for (const char key : keys) {
        size_t found;
        while ((found = shown.find(kQuestionEnd, lookedAt)) == std::string::npos) {
            if (!ReadSome(master, shown)) break;
        }
        if (found == std::string::npos) break;
        lookedAt = found + kQuestionEnd.size();
        if (write(master, &key, 1) != 1) break;
    }
    while (ReadSome(master, shown)) {
    }
    int status = 0;
    waitpid(child, &status, 0);
    std::string text;
    for (size_t i = 0; i < shown.size(); ++i) {
        if (shown[i] == '\r' && i + 1 < shown.size() && shown[i + 1] == '\n') continue;
        text += shown[i];
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
