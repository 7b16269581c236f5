#pragma once
// A pseudo-terminal for driving the terminal devices in tests: keys go in at the master side,
// and what the device sends to the terminal is read back from it.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

namespace console_test {

// A wait for an event that must come, as a read's timeout: far beyond any slow machine, so
// that only a device that never delivers it fails, after a minute rather than never.
constexpr int kHangGuardMs = 60000;

class PseudoTerminal {
  public:
    PseudoTerminal(int rows, int columns) {
        winsize size{};
        size.ws_row = static_cast<unsigned short>(rows);
        size.ws_col = static_cast<unsigned short>(columns);
        if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
            throw std::runtime_error("openpty failed");
        }
    }
    ~PseudoTerminal() {
        close(master_);
        close(slave_);
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    int slave() const { return slave_; }

    void Resize(int rows, int columns) const {
        winsize size{};
        size.ws_row = static_cast<unsigned short>(rows);
        size.ws_col = static_cast<unsigned short>(columns);
        ioctl(master_, TIOCSWINSZ, &size);
    }

    void Send(std::string_view bytes) const {
        if (write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
            throw std::runtime_error("writing to the pseudo-terminal failed");
        }
    }

    // Everything the device sent, read until the terminal has been quiet for quietMs.
    std::string Drain(int quietMs = 50) const {
        std::string out;
        char chunk[4096];
        pollfd watched{master_, POLLIN, 0};
        while (poll(&watched, 1, quietMs) > 0) {
            const ssize_t got = read(master_, chunk, sizeof chunk);
            if (got <= 0) break;
            out.append(chunk, static_cast<size_t>(got));
        }
        return out;
    }

  private:
    int master_ = -1;
    int slave_ = -1;
};

// Sets an environment variable for the life of a test, then puts the old value back.
class ScopedEnvironment {
  public:
    ScopedEnvironment(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            had_ = true;
            old_ = old;
        }
        setenv(name, value, 1);
    }
    ~ScopedEnvironment() {
        if (had_) {
            setenv(name_, old_.c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  private:
    const char* name_;
    bool had_ = false;
    std::string old_;
};

}  // namespace console_test
