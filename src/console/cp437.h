#pragma once
// Code page 437 to Unicode and back: one table of 256 entries, control bytes included
// (1-31 and 127 are their glyphs, 0 is shown as a blank). Beside it, for terminals whose
// locale is not UTF-8, one table of the line-drawing character or ASCII stand-in of each byte.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace console {

char32_t Cp437ToUnicode(uint8_t byte);
std::string_view Cp437ToUtf8(uint8_t byte);

// How a byte is drawn where its glyph cannot be: lineDrawing is the VT100 letter of the
// alternate character set's character that stands for it ('l' the top left corner, 'q' the
// horizontal line and so on; 0 when none does), ascii a printable ASCII stand-in (32-126).
struct NarrowGlyph {
    char ascii = ' ';
    char lineDrawing = 0;
};
NarrowGlyph Cp437ToNarrow(uint8_t byte);
// The byte for a typed or read character; none when code page 437 has no such character.
// Characters 32-126 map to themselves.
std::optional<uint8_t> UnicodeToCp437(char32_t character);
// Code page 437 bytes as UTF-8 for a line of text, every byte its glyph: control bytes show
// as ☺, ♪, ○ and so on, and byte 0, which has none, as ␀.
std::string VisibleText(std::string_view cp437);

}  // namespace console
