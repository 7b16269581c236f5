// Key decoding through the terminal device itself: byte strings as xterm and tmux send them
// go into a pseudo-terminal, and the device must give the key code or function-key event.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "console/console.h"
#include "console/keys.h"
#include "console/screen.h"
#include "console/terminal.h"
#include "terminal_pty.h"

namespace {

using console::FunctionKey;
using console::InputEvent;
using console::KeyCode;
using console_test::PseudoTerminal;
using console_test::ScopedEnvironment;
namespace key = console::key;

// isFunction tells which of the other two fields counts; the unused one holds a filler value.
struct Expected {
    bool isFunction = false;
    KeyCode key = 0;
    FunctionKey function = FunctionKey::kF1;
};
Expected Key(KeyCode code) {
    return {false, code, FunctionKey::kF1};
}
Expected Function(FunctionKey function) {
    return {true, 0, function};
}

struct KeyCase {
    const char* name;
    std::string bytes;
    Expected expected;
};

// Turns an event into words, so that a wait without a result can be compared as well and a failure
// reads clearly. A signal is named too, which keeps a quit signal from passing for a pressed F10.
std::string Describe(const std::optional<InputEvent>& event) {
    if (!event) return "nothing";
    if (event->kind == InputEvent::Kind::kFunctionKey) {
        return "function key " + std::to_string(static_cast<int>(event->function)) +
               (event->quitSignal != 0 ? " (signal " + std::to_string(event->quitSignal) + ")"
                                       : "");
    }
    return "key " + std::to_string(event->key);
}

// Must use the same wording as the overload for events, because the two results are compared as
// strings. It has no signal part: a key from the table has to arrive with quitSignal 0.
std::string Describe(const Expected& expected) {
    if (expected.isFunction)
        return "function key " + std::to_string(static_cast<int>(expected.function));
    return "key " + std::to_string(expected.key);
}

// The number after the semicolon names the modifiers: 2 Shift, 3 Alt, 5 Ctrl, 6 Ctrl and Shift.
// Function keys give the same event with any of these, while Ctrl gives Home, End, the page keys
// and the sideways arrows codes of their own. Characters outside ASCII come as UTF-8 and become
// their code page 437 byte: "\xc3\xa9" is 130. What has no code still gives one kUnknown event for
// all its bytes.
const KeyCase kKeyCases[] = {
    {"Backspace as DEL", "\x7f", Key(key::kBackspace)},
    {"Backspace as BS", "\x08", Key(key::kBackspace)},
    {"Tab", "\t", Key(key::kTab)},
    {"Ctrl-K", "\x0b", Key(key::kCtrlK)},
    {"Enter", "\r", Key(key::kEnter)},
    {"Esc alone", "\x1b", Key(key::kEsc)},
    {"space", " ", Key(32)},
    {"letter", "a", Key('a')},
    {"tilde", "~", Key(126)},
    {"Shift-Tab", "\x1b[Z", Key(key::kShiftTab)},
    {"Home keypad mode", "\x1bOH", Key(key::kHome)},
    {"Home normal mode", "\x1b[H", Key(key::kHome)},
    {"Home tmux", "\x1b[1~", Key(key::kHome)},
    {"End keypad mode", "\x1bOF", Key(key::kEnd)},
    {"End normal mode", "\x1b[F", Key(key::kEnd)},
    {"End tmux", "\x1b[4~", Key(key::kEnd)},
    {"Up keypad mode", "\x1bOA", Key(key::kUp)},
    {"Up normal mode", "\x1b[A", Key(key::kUp)},
    {"Down keypad mode", "\x1bOB", Key(key::kDown)},
    {"Down normal mode", "\x1b[B", Key(key::kDown)},
    {"Left keypad mode", "\x1bOD", Key(key::kLeft)},
    {"Left normal mode", "\x1b[D", Key(key::kLeft)},
    {"Right keypad mode", "\x1bOC", Key(key::kRight)},
    {"Right normal mode", "\x1b[C", Key(key::kRight)},
    {"PgUp", "\x1b[5~", Key(key::kPgUp)},
    {"PgDn", "\x1b[6~", Key(key::kPgDn)},
    {"Ins", "\x1b[2~", Key(key::kIns)},
    {"Del", "\x1b[3~", Key(key::kDel)},
    {"Ctrl-Left", "\x1b[1;5D", Key(key::kCtrlLeft)},
    {"Ctrl-Right", "\x1b[1;5C", Key(key::kCtrlRight)},
    {"Ctrl-End", "\x1b[1;5F", Key(key::kCtrlEnd)},
    {"Ctrl-PgDn", "\x1b[6;5~", Key(key::kCtrlPgDn)},
    {"Ctrl-Home", "\x1b[1;5H", Key(key::kCtrlHome)},
    {"Ctrl-PgUp", "\x1b[5;5~", Key(key::kCtrlPgUp)},
    {"F1", "\x1bOP", Function(FunctionKey::kF1)},
    {"Shift-F1", "\x1b[1;2P", Function(FunctionKey::kF1)},
    {"Ctrl-F1", "\x1b[1;5P", Function(FunctionKey::kF1)},
    {"Ctrl-Shift-F1", "\x1b[1;6P", Function(FunctionKey::kF1)},
    {"Alt-F1", "\x1b[1;3P", Function(FunctionKey::kF1)},
    {"F9", "\x1b[20~", Function(FunctionKey::kF9)},
    {"Shift-F9", "\x1b[20;2~", Function(FunctionKey::kF9)},
    {"Ctrl-F9", "\x1b[20;5~", Function(FunctionKey::kF9)},
    {"Ctrl-Shift-F9", "\x1b[20;6~", Function(FunctionKey::kF9)},
    {"Alt-F9", "\x1b[20;3~", Function(FunctionKey::kF9)},
    {"F10", "\x1b[21~", Function(FunctionKey::kF10)},
    {"Shift-F10", "\x1b[21;2~", Function(FunctionKey::kF10)},
    {"Ctrl-F10", "\x1b[21;5~", Function(FunctionKey::kF10)},
    {"Ctrl-Shift-F10", "\x1b[21;6~", Function(FunctionKey::kF10)},
    {"Alt-F10", "\x1b[21;3~", Function(FunctionKey::kF10)},
    {"Alt-1",
     "\x1b"
     "1",
     Function(FunctionKey::kF1)},
    {"Alt-9",
     "\x1b"
     "9",
     Function(FunctionKey::kF9)},
    {"Alt-0",
     "\x1b"
     "0",
     Function(FunctionKey::kF10)},
    {"e acute", "\xc3\xa9", Key(130)},
    {"u umlaut", "\xc3\xbc", Key(129)},
    {"full block", "\xe2\x96\x88", Key(219)},
    {"euro sign has no code page 437 byte", "\xe2\x82\xac", Key(key::kUnknown)},
    {"eighth note glyph is not Enter", "\xe2\x99\xaa", Key(key::kUnknown)},
    {"Ctrl-A", "\x01", Key(key::kUnknown)},
    {"Alt-x", "\x1bx", Key(key::kUnknown)},
    {"unknown sequence is swallowed whole", "\x1b[99~", Key(key::kUnknown)},
    {"F5 is no event", "\x1b[15~", Key(key::kUnknown)},
};

class TerminalKeys : public ::testing::TestWithParam<const char*> {};

TEST_P(TerminalKeys, EveryKeyOfTheTableGivesItsCodeOrEvent) {
    const ScopedEnvironment locale("LC_ALL", "C.UTF-8");
    PseudoTerminal pty(25, 80);
    auto backend = console::MakeTerminalBackendOn({pty.slave(), pty.slave(), GetParam()});
    pty.Drain();
    for (const KeyCase& keyCase : kKeyCases) {
        SCOPED_TRACE(keyCase.name);
        pty.Send(keyCase.bytes);
        const std::optional<InputEvent> event = backend->NextInput(console_test::kHangGuardMs);
        EXPECT_EQ(Describe(event), Describe(keyCase.expected));
        // Nothing of the sequence is left over to be read as another key.
        EXPECT_EQ(Describe(backend->NextInput(30)), "nothing");
    }
}

// Each terminal type gets the whole table, so the sequences of one must also be understood under
// the name of the other.
INSTANTIATE_TEST_SUITE_P(Terminals, TerminalKeys,
                         ::testing::Values("tmux-256color", "xterm-256color"));

// A terminal often sends other forms of the function keys than its TERM entry names (tmux
// with TERM=vt100 sends F9 as ESC [20~, terminfo names ESC O w): every common form of F1-F10
// gives its event or, for F2-F8, nothing but an unknown key, under every terminal's entry.
const KeyCase kFunctionKeyForms[] = {
    {"F1 xterm", "\x1bOP", Function(FunctionKey::kF1)},
    {"F1 old xterm with Shift", "\x1bO2P", Function(FunctionKey::kF1)},
    {"Shift-F1 xterm", "\x1b[1;2P", Function(FunctionKey::kF1)},
    {"F1 rxvt", "\x1b[11~", Function(FunctionKey::kF1)},
    {"F1 Linux console", "\x1b[[A", Function(FunctionKey::kF1)},
    {"F9 vt220", "\x1b[20~", Function(FunctionKey::kF9)},
    {"Ctrl-F9 xterm", "\x1b[20;5~", Function(FunctionKey::kF9)},
    {"F10 vt220", "\x1b[21~", Function(FunctionKey::kF10)},
    {"Alt-F10 xterm", "\x1b[21;3~", Function(FunctionKey::kF10)},
    {"F2 xterm", "\x1bOQ", Key(key::kUnknown)},
    {"F4 rxvt", "\x1b[14~", Key(key::kUnknown)},
    {"F5 Linux console", "\x1b[[E", Key(key::kUnknown)},
    {"F8 vt220", "\x1b[19~", Key(key::kUnknown)},
    {"Alt-9 after them",
     "\x1b"
     "9",
     Function(FunctionKey::kF9)},
};

class FunctionKeyForms : public ::testing::TestWithParam<const char*> {};

TEST_P(FunctionKeyForms, EveryFormGivesItsEventWhateverTheTerminfo) {
    const ScopedEnvironment locale("LC_ALL", "C.UTF-8");
    PseudoTerminal pty(25, 80);
    auto backend = console::MakeTerminalBackendOn({pty.slave(), pty.slave(), GetParam()});
    pty.Drain();
    for (const KeyCase& keyCase : kFunctionKeyForms) {
        SCOPED_TRACE(keyCase.name);
        pty.Send(keyCase.bytes);
        EXPECT_EQ(Describe(backend->NextInput(console_test::kHangGuardMs)),
                  Describe(keyCase.expected));
        EXPECT_EQ(Describe(backend->NextInput(30)), "nothing");
    }
}

INSTANTIATE_TEST_SUITE_P(Terminals, FunctionKeyForms,
                         ::testing::Values("vt100", "vt220", "linux", "rxvt", "xterm-256color",
                                           "tmux-256color"));

TEST(TerminalKeys, KeysTypedAheadComeInOrder) {
    const ScopedEnvironment locale("LC_ALL", "C.UTF-8");
    PseudoTerminal pty(25, 80);
    auto backend = console::MakeTerminalBackendOn({pty.slave(), pty.slave(), "tmux-256color"});
    pty.Send(
        "x\x1b[Ay\x1b"
        "9z");
    // Each of the five keys waited for however slow the machine; then anything more that comes.
    std::string seen;
    for (int typed = 0; typed < 5; ++typed)
        seen += Describe(backend->NextInput(console_test::kHangGuardMs)) + ";";
    while (const std::optional<InputEvent> event = backend->NextInput(100))
        seen += Describe(*event) + ";";
    EXPECT_EQ(seen, "key 120;key 1072;key 121;function key 1;key 122;");
}

TEST(TerminalSignals, QuitSignalsWakeAWaitAndArriveAsF10) {
    const ScopedEnvironment locale("LC_ALL", "C.UTF-8");
    PseudoTerminal pty(25, 80);
    // One device serves all three signals, so it must be ready for the next after each has been
    // delivered.
    auto backend = console::MakeTerminalBackendOn({pty.slave(), pty.slave(), "tmux-256color"});
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        // The pause lets the wait below begin first, so that the signal has to interrupt it.
        std::thread sender([signal] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            kill(getpid(), signal);
        });
        const std::optional<InputEvent> event = backend->NextInput(10000);
        sender.join();
        // The 2 is the numeric value of kF10.
        EXPECT_EQ(Describe(event), "function key 2 (signal " + std::to_string(signal) + ")");
        EXPECT_EQ(Describe(backend->NextInput(0)), "nothing");  // one signal, one event
    }
}

// The line is typed and echoed; a SIGTERM then ends it without Enter, and the quit waits for
// the next polling point.
TEST(TerminalSignals, AQuitSignalEndsALineBeingRead) {
    const ScopedEnvironment locale("LC_ALL", "C.UTF-8");
    PseudoTerminal pty(25, 80);
    // The calls below take no session argument, so this object has to stay alive until the last of
    // them.
    console::Session session(
        console::MakeTerminalBackendOn({pty.slave(), pty.slave(), "tmux-256color"}));
    bool quit = false;
    // The action holds a reference to the local flag and so must not run after this test has
    // ended.
    console::ArmFunctionKey(FunctionKey::kF10, [&quit] { quit = true; });
    // No Enter follows, so that only the signal can finish the line.
    pty.Send("ab\xc3\xa9");
    std::thread sender([&pty] {
        // The last character echoed: all three have been read, and the read waits for more.
        std::string output;
        while (output.find("\xc3\xa9") == std::string::npos) output += pty.Drain(20);
        kill(getpid(), SIGTERM);
    });
    const std::string line = console::ReadLine();
    sender.join();
    // The two UTF-8 bytes that were typed come back as the single code page 437 byte 0x82, and the
    // signal adds nothing to the text.
    EXPECT_EQ(line, "ab\x82");
    // ReadLine returns without running the armed action; it is Poll that runs it.
    EXPECT_FALSE(quit);
    console::Poll();
    EXPECT_TRUE(quit);
}

TEST(TerminalSignals, EndingTheDeviceRestoresModesAndHandlers) {
    const ScopedEnvironment locale("LC_ALL", "C.UTF-8");
    PseudoTerminal pty(25, 80);
    termios before{};
    tcgetattr(pty.slave(), &before);
    struct sigaction handlerBefore {};
    // With a null second argument sigaction changes nothing and only reports the present handler.
    sigaction(SIGINT, nullptr, &handlerBefore);
    std::string output;
    {
        auto backend = console::MakeTerminalBackendOn({pty.slave(), pty.slave(), "tmux-256color"});
        termios during{};
        tcgetattr(pty.slave(), &during);
        EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0u);
        // Takes away what the device wrote at its start, so that the text read after the block
        // comes only from its ending.
        output = pty.Drain();
    }
    const std::string closing = pty.Drain();
    termios after{};
    tcgetattr(pty.slave(), &after);
    struct sigaction handlerAfter {};
    sigaction(SIGINT, nullptr, &handlerAfter);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(handlerAfter.sa_handler, handlerBefore.sa_handler);
    EXPECT_NE(output.find("\x1b[?1049h"), std::string::npos) << "the alternate screen is used";
    EXPECT_NE(closing.find("\x1b[?1049l"), std::string::npos) << "the alternate screen is left";
}

// Reads the pseudo-terminal until the text has come, or until it has been quiet for long
// enough that the text will not come any more.
bool OutputReaches(const PseudoTerminal& pty, const std::string& text) {
    // All the output is kept, not just the latest piece, because the text may be split between two
    // reads.
    std::string output;
    for (int quietRounds = 0; quietRounds < 100;) {
        const std::string more = pty.Drain(50);
        // Only an unbroken row of 100 empty reads gives up; any output starts the count again.
        quietRounds = more.empty() ? quietRounds + 1 : 0;
        output += more;
        if (output.find(text) != std::string::npos) return true;
    }
    return false;
}

// A job as a shell with job control starts it: a session leader owns the terminal, and the
// device runs in a process group of its own, in the foreground, showing the model text until
// a quit signal ends it. (A stop by Ctrl-Z is discarded in an orphaned process group, so a
// plain child of the test, under a runner without job control, would never stop.)
struct ModelJob {
    // The -1 stays in place when a step of the start fails, and the test refuses to go on without
    // two positive numbers. That matters because kill with -1 would signal every process it may.
    pid_t leader = -1;
    pid_t device = -1;
};

ModelJob StartShowingTheModel(const PseudoTerminal& pty) {
    // The device is a child of the leader, not of the test, so its process number has to come back
    // through this pipe.
    int pidPipe[2];
    if (pipe(pidPipe) != 0) return {};
    const pid_t leader = fork();
    if (leader != 0) {
        // The test's copy of the writing end must be closed before the read: if the leader ends
        // early, the read then sees the end of the pipe instead of blocking.
        close(pidPipe[1]);
        pid_t device = -1;
        if (read(pidPipe[0], &device, sizeof device) != sizeof device) device = -1;
        close(pidPipe[0]);
        return {leader, device};
    }
    close(pidPipe[0]);
    // A failure here ends the leader before it has written, which the test sees as a device of -1.
    if (setsid() < 0 || ioctl(pty.slave(), TIOCSCTTY, 0) != 0) _exit(13);
    const pid_t device = fork();
    if (device == 0) {
        // A background process that calls tcsetpgrp is sent SIGTTOU, which would stop it before it
        // got the foreground.
        signal(SIGTTOU, SIG_IGN);  // taking the foreground from the background, as shells do
        setpgid(0, 0);
        tcsetpgrp(pty.slave(), getpgrp());
        // Set back before the device starts, so that the device runs with the default action of an
        // ordinary job.
        signal(SIGTTOU, SIG_DFL);
        {
            auto backend =
                console::MakeTerminalBackendOn({pty.slave(), pty.slave(), "tmux-256color"});
            console::Screen screen;
            console::WriteText(screen, "The model text", false);
            backend->Present(screen, true);
            for (;;) {
                // Only F10 leaves the loop, and the SIGTERM from the test arrives as one. Other
                // events are passed over, so being stopped and continued does not end the job.
                const std::optional<InputEvent> event = backend->NextInput(-1);
                if (event && event->kind == InputEvent::Kind::kFunctionKey &&
                    event->function == FunctionKey::kF10)
                    break;
            }
        }
        // The inner block has closed by now, so the device has already been destroyed; _exit
        // itself would run no destructor.
        _exit(0);
    }
    // Parent and child both set the group, so it exists whichever of them runs first, and in any
    // case before the test learns the number.
    setpgid(device, device);
    [[maybe_unused]] const ssize_t sent = write(pidPipe[1], &device, sizeof device);
    int status = 0;
    // Without WUNTRACED this does not return when the device is stopped. The leader has to live on
    // through the stop: it owns the terminal, and its being there keeps the device's group from
    // being orphaned.
    while (waitpid(device, &status, 0) != device) {
    }
    // Hands the device's exit status on to the test; 99 means that a signal killed it.
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 99);
}

// Waits until the process is stopped, as /proc tells it.
bool BecomesStopped(pid_t pid) {
    // Looks up to 200 times with 50 ms between, about ten seconds in all.
    for (int i = 0; i < 200; ++i) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        // The line has the form "12 (name) T ...". The name may itself contain blanks or brackets,
        // so the last ')' is looked for; the state letter is two places after it.
        const size_t close = line.rfind(')');
        if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'T') {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// The parameter is the signal that stops the device.
class TerminalStop : public ::testing::TestWithParam<int> {};

// Stopped by Ctrl-Z, or by a signal the program never sees (SIGSTOP); meanwhile the shell
// turns line editing and echo back on. On continuing the device takes its modes back and
// draws the whole screen again.
TEST_P(TerminalStop, ContinuingTakesTheTerminalBackAndRedraws) {
    const ScopedEnvironment locale("LC_ALL", "C.UTF-8");
    PseudoTerminal pty(25, 80);
    const ModelJob job = StartShowingTheModel(pty);
    ASSERT_GT(job.leader, 0);
    ASSERT_GT(job.device, 0);
    // The text on the screen proves that the device is running; a stop sent earlier could hit it
    // during its setup.
    ASSERT_TRUE(OutputReaches(pty, "The model text"));

    kill(job.device, GetParam());
    // The modes may be changed only after the stop is certain, as the shell takes over the
    // terminal only then.
    ASSERT_TRUE(BecomesStopped(job.device)) << "the device did not stop";
    termios shell{};
    tcgetattr(pty.slave(), &shell);
    shell.c_lflag |= ICANON | ECHO;
    tcsetattr(pty.slave(), TCSANOW, &shell);
    // Removes the first drawing from the buffer, so that the text found after SIGCONT must have
    // been drawn again.
    pty.Drain();

    kill(job.device, SIGCONT);
    EXPECT_TRUE(OutputReaches(pty, "The model text")) << "the screen is not drawn again";
    termios continued{};
    // Read only after the wait for the redraw, which gives the continued device time to set its
    // modes.
    tcgetattr(pty.slave(), &continued);
    EXPECT_EQ(continued.c_lflag & (ICANON | ECHO), 0u);

    kill(job.device, SIGTERM);
    int status = 0;
    // Waiting for the leader covers both processes, as it ends only after the device has.
    ASSERT_EQ(waitpid(job.leader, &status, 0), job.leader);
    // A zero passes through both: the device left its loop by F10 and the leader handed its status
    // on.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

INSTANTIATE_TEST_SUITE_P(CtrlZAndSigstop, TerminalStop, ::testing::Values(SIGTSTP, SIGSTOP));

TEST(TerminalDevice, RefusesWhatItCannotRunOn) {
    PseudoTerminal pty(25, 80);
    // The ends of a pipe are valid open descriptors that are not terminals, which is just the
    // property under test.
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    struct Refusal {
        const char* name;
        const char* locale;
        int input;
        int output;
    };
    // Each case replaces one side and leaves the other a real terminal, so the input and the
    // output have to be checked separately.
    const Refusal refusals[] = {
        {"input not a terminal", "C.UTF-8", pipeFds[0], pty.slave()},
        {"output not a terminal", "C.UTF-8", pty.slave(), pipeFds[1]},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        const ScopedEnvironment locale("LC_ALL", refusal.locale);
        EXPECT_THROW(
            console::MakeTerminalBackendOn({refusal.input, refusal.output, "tmux-256color"}),
            console::DeviceError);
    }
    close(pipeFds[0]);
    close(pipeFds[1]);
}

}  // namespace
