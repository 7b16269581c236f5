#pragma once
// Texts are byte strings in code page 437, compared byte for byte; positions are 1-based.

#include <string>
#include <string_view>

namespace dbfile {

// Removes blanks (32 only; never tabs) from the front, then from the end.
std::string TrimBlanks(std::string_view text);

// Bytes a..z become A..Z; every other byte, CP437 accented letters included, stays.
std::string UpperAscii(std::string_view text);

}  // namespace dbfile
