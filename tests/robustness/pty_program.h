#pragma once
// The built swapwright on a pseudo-terminal of its own: keys go in at the master side, what
// it draws is collected, and the master can be closed to hang the terminal up.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "asleep_in.h"

namespace robustness {

inline std::string SwapwrightPath() {
    return std::string(SW_BINARY_DIR) + "/src/replace/swapwright";
}

// F9, F10 and Tab as an xterm sends them.
inline constexpr std::string_view kF9 = "\x1b[20~";
inline constexpr std::string_view kF10 = "\x1b[21~";
inline constexpr std::string_view kTab = "\t";

inline constexpr int kHangGuardSeconds = 60;

class PtyProgram {
  public:
    // Starts program in directory. With controllingTerminal the terminal becomes the child's
    // controlling terminal (closing the master then also sends SIGHUP); without it, a hang-up
    // shows only as the end of the terminal's input.
    PtyProgram(const std::string& program, const std::string& directory, bool controllingTerminal) {
        winsize size{};
        size.ws_row = 25;
        size.ws_col = 80;
        int slave = -1;
        if (openpty(&master_, &slave, nullptr, nullptr, &size) != 0)
            throw std::runtime_error("openpty");
        pid_ = fork();
        if (pid_ < 0) throw std::runtime_error("fork");
        if (pid_ == 0) {
            setsid();
            if (controllingTerminal) ioctl(slave, TIOCSCTTY, 0);
            dup2(slave, 0);
            dup2(slave, 1);
            dup2(slave, 2);
            close(master_);
            if (slave > 2) close(slave);
            if (chdir(directory.c_str()) != 0) _exit(126);
            setenv("TERM", "xterm", 1);
            setenv("LANG", "C.UTF-8", 1);
            execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(slave);
    }
    ~PtyProgram() {
        if (pid_ > 0 && !status_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        CloseMaster();
    }
    PtyProgram(const PtyProgram&) = delete;
    PtyProgram& operator=(const PtyProgram&) = delete;

    pid_t pid() const { return pid_; }

    // A key that comes while a screen is still drawn is forgotten by design, so the bytes go
    // once the program waits for input, however slowly it drew.
    void Send(std::string_view bytes) const {
        if (!testsupport::WaitUntilWaitingForInput(pid_)) {
            throw std::runtime_error("the program never waited for input");
        }
        if (write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
            throw std::runtime_error("writing to the pseudo-terminal failed");
        }
    }

    // Collects output until it holds text after byte from (true), or seconds have passed:
    // a guard against a hang, far beyond what a slow or loaded machine needs.
    bool WaitFor(std::string_view text, size_t from = 0, int seconds = kHangGuardSeconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (output_.find(text, from) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline || !ReadSome(100)) {
                if (std::chrono::steady_clock::now() > deadline) return false;
            }
        }
        return true;
    }

    const std::string& output() const { return output_; }

    void Resize(int rows, int columns) const {
        winsize size{};
        size.ws_row = static_cast<unsigned short>(rows);
        size.ws_col = static_cast<unsigned short>(columns);
        ioctl(master_, TIOCSWINSZ, &size);
        kill(pid_, SIGWINCH);
    }

    void CloseMaster() {
        if (master_ >= 0) close(master_);
        master_ = -1;
    }

    // The wait status once the program has ended, or empty when it is still running after
    // the given time (it is then killed).
    std::optional<int> WaitForExit(int seconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            if (master_ >= 0) ReadSome(20);
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                status_ = status;
                if (master_ >= 0)
                    while (ReadSome(50)) {
                    }
                return status_;
            }
            if (master_ < 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        status_ = -1;
        return std::nullopt;
    }

  private:
    bool ReadSome(int waitMs) {
        pollfd watched{master_, POLLIN, 0};
        if (poll(&watched, 1, waitMs) <= 0) return false;
        char chunk[4096];
        const ssize_t got = read(master_, chunk, sizeof chunk);
        if (got <= 0) return false;
        output_.append(chunk, static_cast<size_t>(got));
        return true;
    }

    int master_ = -1;
    pid_t pid_ = -1;
    std::optional<int> status_;
    std::string output_;
};

}  // namespace robustness
