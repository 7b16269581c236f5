#pragma once
// Random search lists, texts and patterns for the tests that hold a faster search to the
// entry-by-entry one (seeded), and bytes shown as a C string literal would write them.

#include <cstdio>
#include <random>
#include <string>
#include <string_view>

#include "dbfile/text.h"
#include "engine/pattern_list.h"
#include "engine/search_list.h"

namespace engine::testing_random {

enum class EntryKind { kPlainTexts, kPatterns };

// Bytes as a C string literal would write them, for messages.
inline std::string Shown(std::string_view bytes) {
    std::string shown;
    for (const unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            shown += static_cast<char>(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            shown += escaped;
        }
    }
    return shown;
}

// Random texts over the bytes where the two searches could part: letters of both cases,
// code page 437 letters whose Latin-1 bytes differ in case by 0x20, a zero byte, line ends,
// blanks.
class Random {
  public:
    explicit Random(unsigned seed) : engine_(seed) {}

    size_t Below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(engine_); }
    bool OneIn(size_t n) { return Below(n) == 0; }

    char Byte() {
        static constexpr char kBytes[] = {'a',    'b',    'A',    'B',    'c',   'C',    '1',
                                          ' ',    '-',    '\n',   '\v',   '\0',  '\x80', '\x82',
                                          '\x90', '\xC0', '\xE0', '\xC9', '\xE9'};
        return kBytes[Below(sizeof kBytes)];
    }
    std::string Text(size_t longest) {
        std::string text(Below(longest + 1), ' ');
        for (char& c : text) c = Byte();
        return text;
    }

    // A pattern PCRE2 may or may not take: the caller keeps the ones it takes.
    std::string Pattern(int depth = 0) {
        std::string pattern;
        const size_t pieces = 1 + Below(3);
        for (size_t i = 0; i < pieces; ++i) pattern += depth < 2 ? Piece(depth) : Atom();
        if (depth == 0 && OneIn(8)) pattern = "(?i)" + pattern;
        return pattern;
    }

  private:
    std::string Atom() {
        static const char* const kAtoms[] = {
            ".",   "[ab]",  "[^a]",  "[A-C]", "\\d",   "\\w", "\\s", "\\S", "\\h",
            "\\v", "\\x80", "\\xe0", "\\xC0", "\\x00", "^",   "$",   "\\b", "\\B",
            "\\A", "\\z",   "\\Z",   "a",     "b",     "B",   "ab",  "c",   "\\n"};
        if (OneIn(3)) {
            const char c = Byte();
            // A byte of its own, escaped where it means something else in a pattern.
            if (c == '\0') return "\\x00";
            if (c == '\n') return "\\n";
            return std::string(1, c);
        }
        return kAtoms[Below(sizeof kAtoms / sizeof *kAtoms)];
    }
    std::string Piece(int depth) {
        std::string piece;
        switch (Below(8)) {
            case 0:
                piece = "(" + Pattern(depth + 1) + ")";
                break;
            case 1:
                piece = "(?:" + Pattern(depth + 1) + "|" + Pattern(depth + 1) + ")";
                break;
            case 2:
                piece = "(?=" + Pattern(depth + 1) + ")";
                break;
            case 3:
                piece = "(?!" + Pattern(depth + 1) + ")";
                break;
            case 4:
                piece = "(?<=a|B)";
                break;
            case 5:
                piece = "([ab])\\1";
                break;
            default:
                piece = Atom();
                break;
        }
        static const char* const kRepeats[] = {"*", "+", "?", "{1,2}", "*?", "++", "{2}"};
        if (OneIn(3)) piece += kRepeats[Below(sizeof kRepeats / sizeof *kRepeats)];
        return piece;
    }

    std::mt19937 engine_;
};

inline bool PatternCompiles(const std::string& pattern, const std::string& caseFlag) {
    SearchList one;
    one.entries.push_back({"F", caseFlag, pattern, "", 1});
    try {
        PatternList compiled(one);
        return true;
    } catch (const PatternCompileError&) {
        return false;
    }
}

// A list of `size` entries over fields 1..fields, a few on fields the database lacks (0, or
// one past the last), with case flags all "C", none, or mixed.
inline SearchList RandomList(Random& random, size_t size, int16_t fields, EntryKind kind) {
    const size_t caseMix = random.Below(3);
    SearchList list;
    for (size_t i = 0; i < size; ++i) {
        SearchEntry entry;
        entry.fieldNumber = static_cast<int16_t>(random.OneIn(20) ? random.Below(2) * (fields + 1)
                                                                  : 1 + random.Below(fields));
        const bool caseFree = caseMix == 0 || (caseMix == 2 && random.OneIn(2));
        entry.caseFlag = caseFree ? "C" : "";
        if (kind == EntryKind::kPlainTexts) {
            entry.searchText = random.Text(3);
            // As the list's readers leave it.
            if (caseFree) entry.searchText = dbfile::UpperAscii(entry.searchText);
        } else {
            do {
                entry.searchText = random.Pattern();
            } while (!PatternCompiles(entry.searchText, entry.caseFlag));
        }
        entry.replaceText = random.OneIn(2) ? "" : random.Text(4);
        list.entries.push_back(std::move(entry));
    }
    return list;
}
}  // namespace engine::testing_random
