#include "engine/find_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr size_t kNone = std::string_view::npos;

// Each case is checked against the library search too, which the exact search must equal.
TEST(FindText, ExactFindsWhatTheLibrarySearchFinds) {
    const struct {
        std::string field;
        std::string needle;
        size_t expected;
    } cases[] = {
        {"Elm Street", "", 0},
        {"", "", 0},
        {"", "a", kNone},
        {"abc", "abcd", kNone},
        {"abc", "abc", 0},
        {"xxabc", "abc", 2},
        {"xxab", "abc", kNone},
        {"abab", "b", 1},
        {"aaab", "aab", 1},
        {"street", "STREET", kNone},
        {std::string("a\0b\0c", 5), std::string("b\0c", 3), 2},
        {"caf\xe9 \xc9", "\xc9", 5},
        {"ends at z", "z", 8},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(engine::FindExact(c.field, c.needle), c.expected) << c.field << " / " << c.needle;
        EXPECT_EQ(std::string_view(c.field).find(c.needle), c.expected)
            << c.field << " / " << c.needle;
    }
}

TEST(FindText, CaseFreeReadsOnlyLettersAToZAsUpperCase) {
    const struct {
        std::string field;
        std::string upperNeedle;
        size_t expected;
    } cases[] = {
        {"12 Elmcrest Road", "ELMCREST", 3},
        {"12 ELMCREST Road", "ELMCREST", 3},
        {"abc", "", 0},
        {"ab", "ABC", kNone},
        {"xxABc", "ABC", 2},
        {"road end", "END", 5},
        {"elmcres", "ELMCREST", kNone},
        {"eelmcrest", "ELMCREST", 1},
        {"caf\xe9", "CAF\xe9", 0},
        {"caf\xe9", "CAF\xc9", kNone},  // bytes above 127 keep their case
        {"x\xe0y", "X\xc0Y", kNone},
        {"a", "A", 0},  // both ends of a..z
        {"z", "Z", 0},
        {"fizz", "ZZ", 2},
        {"jazz", "AZZ", 1},
        {"\xe1\xfa", "\xc1\xda", kNone},  // a and z with the top bit set are no letters
        {"[`{@", "[`{@", 0},              // the neighbours of the letters stay as they are
        {"{", "[", kNone},
        {"`", "@", kNone},
        {"@", "`", kNone},
        {"[", "{", kNone},
        {"lower needle", "needle", kNone},  // the needle is not upper-cased here
    };
    for (const auto& c : cases) {
        EXPECT_EQ(engine::FindCaseFree(c.field, c.upperNeedle), c.expected)
            << c.field << " / " << c.upperNeedle;
    }
}

}  // namespace
