#pragma once
// Code page 437 to Unicode and back: one table of 256 entries, control bytes included
// (1-31 and 127 are their glyphs, 0 is shown as a blank).

#include <cstdint>
#include <optional>
#include <string_view>

namespace console {

char32_t Cp437ToUnicode(uint8_t byte);
std::string_view Cp437ToUtf8(uint8_t byte);
// The byte for a typed or read character; none when code page 437 has no such character.
// Characters 32-126 map to themselves.
std::optional<uint8_t> UnicodeToCp437(char32_t character);

}  // namespace console
