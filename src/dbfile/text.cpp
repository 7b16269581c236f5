/*
 * Byte-wise trimming and upper-casing that return new strings and leave their input alone.
 */
#include "dbfile/text.h"

namespace dbfile {

std::string TrimBlanks(std::string_view text) {
    size_t first = 0;
    size_t end = text.size();
    while (first < end && text[first] == ' ') ++first;
    while (end > first && text[end - 1] == ' ') --end;
    // For text of blanks only, first has reached end, so this is empty.
    return std::string(text.substr(first, end - first));
}

std::string UpperAscii(std::string_view text) {
    std::string upper(text);
    for (char& byte : upper) {
        // Clearing bit 0x20 turns 'a' (0x61) into 'A' (0x41).
        if (byte >= 'a' && byte <= 'z') byte = static_cast<char>(byte & ~0x20);
    }
    return upper;
}

}  // namespace dbfile
