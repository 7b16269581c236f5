#pragma once
// Text that came from a name, an argument or a file, made safe to print in a message on
// standard output or standard error: no byte of it can act on the terminal.

#include <string>
#include <string_view>

namespace console {

// Control characters become escapes that a shell's $'...' reads back as the same bytes:
// ESC as \e, every other byte 0-31 and 127 as \xNN, a C1 control written in UTF-8 (U+0080
// to U+009F) as its two bytes \xc2\xNN, and a byte 128-159 that belongs to no UTF-8 character
// as \xNN. Everything else, backslashes and valid UTF-8 included, stays as it is, so that
// escaping a text twice changes nothing more.
std::string ShownText(std::string_view text);

}  // namespace console
