#pragma once
// Code page 437 text as a JSON string, for output that programs read: every byte its glyph, as
// VisibleText shows it, escaped as the JSON library escapes it. JSON escapes one character
// at a time, whatever stands beside it, so the string of a text is the escaped glyphs of its
// bytes one after the other: the library escapes each of the 256 glyphs once, and a line of
// output costs a table lookup a byte instead of a string built, copied and escaped per value.

#include <string>
#include <string_view>

namespace console {

// Appends the text as a JSON string, quotes included.
void AppendJsonText(std::string& out, std::string_view cp437);

}  // namespace console
