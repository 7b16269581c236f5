#pragma once
// Terminal input to key codes and function-key events, as pure functions: the terminal device
// reads, these decide. Nothing here knows curses; the device hands in the curses key numbers
// it found for this terminal.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "console/backend.h"

namespace console {

InputEvent KeyEvent(KeyCode key);
InputEvent FunctionKeyEvent(FunctionKey key);
// The F10 a quit signal (SIGINT, SIGTERM or SIGHUP) makes.
InputEvent QuitSignalEvent(int signalNumber);

// The curses key numbers of the keys the programs know, for one terminal.
class CursesKeyTable {
  public:
    void Add(int cursesKey, InputEvent event);
    std::optional<InputEvent> Find(int cursesKey) const;

  private:
    std::unordered_map<int, InputEvent> events_;
};

// One read of the curses input: a character, or a curses key number.
struct CursesInput {
    bool isKeyNumber = false;
    int value = 0;
};

// Any input but a lone Esc: a known key number becomes its key code or event, an unknown one
// kUnknown; characters become their key code (a character above 127 its code page 437 byte
// 128-255, or kUnknown).
InputEvent DecodeCursesInput(CursesInput input, const CursesKeyTable& table);

// An Esc and what followed it at once, if anything: Esc alone is Esc; Esc with 1, 9 or 0 is
// Alt-1, Alt-9 or Alt-0, the same events as F1, F9 and F10; anything else is kUnknown.
InputEvent DecodeEscape(std::optional<CursesInput> following);

// True when the input after an Esc starts a control sequence whose remaining bytes should be
// read up to its final byte, so that an unknown sequence does not turn into typed text.
bool StartsControlSequence(CursesInput following);
// The bytes after an Esc read so far ("[2", "[[") end the sequence with the one just added:
// a final byte, except the second '[' of the Linux console's "[[A", which a letter follows.
bool EndsControlSequence(std::string_view sequence);

// A whole control sequence that terminfo gave no key for, without its Esc: the xterm
// ("OP".."OS", "[1;2P"), vt220 and Linux console ("[[A".."[[E", "[17~".."[21~") and rxvt
// ("[11~".."[15~", Ctrl "[20^") forms of F1-F10, with xterm's modifier parameter (";2" to
// ";8"). F1, F9 and F10 become their events; every other sequence, F2-F8 among them, kUnknown.
InputEvent DecodeControlSequence(std::string_view sequence);

// For a terminal read byte by byte without curses: finds F10 (ESC [ 2 1 ~, also with a
// modifier, ESC [ 2 1 ; n ~) and Alt-0 (ESC 0); every other byte is dropped.
class QuitKeyScanner {
  public:
    // True when this byte completes F10 or Alt-0.
    bool Feed(uint8_t byte);
    // An Esc waiting for what follows it.
    bool midSequence() const { return !pending_.empty(); }
    // Nothing followed in time: the Esc was a key of its own.
    void Timeout() { pending_.clear(); }

  private:
    std::string pending_;  // the sequence read so far, from its Esc
};

}  // namespace console
