#pragma once
// Keys for answers, from a terminal read byte by byte without curses: a program that asks a
// question takes one key as the answer, without Enter.

#include <cstdint>
#include <optional>
#include <string>

#include "console/backend.h"
#include "console/keys.h"

namespace console {

namespace key {
// Not a key: what the answering device delivers once it has the terminal back after a stop
// (Ctrl-Z and fg, or SIGSTOP and SIGCONT), reading without Enter again. The shell has written
// its lines meanwhile, so a question waiting is shown again.
inline constexpr KeyCode kTerminalTakenBack = -1;
}  // namespace key

// F10 (ESC [ 2 1 ~, also with a modifier) and Alt-0 (ESC 0) are the F10 event; any other
// control sequence, and a character of more than one byte, is one kUnknown key, so that an
// arrow or an accented letter is never read as a letter of an answer; every other byte is the
// key of its code (Ctrl-D is 4, as the terminal sends it when it does not read lines).
class AnswerKeyScanner {
  public:
    // The input this byte completes, if any.
    std::optional<InputEvent> Feed(uint8_t byte);
    // An Esc, or a character, waiting for what follows it.
    bool midSequence() const { return !pending_.empty() || continuationsLeft_ > 0; }
    // Nothing followed in time: a lone Esc is the Esc key, anything cut short is unknown.
    std::optional<InputEvent> Timeout();

  private:
    std::optional<InputEvent> FeedEscape(uint8_t byte);

    std::string pending_;        // the control sequence read so far, from its Esc
    int continuationsLeft_ = 0;  // the bytes still to come of a UTF-8 character
};

}  // namespace console
