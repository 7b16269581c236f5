/*
 * Both searches try every start from left to right and compare the rest of the needle only where
 * its first byte fits, so the leftmost match is the one returned.
 */
#include "engine/find_text.h"

#include <cstring>

namespace engine {
namespace {

// Clearing 0x20 turns 'a' (0x61) into 'A' (0x41); the range check keeps '{' (0x7B) from becoming
// '[' (0x5B).
unsigned char UpperByte(unsigned char c) {
    return c >= 'a' && c <= 'z' ? c & ~0x20 : c;
}

}  // namespace

size_t FindExact(std::string_view field, std::string_view needle) {
    if (needle.size() > field.size()) return std::string_view::npos;
    if (needle.empty()) return 0;
    const char first = needle[0];
    const char* rest = needle.data() + 1;
    const size_t restSize = needle.size() - 1;
    // Cannot wrap, as a longer needle has already returned; 5 field bytes and 3 needle bytes give
    // 2, the last start that fits.
    const size_t last = field.size() - needle.size();
    for (size_t start = 0; start <= last; ++start) {
        if (field[start] == first && std::memcmp(field.data() + start + 1, rest, restSize) == 0) {
            return start;
        }
    }
    return std::string_view::npos;
}

size_t FindCaseFree(std::string_view field, std::string_view upperNeedle) {
    if (upperNeedle.size() > field.size()) return std::string_view::npos;
    if (upperNeedle.empty()) return 0;
    const unsigned char first = static_cast<unsigned char>(upperNeedle[0]);
    const size_t last = field.size() - upperNeedle.size();
    for (size_t start = 0; start <= last; ++start) {
        // Only the field's byte is folded, so a lower-case letter in the needle would never match.
        if (UpperByte(static_cast<unsigned char>(field[start])) != first) continue;
        size_t k = 1;
        while (k < upperNeedle.size() && UpperByte(static_cast<unsigned char>(field[start + k])) ==
                                             static_cast<unsigned char>(upperNeedle[k])) {
            ++k;
        }
        if (k == upperNeedle.size()) return start;
    }
    return std::string_view::npos;
}

}  // namespace engine
