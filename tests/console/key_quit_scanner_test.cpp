// The command-line device's reading of a terminal: F10 and Alt-0 end the program, every
// other byte is dropped.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "console/key_decoder.h"
#include "console/keys.h"
#include "console/terminal.h"
#include "terminal_pty.h"

namespace {

// How many quit keys the scanner finds in the bytes, with an Esc delay passing at each '|'.
int QuitKeysIn(const std::string& bytes) {
    // One scanner reads the whole string, since its answer for a byte depends on the bytes before
    // it: the '~' of "\x1b[21~" counts only after the four bytes that lead up to it.
    console::QuitKeyScanner scanner;
    int found = 0;
    for (const char byte : bytes) {
        // The '|' is taken here and never reaches the scanner, so a case cannot use it as a typed
        // character.
        if (byte == '|') {
            scanner.Timeout();
        } else if (scanner.Feed(static_cast<uint8_t>(byte))) {
            ++found;
        }
    }
    return found;
}

TEST(QuitKeyScanner, FindsF10AndAltZeroAndNothingElse) {
    struct Case {
        const char* name;
        std::string bytes;
        int quitKeys;
    };
    // "\x1b" and "0" are separate literals because a hex escape takes in every hex digit that
    // follows: "\x1b0" would be one escape, not Esc and a zero. "\x1b[21~" needs no split, as '['
    // is not a hex digit.
    const Case cases[] = {
        {"F10", "\x1b[21~", 1},
        {"Shift-F10", "\x1b[21;2~", 1},
        {"Ctrl-F10", "\x1b[21;5~", 1},
        {"Alt-F10", "\x1b[21;3~", 1},
        {"Alt-0",
         "\x1b"
         "0",
         1},
        {"F10 among typed text", "ab\x1b[21~cd", 1},
        {"two presses",
         "\x1b[21~\x1b"
         "0",
         2},
        {"F9", "\x1b[20~", 0},
        {"F11", "\x1b[23~", 0},
        {"F1 of a keypad-mode terminal", "\x1bOP", 0},
        {"a digit zero alone", "0", 0},
        {"Esc, a pause, then zero", "\x1b|0", 0},
        {"Esc then text", "\x1bx0", 0},
        {"a sequence cut short", "\x1b[2", 0},
        {"Esc starting over inside a sequence", "\x1b[2\x1b[21~", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QuitKeysIn(c.bytes), c.quitKeys) << c.name;
    }
}

// The forms of F1-F10 that terminfo did not name, read after their Esc up to the byte that
// ends them; only F1, F9 and F10 are events, and nothing is one by a near miss.
TEST(ControlSequenceDecoder, FunctionKeyFormsAndTheirNearMisses) {
    struct Case {
        const char* sequence;
        int function;  // 1, 9 or 10; 0: no event
    };
    const Case cases[] = {
        {"OP", 1},     {"O5P", 1},   {"[1;2P", 1},  {"[11~", 1},   {"[11;5~", 1}, {"[11^", 1},
        {"[[A", 1},    {"[20~", 9},  {"[20;2~", 9}, {"[20^", 9},   {"[21~", 10},  {"[21;16~", 10},
        {"[21^", 10},  {"OQ", 0},    {"OS", 0},     {"OT", 0},     {"[[E", 0},    {"[[F", 0},
        {"[15~", 0},   {"[16~", 0},  {"[19~", 0},   {"[22~", 0},   {"[23~", 0},   {"[1~", 0},
        {"[P", 0},     {"[2;2P", 0}, {"[1;1P", 0},  {"[1;17P", 0}, {"[1;P", 0},   {"O1P", 0},
        {"[20;5^", 0}, {"[20;~", 0}, {"[020~", 0},  {"[11x", 0},   {"[1;5D", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sequence);
        EXPECT_TRUE(console::EndsControlSequence(c.sequence));
        const console::InputEvent event = console::DecodeControlSequence(c.sequence);
        const int function = event.kind != console::InputEvent::Kind::kFunctionKey ? 0
                             : event.function == console::FunctionKey::kF1         ? 1
                             : event.function == console::FunctionKey::kF9         ? 9
                                                                                   : 10;
        EXPECT_EQ(function, c.function);
        if (function == 0) {
            EXPECT_EQ(event.key, console::key::kUnknown);
        }
    }
    // Not ended yet: a parameter, the Linux console's "[[", an Esc's first byte alone.
    for (const char* sequence : {"[", "[2", "[20;", "[[", "O", "O5"})
        EXPECT_FALSE(console::EndsControlSequence(sequence)) << sequence;
}

TEST(CommandLineDevice, ReadsF10QuietlyAndRestoresTheTerminal) {
    console_test::PseudoTerminal pty(25, 80);
    termios before{};
    tcgetattr(pty.slave(), &before);
    {
        auto backend = console::MakeCommandLineBackendOn(pty.slave());
        termios during{};
        tcgetattr(pty.slave(), &during);
        EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0u);
        EXPECT_NE(during.c_lflag & ISIG, 0u) << "Ctrl-C still interrupts";

        pty.Send("typed text");
        EXPECT_FALSE(backend->NextInput(100).has_value());
        pty.Send("\x1b[21~");
        const std::optional<console::InputEvent> f10 =
            backend->NextInput(console_test::kHangGuardMs);
        ASSERT_TRUE(f10.has_value());
        EXPECT_EQ(f10->kind, console::InputEvent::Kind::kFunctionKey);
        EXPECT_EQ(f10->function, console::FunctionKey::kF10);
        EXPECT_EQ(f10->quitSignal, 0);

        std::thread sender([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            kill(getpid(), SIGINT);
        });
        const std::optional<console::InputEvent> quit = backend->NextInput(10000);
        sender.join();
        ASSERT_TRUE(quit.has_value());
        EXPECT_EQ(quit->function, console::FunctionKey::kF10);
        EXPECT_EQ(quit->quitSignal, SIGINT);
        EXPECT_EQ(pty.Drain(), "") << "nothing typed is echoed";
    }
    termios after{};
    tcgetattr(pty.slave(), &after);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
}

// What a background job (started with &) does: its process group is not the terminal's
// foreground group. Changing the modes would stop it; it leaves them alone and still ends on
// a quit signal. Runs in a grandchild whose session has the pseudo-terminal as its
// controlling terminal, and tells what happened by its exit status.
int RunDeviceInABackgroundJob(int slave, const termios& before) {
    const pid_t job = fork();
    // The codes 10 to 13 mean that the setup failed or the job was killed; 2 to 4 are the findings
    // that the test names.
    if (job < 0) return 10;
    if (job == 0) {
        // The session leader's group stays in the foreground, so a group of its own puts the job
        // in the background.
        setpgid(0, 0);
        // Ignored signals stay ignored across fork, and with SIGTTOU ignored a background job
        // could change the modes without being stopped. The default action makes such an attempt
        // show as a stop.
        signal(SIGTTOU, SIG_DFL);
        signal(SIGTTIN, SIG_DFL);
        int status = 0;
        {
            auto backend = console::MakeCommandLineBackendOn(slave);
            termios during{};
            tcgetattr(slave, &during);
            if (during.c_lflag != before.c_lflag) status = 3;
            // The signal is raised before the wait begins, so the device has to hold on to it
            // until NextInput is called.
            raise(SIGTERM);
            const std::optional<console::InputEvent> quit = backend->NextInput(10000);
            if (!quit || quit->function != console::FunctionKey::kF10) status = 4;
        }
        // _exit keeps this copy of the test program from running the exit handlers and flushing
        // the output buffers it got from its parent.
        _exit(status);
    }
    int status = 0;
    // WUNTRACED makes the call return for a stopped job as well; without it a stop would leave
    // this process waiting for ever.
    if (waitpid(job, &status, WUNTRACED) != job) return 11;
    if (WIFSTOPPED(status)) {
        // SIGKILL ends even a stopped process, and the second waitpid collects it.
        kill(job, SIGKILL);
        waitpid(job, nullptr, 0);
        return 2;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 12;
}

TEST(CommandLineDevice, InABackgroundJobLeavesTheTerminalAloneAndIsNotStopped) {
    console_test::PseudoTerminal pty(25, 80);
    termios before{};
    tcgetattr(pty.slave(), &before);
    // The child can call setsid because a freshly forked process does not lead a process group;
    // the test itself keeps its own session and terminal.
    const pid_t session = fork();
    ASSERT_GE(session, 0);
    if (session == 0) {
        // setsid must come first: only a session leader without a controlling terminal can take
        // one with TIOCSCTTY.
        if (setsid() < 0 || ioctl(pty.slave(), TIOCSCTTY, 0) != 0) _exit(13);
        _exit(RunDeviceInABackgroundJob(pty.slave(), before));
    }
    int status = 0;
    ASSERT_EQ(waitpid(session, &status, 0), session);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_NE(WEXITSTATUS(status), 2) << "the job was stopped";
    EXPECT_NE(WEXITSTATUS(status), 3) << "the modes were changed";
    EXPECT_NE(WEXITSTATUS(status), 4) << "the quit signal did not arrive as F10";
    // Catches the setup codes too, which have no message of their own above.
    EXPECT_EQ(WEXITSTATUS(status), 0);
    termios after{};
    tcgetattr(pty.slave(), &after);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
}

}  // namespace
