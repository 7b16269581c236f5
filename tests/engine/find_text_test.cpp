#include "engine/find_text.h"

#include <gtest/gtest.h>

#include <random>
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
        {"12 Elmcrest Road, Springfield", "Road", 12},
        {"12 Elmcrest Road, Springfield", "field", 24},  // in the last word, read from the end
        {"12 Elmcrest Road, Springfield", "Springfielt", kNone},
        {"aaaaaaaaaaaaaaaaaaab", "ab", 18},
        {std::string("\x01\x00\x01\x01\x01\x01\x01\x01\x01\x01x", 11), std::string("\x01x", 2), 9},
        {std::string(16, '\0') + "z", std::string("\0z", 2), 15},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(engine::FindExact(c.field, c.needle), c.expected) << c.field << " / " << c.needle;
        EXPECT_EQ(std::string_view(c.field).find(c.needle), c.expected)
            << c.field << " / " << c.needle;
        EXPECT_EQ(engine::FindExactByteByByte(c.field, c.needle), c.expected)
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
        {"person@example.com      ", "@EXAMPLE.", 6},
        {"Widgets Inc  ACME LTD acme ltd", "ACME LTD", 13},
        {"a long field of lower case words", "WORDS", 27},
        {"a long field of lower case words", "WORDZ", kNone},
        {"aaaaaaaaaaaaaaaaaaab", "AB", 18},
        {"\xc1\xe1\xc1\xe1\xc1\xe1\xc1\xe1\xc1\xe1"
         "A",
         "\xe1"
         "A",
         9},
        {"{{{{{{{{{{{{[[[[[[[[[[", "[[", 12},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(engine::FindCaseFree(c.field, c.upperNeedle), c.expected)
            << c.field << " / " << c.upperNeedle;
        EXPECT_EQ(engine::FindCaseFreeByteByByte(c.field, c.upperNeedle), c.expected)
            << c.field << " / " << c.upperNeedle;
    }
}

}  // namespace

namespace {

// Fields of 0 to 70 bytes from a small alphabet that holds both cases of a few letters, their
// neighbours, 0, 1 (the borrow of the word-at-a-time sieve) and bytes above 127; needles
// mostly taken from the field, a letter's case flipped now and then.
class RandomTexts {
  public:
    explicit RandomTexts(unsigned seed) : engine_(seed) {}
    std::string Field() {
        std::string field(Below(71), ' ');
        for (char& c : field) c = Byte();
        return field;
    }
    std::string NeedleFor(const std::string& field) {
        std::string needle(Below(12), ' ');
        if (!field.empty() && Below(4) != 0) {
            const size_t at = Below(field.size());
            needle = field.substr(at, std::min(needle.size(), field.size() - at));
        } else {
            for (char& c : needle) c = Byte();
        }
        for (char& c : needle)
            if (Below(8) == 0) c = static_cast<char>(c ^ 0x20);
        return needle;
    }
    size_t Below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(engine_); }

  private:
    char Byte() {
        static constexpr char kBytes[] = "aAbBzZ@[`{ \x00\x01\xc1\xe1\x81";
        return kBytes[Below(sizeof kBytes - 1)];
    }
    std::mt19937 engine_;
};

std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

TEST(FindText, TheFastSearchesFindWhatTheByteByByteOnesFind) {
    const unsigned seed = std::random_device{}();
    RandomTexts random(seed);
    for (int round = 0; round < 200000; ++round) {
        const std::string field = random.Field();
        const std::string needle = random.NeedleFor(field);
        // Mostly as the search list holds a case-free text, upper case; now and then not.
        const std::string upper = random.Below(8) == 0 ? needle : Upper(needle);
        ASSERT_EQ(engine::FindExact(field, needle), engine::FindExactByteByByte(field, needle))
            << "seed " << seed << ", round " << round;
        ASSERT_EQ(engine::FindCaseFree(field, upper), engine::FindCaseFreeByteByByte(field, upper))
            << "seed " << seed << ", round " << round;
        ASSERT_EQ(engine::FindExactByteByByte(field, needle), std::string_view(field).find(needle))
            << "seed " << seed << ", round " << round;
    }
}

}  // namespace
