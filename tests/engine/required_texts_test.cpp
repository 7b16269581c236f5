// The plain texts every match of a pattern holds: what is read from a table of patterns,
// and over random patterns and values that every match PCRE2 makes holds all the texts of
// one alternative.

#include "engine/required_texts.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "dbfile/text.h"
#include "engine/pattern_list.h"
#include "engine/search_list.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>  // its version: where a quantifier begins

namespace engine {
namespace {

using Alternatives = std::vector<TextsOfAlternative>;

struct Case {
    std::string pattern;
    std::optional<Alternatives> expected;
};

TEST(RequiredTexts, ReadsOnlyWhatEveryMatchHolds) {
    const Case cases[] = {
        {"Springfeild0", Alternatives{{"SPRINGFEILD0"}}},
        {"Mr\\.Smith", Alternatives{{"MR.SMITH"}}},
        {"St\\.|Street|Str", Alternatives{{"ST."}, {"STREET"}, {"STR"}}},
        // A repeated byte is no byte of a text; the longest texts come first.
        {"ab*cd", Alternatives{{"CD", "A"}}},
        {"ab+c", Alternatives{{"A", "C"}}},
        {"abc?", Alternatives{{"AB"}}},
        {"ab{2}c", Alternatives{{"A", "C"}}},
        {"ab{0,1}?c", Alternatives{{"A", "C"}}},
        // A "{" that starts no quantifier is a byte, and so is "}".
        {"a{x}", Alternatives{{"A{X}"}}},
        {"a{,}b{1,2,3}", Alternatives{{"A{,}B{1,2,3}"}}},
#if PCRE2_MAJOR == 10 && PCRE2_MINOR <= 42
        // Up to 10.42 PCRE2 reads no quantifier with a blank inside, nor without its first
        // number.
        {"ab{,2}c", Alternatives{{"AB{,2}C"}}},
        {"ab{ 1 }c", Alternatives{{"AB{ 1 }C"}}},
        {"ab{1 }c", Alternatives{{"AB{1 }C"}}},
#else
        {"ab{,2}c", Alternatives{{"A", "C"}}},
        {"ab{ 1 }c", Alternatives{{"A", "C"}}},
#endif
        // An unrepeated group's ways of matching go with each way of what stands before it;
        // a repeated group, an assertion, a class or a letter escape ends a text.
        {"x(?:ab|c)y", Alternatives{{"AB", "X", "Y"}, {"X", "C", "Y"}}},
        {"(?:St|Str)\\.", Alternatives{{"ST", "."}, {"STR", "."}}},
        {"(a|)b", Alternatives{{"A", "B"}, {"B"}}},
        {"(?i:ab)c", Alternatives{{"AB", "C"}}},
        {"(?<n>ab)(?'m'c)(?P<o>d)(?>e)(?|f)", Alternatives{{"AB", "C", "D", "E", "F"}}},
        {"(abc)", Alternatives{{"ABC"}}},
        {"(a(b)c)?de", Alternatives{{"DE"}}},
        {"(ab)+c(d){1}", Alternatives{{"C"}}},
        {"a(?=b)c(?<=c)(?(1)d|e)f", Alternatives{{"A", "C", "F"}}},
        // A look-behind is no named group, whatever follows its "<!" or "<=".
        {"(?<!x>y)z", Alternatives{{"Z"}}},
        {"(?<=x>y)z", Alternatives{{"Z"}}},
        {"[(]x[]a)]y[^]b]z", Alternatives{{"(X", "Y", "Z"}}},
        // A class of one byte, or of one letter in both cases, is that byte.
        {"[Ss]t[.]", Alternatives{{"ST."}}},
        {"x[]]y[a]*", Alternatives{{"X]Y"}}},
        {"[Ss]?x[ab]y[a-a]z", Alternatives{{"X", "Y", "Z"}}},
        {"x[\\]\\\\(]y", Alternatives{{"X", "Y"}}},
        {"x[[:^alpha:][:digit:]]+y[[:blank:]]*", Alternatives{{"X", "Y"}}},
        {"ab\\d+c\\b.", Alternatives{{"AB", "C"}}},
        // Escapes of one byte, comments and option settings leave the text as it is.
        {"\\x41\\x42c\\t\\.\\(", Alternatives{{"ABC\t.("}}},
        {"\\a\\e\\f\\n\\r", Alternatives{{"\a\x1b\f\n\r"}}},
        {"ab(?i)c(?-i)d", Alternatives{{"ABCD"}}},
        {"ab(?#(c)*", Alternatives{{"A"}}},
        {"\\Qa.(b\\E*c", Alternatives{{"A.(", "C"}}},
        {"\\Qa|b", Alternatives{{"A|B"}}},
        {"x\\Q\\E+y", Alternatives{{"Y"}}},
        {"(?i)Ab\\\xe9", Alternatives{{"AB\xe9"}}},
        // The eight longest texts of an alternative.
        {"a.b.c.d.e.f.g.h.ij", Alternatives{{"IJ", "A", "B", "C", "D", "E", "F", "G"}}},
        // Nothing certain: an alternative without a text, or what is not followed here.
        {"a|\\d", std::nullopt},
        {"(a|\\d)", std::nullopt},
        {"(?:a(*ACCEPT))b", std::nullopt},
        {"(?=(*ACCEPT))b", std::nullopt},
        {"a*", std::nullopt},
        {"(?x)a b", std::nullopt},
        {"a(?x:b c)", std::nullopt},
        {"a(*ACCEPT)b", std::nullopt},
        {"(*CR)ab", std::nullopt},
        {"a(?C1)b", std::nullopt},
        {"(a)\\1b", std::nullopt},
        {"\\x{41}b", std::nullopt},
        {"\\x4zb", std::nullopt},
        {"\\p{L}ab", std::nullopt},
        {"[[:alpha]ab", std::nullopt},
        {"[[.a.]]ab", std::nullopt},
        {"[a[]ab", std::nullopt},
        {"[\\Q]\\E]ab", std::nullopt},
        {"a(?1)(b)", std::nullopt},
        {"\\cAab", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(RequiredTexts(c.pattern), c.expected);
    }
    // Sixteen ways at most: the fifth group of two is taken as unknown.
    const auto ways = RequiredTexts("(a|b)(c|d)(e|f)(g|h)(i|j)x");
    ASSERT_TRUE(ways);
    EXPECT_EQ(ways->size(), 16u);
    EXPECT_EQ(ways->back(), (TextsOfAlternative{"B", "D", "F", "H", "X"}));
}

// Random patterns of the syntax the reading follows and of what it gives up on.
class RandomPattern {
  public:
    explicit RandomPattern(unsigned seed) : engine_(seed) {}

    size_t Below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(engine_); }

    std::string Pattern(int depth = 0) {
        std::string pattern = depth == 0 && Below(8) == 0 ? "(?i)" : "";
        const size_t alternatives = Below(4) == 0 ? 2 : 1;
        for (size_t a = 0; a < alternatives; ++a) {
            if (a > 0) pattern += '|';
            for (size_t i = 0, pieces = 1 + Below(4); i < pieces; ++i) pattern += Piece(depth);
        }
        return pattern;
    }

    std::string Value() {
        static constexpr char kBytes[] = "aAbBxX.(){}]|\t \xe9\xc9";
        std::string value(Below(14), ' ');
        for (char& c : value) c = kBytes[Below(sizeof kBytes - 1)];
        return value;
    }

  private:
    std::string Piece(int depth) {
        static const char* const kAtoms[] = {"a",      "b",           "ab",
                                             "Ba",     "x",           "\\.",
                                             "\\(",    "\\|",         "\\x41",
                                             "\\t",    "\\e",         "\\xe9",
                                             "\xe9",   "\\Qa(\\E",    "\\Q|\\E",
                                             "\\Q\\E", "(?#x)",       "(?#()",
                                             "(?i)",   "(?-i)",       ".",
                                             "^",      "$",           "\\b",
                                             "\\d",    "\\s",         "\\K",
                                             "[]a]",   "[Bb]",        "[x]",
                                             "[]]",    "[[:alpha:]]", "[[:^digit:]x]",
                                             "[^)]",   "[a\\]]",      "[(]",
                                             "]",      "}",           "{x}",
                                             "{",      "\\N",         "(?=a)",
                                             "(?!b)",  "(?<=x)",      "\\x{42}",
                                             "(?x)",   "a b",         "x#",
                                             "\\p{L}", "(?<!x>y)",    "\\n",
                                             "\\r"};
        std::string piece;
        if (depth < 2 && Below(5) == 0) {
            static const char* const kOpens[] = {"(", "(?:", "(?i:", "(?>", "(?|", "(?=", "(?<n>"};
            piece = std::string(kOpens[Below(7)]) + Pattern(depth + 1) + ")";
        } else {
            piece = kAtoms[Below(sizeof kAtoms / sizeof *kAtoms)];
        }
        static const char* const kRepeats[] = {"*",  "+",  "?",    "{2}",   "{0,1}",  "{,2}",
                                               "*?", "++", "{1}+", "{ 1 }", "{1, 2}", "{2,}"};
        if (Below(3) == 0) piece += kRepeats[Below(sizeof kRepeats / sizeof *kRepeats)];
        return piece;
    }

    std::mt19937 engine_;
};

bool AllIn(const TextsOfAlternative& texts, const std::string& upperValue) {
    for (const std::string& text : texts) {
        if (upperValue.find(text) == std::string::npos) return false;
    }
    return true;
}

TEST(RequiredTexts, EveryMatchHoldsTheTextsOfOneAlternative) {
    RandomPattern random(11);
    size_t withTexts = 0, tried = 0, matches = 0;
    while (withTexts < 1500) {
        SearchList list;
        list.entries.push_back({"F", random.Below(2) ? "C" : "", random.Pattern(), "", 1});
        std::optional<PatternList> compiled;
        try {
            compiled.emplace(list);
        } catch (const PatternCompileError&) {
            continue;
        }
        ++tried;
        const auto texts = RequiredTexts(list.entries[0].searchText);
        if (!texts) continue;
        ++withTexts;
        for (int look = 0; look < 40; ++look) {
            const std::string value = random.Value();
            size_t found = std::string::npos;
            try {
                found = compiled->Find(0, value);
            } catch (const PatternMatchError&) {
                continue;  // past the library's limits of work: no match to compare
            }
            if (found == std::string::npos) continue;
            ++matches;
            const std::string upper = dbfile::UpperAscii(value);
            bool held = false;
            for (const TextsOfAlternative& alternative : *texts)
                held = held || AllIn(alternative, upper);
            ASSERT_TRUE(held) << "pattern '" << list.entries[0].searchText << "' value '" << value
                              << "'";
        }
    }
    // Enough patterns have texts, and enough of those match, for the comparison to tell.
    EXPECT_GT(withTexts, tried / 4);
    EXPECT_GT(matches, 2000u);
}

}  // namespace
}  // namespace engine
