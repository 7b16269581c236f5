#pragma once
// The console services every screen uses: one console for the whole program (a Session owns
// it), drawing into the screen model, keys, function-key events and polling points.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "console/backend.h"
#include "console/colours.h"
#include "console/keys.h"
#include "console/screen.h"

namespace console {

// Owns the console while it lives: the model, the device, the key queue and the function-key
// state. Only one at a time; destroying it releases the device (the terminal is restored).
class Session {
  public:
    explicit Session(std::unique_ptr<Backend> backend);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    struct State;

  private:
    std::unique_ptr<State> state_;
};

Screen& CurrentScreen();
Backend& CurrentBackend();

// Screen operations on the console's model.
void Clear();
void SetColours(int fg, int bg);
void SetColours(ColourPair colours);
void Locate(int row, int column);
void Locate(int row, int column, bool visible);
void Locate(int row, int column, bool visible, int start, int stop);
void Write(std::string_view text);
void WriteLine(std::string_view text = {});
void Beep();

// The time of day to the nearest second, in seconds since midnight (0-86,399).
int SecondOfDay();
// "HH:MM:SS", 24-hour clock: of a second of the day, or of now to the nearest second.
std::string TimeOfDay(int secondOfDay);
std::string TimeOfDay();

// Function-key events. Arming a key attaches (or replaces) its handler; an empty handler
// consumes presses and does nothing. A press counts under the handler armed when it arrived:
// arming a key that was armed already first takes in the input that has arrived (as
// TakeInArrivedInput does, running no handler), and a press of a key whose handler is empty
// is dropped at once, so that it never runs a handler armed after it. A press of an armed key is
// never read as a key: its handler runs to completion at the next polling point. While a key's
// handler runs, one further press of that key is remembered and handled after it returns, unless
// the handler arms its key again: that arming takes in the input that has arrived (as
// TakeInArrivedInput does) and releases the remembered press at once, its handler running inside
// the arming. Handlers of other keys may run inside it. A handler may end by throwing (the programs
// quit that way): the key is free again, and a press remembered meanwhile is handled at the next
// polling point. Presses of a key that was never armed are dropped.
void ArmFunctionKey(FunctionKey key, std::function<void()> handler);

// Polling points. Each takes the input that has arrived (ordinary keys stay queued in
// order), runs the handlers of pressed function keys, and lets the device catch up.
// The record loop: takes at most one input without waiting, when the device has looked
// for input less than about a millisecond ago possibly none at all (a terminal device
// makes no system call then), and offers the model to the device, which shows it only
// when its frame interval has passed.
void Poll();
std::optional<KeyCode> ReadKeyNoWait();             // next queued key, if any
KeyCode WaitForKey();                               // blocks (no spinning) until a key
void WaitUntil(const std::function<bool()>& done);  // a screen's wait loop; reads no key
// (WaitForKey and WaitUntil have the device show the model at once before each block, and
// check their condition after every input, handlers run first.)
// Takes in every input that has arrived, looking at the device even when a polling point
// would not: ordinary keys are queued in order for the next reader, function-key presses
// noted, and then their handlers run. A screen calls it right before it clears the continue
// flag, so that a press made while it was being painted counts from when it was made.
void TakeInArrivedInput();
// Brings the device fully up to date now (end of the pass, before leaving).
void Flush();

// The exit status a quit ends the program with: 0 when F10 was pressed, 128 + the number of
// the first quit signal (SIGINT, SIGTERM, SIGHUP) once one has been taken in.
int QuitStatus();
// The same once every input that has arrived is taken in, running no handler: a quit signal
// that came after the last polling point (during the last record or the final sync) still
// counts. For a program's end.
int QuitStatusAtEnd();

// Reads a line at the cursor, shown as the low cursor for the line's length and left visible
// after it: typed characters are echoed, Backspace removes the last one,
// Enter ends it (not included). Function-key handlers do not run meanwhile; their presses
// are remembered for the next polling point (several presses of one key count as one).
// Keys other than characters 32-255, Backspace and Enter are ignored. When the device hangs
// up or a quit signal arrives, the line ends as typed so far, and the F10 waits for the next
// polling point; a pressed F10 key does not end the line.
std::string ReadLine();

}  // namespace console
