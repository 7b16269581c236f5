// The limits every pattern match is made under, and the polling point between the matches of
// one value: a pattern written to backtrack without end is given up on within a few
// milliseconds and a few MB, a replacement is made no longer than it is wanted, and a quit
// can end a long value's matching.

#include <gtest/gtest.h>

#include <string>

#include "engine/pattern_list.h"

namespace engine {
namespace {

SearchList OneEntry(const std::string& pattern, const std::string& replaceText = "x") {
    SearchList list;
    list.entries.push_back({"F", "", pattern, replaceText, 1});
    return list;
}

std::string Repeated(const std::string& unit, size_t length) {
    std::string text;
    while (text.size() < length) text += unit;
    text.resize(length);
    return text;
}

// Each group is held for every place to come back to: far more memory than the value.
std::string ManyGroupsPattern() {
    std::string pattern = "^(?:(a)";
    for (int i = 0; i < 100; ++i) pattern += "()";
    return pattern + "|b)*$";
}

struct LimitCase {
    const char* name;
    std::string pattern;
    std::string value;
    std::string reason;  // the library's words
};

void PrintTo(const LimitCase& c, std::ostream* os) {
    *os << c.name;
}

class PatternLimitTest : public ::testing::TestWithParam<LimitCase> {};

// Without the limits each of these finds its answer, after seconds or gigabytes.
TEST_P(PatternLimitTest, IsGivenUpOnWithTheLibrarysReason) {
    const LimitCase& c = GetParam();
    const SearchList list = OneEntry(c.pattern);
    PatternList patterns(list, {"S.TXT, entry 1"});
    try {
        patterns.Find(0, c.value);
        FAIL() << "no limit was hit";
    } catch (const PatternMatchError& failure) {
        EXPECT_EQ(std::string(failure.what()),
                  "S.TXT, entry 1, pattern '" + c.pattern + "': " + c.reason);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PatternLimitTest,
    ::testing::Values(
        // 2^17 ways to fail: well under the library's own limit, over ours.
        LimitCase{"Steps", "(a|a)*[bc]", std::string(17, 'a'), "match limit exceeded"},
        LimitCase{"Memory", ManyGroupsPattern(), Repeated("ab", 20000), "heap limit exceeded"}),
    [](const auto& info) { return info.param.name; });

// What the limits leave alone: a long value walked through byte by byte.
TEST(PatternLimits, LeaveAWholeLongFieldMatchable) {
    const SearchList list = OneEntry("^(a|b)*$");
    PatternList patterns(list);
    const std::string value = Repeated("ab", 32767);
    EXPECT_EQ(patterns.Find(0, value), 0u);
    std::string out;
    patterns.Replace(0, value, false, value.size(), out);
    EXPECT_EQ(out, "x");
}

// A replacement far longer than the room for its result is made piece by piece, each
// reference with the literal bytes after it, up to the last piece, until the result is as
// long as it is wanted.
TEST(PatternLimits, AReplacementLongerThanItsRoomIsMadeUpToItsWantedLength) {
    struct Case {
        std::string replaceText;
        size_t longest;
        std::string expected;
    };
    const std::string value(500, 'a');
    const Case cases[] = {
        {"$1$1X", 600, std::string(600, 'a')},
        {"X$1$1", 600, "X" + std::string(599, 'a')},
        {"$1-$1", 1001, value + "-" + value},
        {"$1X", 600, value + "X"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.replaceText);
        const SearchList list = OneEntry("^(a+)$", c.replaceText);
        PatternList patterns(list);
        ASSERT_EQ(patterns.Find(0, value), 0u);
        std::string out;
        patterns.Replace(0, value, false, c.longest, out);
        EXPECT_EQ(out, c.expected);
    }
}

TEST(PatternPolling, ComesBetweenTheMatchesOfEveryOccurrenceOnly) {
    const SearchList list = OneEntry("a", "b");
    PatternList patterns(list);
    int polls = 0;
    patterns.SetBetweenMatches([&polls] { ++polls; });
    std::string out;
    // Found, then three more, then the look that finds none.
    ASSERT_EQ(patterns.Find(0, "aaaa"), 0u);
    patterns.Replace(0, "aaaa", true, 10, out);
    EXPECT_EQ(out, "bbbb");
    EXPECT_EQ(polls, 4);
    // Without a Find before it, the first match is the replacing's own.
    polls = 0;
    patterns.Replace(0, "aaaa", true, 10, out);
    EXPECT_EQ(polls, 4);
    // One occurrence: one match, no polling point.
    polls = 0;
    ASSERT_EQ(patterns.Find(0, "aaaa"), 0u);
    patterns.Replace(0, "aaaa", false, 4, out);
    EXPECT_EQ(out, "baaa");
    EXPECT_EQ(polls, 0);
}

struct Quit {};

TEST(PatternPolling, AQuitThrownThereEndsTheValuesMatching) {
    const SearchList list = OneEntry("a", "b");
    PatternList patterns(list);
    int polls = 0;
    patterns.SetBetweenMatches([&polls] {
        if (++polls == 3) throw Quit{};
    });
    std::string out;
    EXPECT_THROW(patterns.Replace(0, std::string(1000, 'a'), true, 1000, out), Quit);
    EXPECT_EQ(polls, 3);
    // The list is still usable afterwards.
    patterns.SetBetweenMatches(nullptr);
    patterns.Replace(0, "aa", true, 2, out);
    EXPECT_EQ(out, "bb");
}

}  // namespace
}  // namespace engine
