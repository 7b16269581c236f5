#include "engine/find_text.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace engine {
namespace {

// Clearing 0x20 turns 'a' (0x61) into 'A' (0x41); the range check keeps '{' (0x7B) from becoming
// '[' (0x5B).
unsigned char UpperByte(unsigned char c) {
    return c >= 'a' && c <= 'z' ? c & ~0x20 : c;
}

// How a byte of the field is compared with a byte of the needle; a type of its own each, so
// that the comparison is made inline.
struct SameExactly {
    bool operator()(unsigned char fieldByte, unsigned char needleByte) const {
        return fieldByte == needleByte;
    }
};

struct SameCaseFree {
    bool operator()(unsigned char fieldByte, unsigned char upperNeedleByte) const {
        return UpperByte(fieldByte) == upperNeedleByte;
    }
};

template <typename Same>
bool LiesAt(std::string_view field, std::string_view needle, size_t start, Same same) {
    for (size_t k = 0; k < needle.size(); ++k) {
        if (!same(static_cast<unsigned char>(field[start + k]),
                  static_cast<unsigned char>(needle[k])))
            return false;
    }
    return true;
}

// The first start that holds the needle by same(field byte, needle byte), each start tried
// byte by byte; the needle is no longer than the field.
template <typename Same>
size_t FindEachStart(std::string_view field, std::string_view needle, Same same) {
    const size_t last = field.size() - needle.size();
    for (size_t start = 0; start <= last; ++start) {
        if (LiesAt(field, needle, start, same)) return start;
    }
    return std::string_view::npos;
}

// Eight starts at once: the field's bytes are compared eight at a time, as the bytes of a
// 64-bit word, with the needle's first two bytes, and only the starts where both agree are
// tried byte by byte.
using Word = uint64_t;
constexpr size_t kStartsAtOnce = sizeof(Word);
constexpr Word kLowBits = 0x0101010101010101;
constexpr Word kHighBits = 0x8080808080808080;

// The eight bytes from at, the first in the word's lowest byte.
Word LoadWord(const char* at) {
    Word word = 0;
    std::memcpy(&word, at, sizeof word);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    return word;
}

// The high bit of every byte of word that is zero; above the lowest such byte, the borrow of
// the subtraction may set it in a byte that is not zero (one of value 1), never the other way.
Word ZeroBytes(Word word) {
    return (word - kLowBits) & ~word & kHighBits;
}

// A byte of the field that can match a byte of the needle is one with (byte | fold) ==
// target: a letter A..Z under the case-free comparison matches itself and its lower case (the
// one bit 0x20 apart), any other needle byte only itself. Some bytes that pass are no match
// (a lower-case needle byte, which the case-free comparison matches with nothing): every
// start is confirmed byte by byte.
struct ByteFilter {
    Word fold = 0;
    Word target = 0;
};

template <typename Same>
ByteFilter FilterFor(unsigned char needleByte) {
    constexpr bool caseFree = std::is_same_v<Same, SameCaseFree>;
    const bool letter = caseFree && needleByte >= 'A' && needleByte <= 'Z';
    const unsigned char fold = letter ? 0x20 : 0;
    return {kLowBits * fold, kLowBits * static_cast<unsigned char>(needleByte | fold)};
}

// The high bits of the bytes whose index is from `first` to `last` of the word's eight.
Word StartsBetween(size_t first, size_t last) {
    const Word fromFirst = kHighBits << (8 * first);
    const Word upToLast = kHighBits >> (8 * (kStartsAtOnce - 1 - last));
    return fromFirst & upToLast;
}

template <typename Same>
size_t FindFiltered(std::string_view field, std::string_view needle) {
    const Same same;
    if (needle.size() > field.size()) return std::string_view::npos;
    // A word of starts reads its eight first bytes and the byte after them, for the second.
    constexpr size_t kReadWidth = kStartsAtOnce + 1;
    if (needle.size() < 2 || field.size() < kReadWidth) return FindEachStart(field, needle, same);
    const ByteFilter first = FilterFor<Same>(static_cast<unsigned char>(needle[0]));
    const ByteFilter second = FilterFor<Same>(static_cast<unsigned char>(needle[1]));
    const char* bytes = field.data();
    const auto sift = [&](size_t at) {
        return ZeroBytes((LoadWord(bytes + at) | first.fold) ^ first.target) &
               ZeroBytes((LoadWord(bytes + at + 1) | second.fold) ^ second.target);
    };
    const auto confirm = [&](size_t at, Word candidates) {
        for (; candidates != 0; candidates &= candidates - 1) {
            const size_t start = at + static_cast<size_t>(std::countr_zero(candidates)) / 8;
            if (LiesAt(field, needle, start, same)) return start;
        }
        return std::string_view::npos;
    };
    const size_t last = field.size() - needle.size();
    size_t from = 0;
    // Words whose eight starts all come at or before the last one.
    for (; from + kStartsAtOnce <= last + 1; from += kStartsAtOnce) {
        if (const Word candidates = sift(from); candidates != 0) {
            if (const size_t found = confirm(from, candidates); found != std::string_view::npos)
                return found;
        }
    }
    if (from > last) return std::string_view::npos;
    // The starts left, in a word read back from the field's end: those before `from` are
    // left out, and none lies past the last start (the needle has two bytes or more).
    const size_t at = std::min(from, field.size() - kReadWidth);
    return confirm(at, sift(at) & StartsBetween(from - at, last - at));
}

}  // namespace

size_t FindExact(std::string_view field, std::string_view needle) {
    return FindFiltered<SameExactly>(field, needle);
}

size_t FindCaseFree(std::string_view field, std::string_view upperNeedle) {
    return FindFiltered<SameCaseFree>(field, upperNeedle);
}

size_t FindExactByteByByte(std::string_view field, std::string_view needle) {
    if (needle.size() > field.size()) return std::string_view::npos;
    return FindEachStart(field, needle, SameExactly());
}

size_t FindCaseFreeByteByByte(std::string_view field, std::string_view upperNeedle) {
    if (upperNeedle.size() > field.size()) return std::string_view::npos;
    return FindEachStart(field, upperNeedle, SameCaseFree());
}

}  // namespace engine
