/*
 * Reads the one-line files under /proc/ID to tell whether a process or thread is running, blocked
 * or gone, and polls them until it blocks in a wanted system call. Each look takes a fresh state
 * from several separate reads, so the thread may move on between them; the waiting loop therefore
 * trusts only two matching looks in a row. Nothing is kept between calls. A file that cannot be
 * opened reads as an empty line, which is how a vanished process shows up.
 */
#include "asleep_in.h"

#include <sys/syscall.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace testsupport {
namespace {

constexpr auto kLookInterval = std::chrono::milliseconds(5);
constexpr auto kHangGuard = std::chrono::minutes(1);

std::string FirstLine(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

}  // namespace

ThreadState StateOf(pid_t id) {
    ThreadState state;
    const std::string folder = "/proc/" + std::to_string(id) + "/";
    // The state letter follows the command name in parentheses, which may hold anything.
    const std::string stat = FirstLine(folder + "stat");
    // The last parenthesis is the one that closes the name: in "42 (a) b) S 7" the first would
    // give 'b' as the state.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size()) {
        state.ended = true;
        return state;
    }
    const char letter = stat[close + 2];
    state.ended = letter == 'Z' || letter == 'X';
    state.asleep = letter == 'S' || letter == 'D';
    state.callLine = FirstLine(folder + "syscall");
    std::istringstream(state.callLine) >> state.systemCall;  // "running" leaves it -1
    state.waitsIn = FirstLine(folder + "wchan");
    return state;
}

bool WaitUntilAsleepIn(pid_t id, std::initializer_list<long> systemCalls) {
    const auto giveUp = std::chrono::steady_clock::now() + kHangGuard;
    std::string lastSeen;
    while (std::chrono::steady_clock::now() < giveUp) {
        const ThreadState state = StateOf(id);
        if (state.ended) return false;
        const bool inOne = state.asleep && std::find(systemCalls.begin(), systemCalls.end(),
                                                     state.systemCall) != systemCalls.end();
        if (inOne && state.callLine == lastSeen) return true;
        // A look outside the wanted calls clears the memory, so a match before it cannot pair with
        // one after it.
        lastSeen = inOne ? state.callLine : std::string();
        std::this_thread::sleep_for(kLookInterval);
    }
    return false;
}

bool WaitUntilWaitingForInput(pid_t id) {
    // Some architectures, arm64 among them, have no poll or select call of their own, only ppoll
    // and pselect6.
    return WaitUntilAsleepIn(id, {
#ifdef SYS_poll
                                     SYS_poll,
#endif
#ifdef SYS_select
                                     SYS_select,
#endif
                                     SYS_ppoll, SYS_pselect6});
}

std::vector<pid_t> ChildrenOf(pid_t id) {
    std::vector<pid_t> children;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        // The parent's id is the second field after the command name in parentheses.
        const std::string stat = FirstLine(entry.path() / "stat");
        const size_t close = stat.rfind(')');
        // The process may have ended since the folder was listed; its line is then empty.
        if (close == std::string::npos) continue;
        std::istringstream fields(stat.substr(close + 1));
        char state = 0;
        pid_t parent = 0;
        if (fields >> state >> parent && parent == id) children.push_back(std::stoi(name));
    }
    return children;
}

}  // namespace testsupport
