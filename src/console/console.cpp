#include "console/console.h"

#include <array>
#include <cmath>
#include <deque>
#include <stdexcept>

namespace console {

namespace {

// What the console knows of one function key.
struct KeyEvents {
    bool armed = false;
    std::shared_ptr<const std::function<void()>> handler;  // shared: a handler may replace itself
    bool pending = false;     // pressed; the handler runs at the next polling point
    bool running = false;     // its handler runs and has not re-armed the key
    bool remembered = false;  // pressed again while running
    unsigned long runId = 0;  // which run "running" belongs to
};

size_t IndexOf(FunctionKey key) {
    return static_cast<size_t>(key);
}

}  // namespace

struct Session::State {
    std::unique_ptr<Backend> backend;
    Screen screen;
    std::deque<KeyCode> keys;  // ordinary keys not yet read, in order
    std::array<KeyEvents, 3> events;
    std::deque<FunctionKey> pendingOrder;  // pending keys in the order they were pressed
    int handlersHeld = 0;                  // while a line is read, handlers wait
    unsigned long lastRunId = 0;
    int quitSignal = 0;  // the first quit signal taken in, by its number
};

namespace {

// The one console of the program; the Session that owns it sets and clears it.
Session::State* theConsole = nullptr;

Session::State& TheConsole() {
    if (theConsole == nullptr) throw std::logic_error("no console session is open");
    return *theConsole;
}

void MarkPending(Session::State& c, FunctionKey key) {
    KeyEvents& events = c.events[IndexOf(key)];
    if (events.pending) return;
    events.pending = true;
    c.pendingOrder.push_back(key);
}

// A press of a key armed with nothing to do, or never armed, is dropped at once (never read
// as a key): pending, it would run whatever handler the key had by the next polling point.
bool DoesNothing(const KeyEvents& events) {
    return !events.armed || !events.handler || !*events.handler;
}

void NotePress(Session::State& c, FunctionKey key) {
    KeyEvents& events = c.events[IndexOf(key)];
    if (DoesNothing(events)) return;
    if (events.running) {
        events.remembered = true;
    } else {
        MarkPending(c, key);
    }
}

// Ends the busy state of a key; a press remembered meanwhile waits for the next polling point.
void Release(Session::State& c, FunctionKey key) {
    KeyEvents& events = c.events[IndexOf(key)];
    events.running = false;
    if (events.remembered) {
        events.remembered = false;
        MarkPending(c, key);
    }
}

// Clears the busy state however the handler ends (it may throw to quit the program), unless
// the key was released meanwhile and perhaps runs again inside.
struct RunGuard {
    Session::State& c;
    FunctionKey key;
    unsigned long runId;
    ~RunGuard() {
        const KeyEvents& events = c.events[IndexOf(key)];
        if (events.running && events.runId == runId) Release(c, key);
    }
};

void RunHandler(Session::State& c, FunctionKey key) {
    KeyEvents& events = c.events[IndexOf(key)];
    events.pending = false;
    const auto handler = events.handler;
    events.running = true;
    events.runId = ++c.lastRunId;
    RunGuard guard{c, key, events.runId};
    if (handler && *handler) (*handler)();
}

void RunPendingHandlers(Session::State& c) {
    if (c.handlersHeld > 0) return;
    while (!c.pendingOrder.empty()) {
        const FunctionKey key = c.pendingOrder.front();
        c.pendingOrder.pop_front();
        RunHandler(c, key);
    }
}

enum class Taken { kNothing, kInput, kQuitSignal };

// Files one input the device gave: an ordinary key is queued, a function-key press noted.
Taken TakeEvent(Session::State& c, const std::optional<InputEvent>& input) {
    if (!input) return Taken::kNothing;
    if (input->kind == InputEvent::Kind::kKey) {
        c.keys.push_back(input->key);
        return Taken::kInput;
    }
    NotePress(c, input->function);
    if (input->quitSignal == 0) return Taken::kInput;
    if (c.quitSignal == 0) c.quitSignal = input->quitSignal;
    return Taken::kQuitSignal;
}

// Takes one input from the device, if one comes within timeoutMs.
Taken TakeInput(Session::State& c, int timeoutMs) {
    return TakeEvent(c, c.backend->NextInput(timeoutMs));
}

// A terminal holds at most a few KB of type-ahead; more than that is still arriving.
constexpr int kMostInputsTakenIn = 4096;

// Takes every input that has arrived, without waiting; a device that has hung up reports F10
// on every look, once is enough.
void TakeArrivedInputs(Session::State& c) {
    for (int taken = 0; taken < kMostInputsTakenIn; ++taken) {
        const bool last = c.backend->HungUp();
        if (TakeInput(c, 0) == Taken::kNothing || last) return;
    }
}

KeyCode PopKey(Session::State& c) {
    const KeyCode key = c.keys.front();
    c.keys.pop_front();
    return key;
}

// The next key for a line being read: handlers stay held, presses stay pending. Empty once
// the device has hung up, as no key can come any more, and when a quit signal arrives, as
// the program must end without waiting for Enter.
std::optional<KeyCode> WaitForKeyHoldingHandlers(Session::State& c) {
    while (c.keys.empty()) {
        if (c.backend->HungUp()) {
            // What the device still holds comes first; then the F10 of the hang-up is noted
            // here, as the next polling point may not look at the device again.
            if (TakeInput(c, 0) == Taken::kInput && !c.keys.empty()) continue;
            return std::nullopt;
        }
        c.backend->Present(c.screen, true);
        if (TakeInput(c, -1) == Taken::kQuitSignal) return std::nullopt;
    }
    return PopKey(c);
}

bool IsLineCharacter(KeyCode key) {
    return key >= 32 && key <= 255 && key != 127;
}

void EraseLastEcho(Screen& screen) {
    Cursor& cursor = screen.cursor;
    if (cursor.column > 1) {
        --cursor.column;
    } else if (cursor.row > 1) {
        --cursor.row;
        cursor.column = kColumns;
    }
    screen.at(cursor.row, cursor.column) = Cell{' ', screen.fg, screen.bg};
}

struct HoldHandlers {
    Session::State& c;
    explicit HoldHandlers(Session::State& console) : c(console) { ++c.handlersHeld; }
    ~HoldHandlers() { --c.handlersHeld; }
    HoldHandlers(const HoldHandlers&) = delete;
    HoldHandlers& operator=(const HoldHandlers&) = delete;
};

}  // namespace

Session::Session(std::unique_ptr<Backend> backend) {
    if (theConsole != nullptr) throw std::logic_error("a console session is already open");
    if (!backend) throw std::logic_error("a console session needs a device");
    state_ = std::make_unique<State>();
    state_->backend = std::move(backend);
    theConsole = state_.get();
}

Session::~Session() {
    theConsole = nullptr;
}

Screen& CurrentScreen() {
    return TheConsole().screen;
}
Backend& CurrentBackend() {
    return *TheConsole().backend;
}

void Clear() {
    ClearScreen(CurrentScreen());
}
void SetColours(int fg, int bg) {
    SetColours(CurrentScreen(), fg, bg);
}

void SetColours(ColourPair colours) {
    SetColours(colours.fg, colours.bg);
}
void Locate(int row, int column) {
    Locate(CurrentScreen(), row, column);
}
void Locate(int row, int column, bool visible) {
    Locate(CurrentScreen(), row, column, visible);
}
void Locate(int row, int column, bool visible, int start, int stop) {
    Locate(CurrentScreen(), row, column, visible, start, stop);
}
void Write(std::string_view text) {
    WriteText(CurrentScreen(), text, false);
}
void WriteLine(std::string_view text) {
    WriteText(CurrentScreen(), text, true);
}
void Beep() {
    CurrentBackend().Beep();
}

int SecondOfDay() {
    const long long second = std::llround(CurrentBackend().SecondsSinceMidnight()) % 86400;
    return static_cast<int>(second < 0 ? second + 86400 : second);  // 23:59:59.5 is midnight
}

std::string TimeOfDay(int secondOfDay) {
    const int parts[] = {secondOfDay / 3600, secondOfDay / 60 % 60, secondOfDay % 60};
    std::string text = "00:00:00";
    for (size_t i = 0; i < 3; ++i) {
        text[i * 3] = static_cast<char>('0' + parts[i] / 10);
        text[i * 3 + 1] = static_cast<char>('0' + parts[i] % 10);
    }
    return text;
}

std::string TimeOfDay() {
    return TimeOfDay(SecondOfDay());
}

void ArmFunctionKey(FunctionKey key, std::function<void()> handler) {
    Session::State& c = TheConsole();
    KeyEvents& events = c.events[IndexOf(key)];
    // Presses count from their arrival, under the handler armed then: what has arrived is
    // taken in before another handler replaces it, so that a press made while the key did
    // nothing never acts once it does. Armed again inside its own handler, a press that has
    // arrived meanwhile is remembered, and the arming releases it at once.
    const bool rearmedWhileRunning = events.running;
    if (events.armed) TakeArrivedInputs(c);
    events.handler = std::make_shared<const std::function<void()>>(std::move(handler));
    events.armed = true;
    if (!rearmedWhileRunning) return;
    Release(c, key);
    RunPendingHandlers(c);
}

void TakeInArrivedInput() {
    Session::State& c = TheConsole();
    TakeArrivedInputs(c);
    RunPendingHandlers(c);
}

// The device decides whether anything may be new since its last look: a terminal looks
// about once a millisecond, a scripted device at every call (it counts its inputs in polls).
void Poll() {
    Session::State& c = TheConsole();
    TakeEvent(c, c.backend->NextInputIfDue());
    RunPendingHandlers(c);
    c.backend->Present(c.screen, false);
}

std::optional<KeyCode> ReadKeyNoWait() {
    Session::State& c = TheConsole();
    if (c.keys.empty()) TakeInput(c, 0);
    RunPendingHandlers(c);
    c.backend->Present(c.screen, false);
    if (c.keys.empty()) return std::nullopt;
    return PopKey(c);
}

KeyCode WaitForKey() {
    Session::State& c = TheConsole();
    WaitUntil([&c] { return !c.keys.empty(); });
    return PopKey(c);
}

void WaitUntil(const std::function<bool()>& done) {
    Session::State& c = TheConsole();
    for (;;) {
        RunPendingHandlers(c);
        if (done()) return;
        c.backend->Present(c.screen, true);
        TakeInput(c, -1);
    }
}

int QuitStatus() {
    const int signalNumber = TheConsole().quitSignal;
    return signalNumber == 0 ? 0 : 128 + signalNumber;
}

int QuitStatusAtEnd() {
    TakeArrivedInputs(TheConsole());
    return QuitStatus();
}

void Flush() {
    Session::State& c = TheConsole();
    c.backend->Present(c.screen, true);
}

std::string ReadLine() {
    Session::State& c = TheConsole();
    HoldHandlers hold(c);
    // The person typing sees where the line goes: the low cursor, whatever the screen before
    // left (a form hides it).
    const Cursor lineCursor;
    Locate(c.screen, c.screen.cursor.row, c.screen.cursor.column, true, lineCursor.start,
           lineCursor.stop);
    std::string line;
    for (;;) {
        const std::optional<KeyCode> next = WaitForKeyHoldingHandlers(c);
        if (!next) return line;  // the quit runs at the next polling point
        const KeyCode key = *next;
        if (key == key::kEnter) return line;
        if (key == key::kBackspace) {
            if (line.empty()) continue;
            line.pop_back();
            EraseLastEcho(c.screen);
        } else if (IsLineCharacter(key)) {
            // The line stays on its row: a character in the last column would wrap or scroll.
            if (c.screen.cursor.column >= kColumns) {
                c.backend->Beep();
                continue;
            }
            line += static_cast<char>(key);
            WriteText(c.screen, line.substr(line.size() - 1), false);
        }
    }
}

}  // namespace console
