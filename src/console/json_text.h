#pragma once
// Code page 437 text as a JSON string, for output that programs read: every byte its glyph, as
// VisibleText shows it, escaped as the JSON library escapes it. JSON escapes one character
// at a time, whatever stands beside it, so the string of a text is the escaped glyphs of its
// bytes one after the other: the library escapes each of the 256 glyphs once, and a line of
// output costs a table lookup a byte instead of a string built, copied and escaped per value.

#include <cstddef>
#include <string>
#include <string_view>

namespace console {

// A glyph escaped is at most "\u00XX", longer than any glyph's three UTF-8 bytes.
inline constexpr size_t kLongestEscapedGlyph = 6;

// The room a text of `bytes` bytes takes at most as a JSON string, quotes included.
constexpr size_t JsonTextRoom(size_t bytes) {
    return bytes * kLongestEscapedGlyph + 2;
}

// Writes the text as a JSON string, quotes included, at `to`, which has JsonTextRoom of its
// size; returns where the string ends.
char* WriteJsonText(char* to, std::string_view cp437);
// The same, appended to `out`.
void AppendJsonText(std::string& out, std::string_view cp437);

}  // namespace console
