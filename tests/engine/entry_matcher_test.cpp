// One scan of each field for all its entries against the entry-by-entry search: the same
// entry and place for every value, and the same records and old-record file after a pass,
// over random entry lists and records (seeded); the case of bytes above 127; the candidates
// a scan leaves to be confirmed.

#include "engine/entry_matcher.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "dbfile/text.h"
#include "engine/find_text.h"
#include "engine/pattern_list.h"
#include "engine/record_pass.h"
#include "engine/text_automaton.h"
#include "pass_run.h"
#include "random_entries.h"
#include "record_files.h"

namespace engine {
namespace {

constexpr size_t npos = std::string_view::npos;

using testing_random::EntryKind;
using testing_random::Random;
using testing_random::RandomList;
using testing_random::Shown;

// A record and where its fields lie; an empty field's entries match nothing, as in the pass.
struct Fields {
    std::string record;
    std::vector<dbfile::View> views;  // [0] = field 1

    std::optional<std::string_view> ValueOf(int16_t field) const {
        if (field < 1 || static_cast<size_t>(field) > views.size()) return std::nullopt;
        const dbfile::View view = views[static_cast<size_t>(field - 1)];
        if (view.length == 0) return std::nullopt;
        return std::string_view(record).substr(static_cast<size_t>(view.offset),
                                               static_cast<size_t>(view.length));
    }
};

// A record of these values, one field each.
Fields RecordOf(const std::vector<std::string>& values) {
    Fields f;
    for (const std::string& value : values) {
        f.views.push_back({static_cast<int>(f.record.size()), static_cast<int>(value.size())});
        f.record += value;
    }
    f.record += '\r';
    return f;
}

std::vector<dbfile::View> LayoutOf(size_t fields, int length) {
    std::vector<dbfile::View> views;
    for (size_t f = 0; f < fields; ++f) views.push_back({static_cast<int>(f) * length, length});
    return views;
}

size_t FindPlain(const SearchEntry& entry, std::string_view value) {
    return IsCaseFree(entry.caseFlag) ? FindCaseFree(value, entry.searchText)
                                      : FindExact(value, entry.searchText);
}

// How the two searches are asked: confirm(index, value) -> position or npos.
struct Search {
    const SearchList& list;
    std::function<size_t(size_t, std::string_view)> confirm;
};

// The yardstick: every entry in list order, the first found wins.
EntryMatch EntryByEntry(const Search& search, const Fields& fields) {
    for (size_t index = 0; index < search.list.entries.size(); ++index) {
        const std::optional<std::string_view> value =
            fields.ValueOf(search.list.entries[index].fieldNumber);
        if (!value) continue;
        const size_t position = search.confirm(index, *value);
        if (position != npos) return {index, position};
    }
    return {};
}

EntryMatch Scanned(EntryMatcher& matcher, const Search& search, const Fields& fields) {
    return matcher.FindFirst(
        fields.record, [&fields](int16_t field) { return fields.ValueOf(field); }, search.confirm);
}

std::string Described(const SearchList& list, const Fields& fields) {
    std::string text;
    for (size_t i = 0; i < list.entries.size(); ++i) {
        const SearchEntry& e = list.entries[i];
        text += "entry " + std::to_string(i) + ": field " + std::to_string(e.fieldNumber) +
                " flag '" + e.caseFlag + "' text '" + Shown(e.searchText) + "'\n";
    }
    for (size_t f = 0; f < fields.views.size(); ++f) {
        const auto value = fields.ValueOf(static_cast<int16_t>(f + 1));
        text += "field " + std::to_string(f + 1) + ": " +
                (value ? "'" + Shown(*value) + "'" : "none") + "\n";
    }
    return text;
}

struct ComparisonCase {
    const char* name;
    EntryKind kind;
    unsigned seed;
};
void PrintTo(const ComparisonCase& c, std::ostream* os) {
    *os << c.name;
}

class SearchComparisonTest : public ::testing::TestWithParam<ComparisonCase> {};

// The same entry at the same place as the entry-by-entry search, for lists of 1 to 100
// entries and values random enough to hold every kind of near miss.
TEST_P(SearchComparisonTest, FindsWhatTheEntryByEntrySearchFinds) {
    const ComparisonCase& c = GetParam();
    Random random(c.seed);
    const size_t sizes[] = {1, 2, 5, 15, 40, 100};
    // The library takes long to compile a hundred patterns; once compiled, values are cheap.
    const int lists = c.kind == EntryKind::kPlainTexts ? 400 : 16;
    const int looks = c.kind == EntryKind::kPlainTexts ? 50 : 120;
    size_t matched = 0, compared = 0, entries = 0, scanned = 0;
    for (int round = 0; round < lists; ++round) {
        const int16_t fields = static_cast<int16_t>(1 + random.Below(3));
        const SearchList list = RandomList(random, sizes[random.Below(6)], fields, c.kind);
        std::optional<PatternList> patterns;
        if (c.kind == EntryKind::kPatterns) patterns.emplace(list);
        const Search search{list, [&](size_t index, std::string_view value) {
                                return patterns ? patterns->Find(index, value)
                                                : FindPlain(list.entries[index], value);
                            }};
        // Fields side by side, so that a text can also straddle two of them; a few empty.
        std::vector<size_t> lengths;
        for (int16_t f = 0; f < fields; ++f)
            lengths.push_back(random.OneIn(8) ? 0 : 1 + random.Below(12));
        std::vector<dbfile::View> layout;
        for (size_t f = 0, at = 0; f < lengths.size(); at += lengths[f++]) {
            layout.push_back({static_cast<int>(at), static_cast<int>(lengths[f])});
        }
        EntryMatcher matcher(list, patterns ? &*patterns : nullptr, layout, Scanning::kAlways);
        entries += list.entries.size();
        scanned += matcher.ScannedEntries();
        for (int look = 0; look < looks; ++look) {
            std::vector<std::string> values;
            for (const size_t length : lengths) {
                std::string value;
                while (value.size() < length) value += random.Text(length);
                values.push_back(value.substr(0, length));
            }
            const Fields record = RecordOf(values);
            const EntryMatch expected = EntryByEntry(search, record);
            const EntryMatch found = Scanned(matcher, search, record);
            ASSERT_EQ(found.index, expected.index) << Described(list, record);
            if (expected.index != npos) {
                ASSERT_EQ(found.position, expected.position) << Described(list, record);
                ++matched;
            }
            ++compared;
        }
    }
    // Both outcomes are well represented, and many entries went through the scan (most plain
    // texts; of the random patterns, the fifth or so that the pattern reader reads), or the
    // comparison proves little.
    EXPECT_GT(matched, compared / 10);
    EXPECT_LT(matched, compared * 9 / 10);
    EXPECT_GT(scanned, c.kind == EntryKind::kPlainTexts ? entries / 2 : entries / 8);
}

INSTANTIATE_TEST_SUITE_P(
    Seeded, SearchComparisonTest,
    ::testing::Values(ComparisonCase{"PlainTexts", EntryKind::kPlainTexts, 1},
                      ComparisonCase{"PlainTextsAgain", EntryKind::kPlainTexts, 2},
                      ComparisonCase{"Patterns", EntryKind::kPatterns, 3},
                      ComparisonCase{"PatternsAgain", EntryKind::kPatterns, 4}),
    [](const auto& info) { return std::string(info.param.name); });

// The case flag folds a..z and A..Z only: a byte above 127 matches itself alone, also the
// byte 0x20 away that Latin-1 reads as its other case.
TEST(EntryMatcher, CaseFreeMatchingLeavesBytesAbove127AsTheyAre) {
    for (const EntryKind kind : {EntryKind::kPlainTexts, EntryKind::kPatterns}) {
        for (int byte = 128; byte < 256; ++byte) {
            const char self = static_cast<char>(byte);
            const char other = static_cast<char>(byte ^ 0x20);
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", byte);
            SearchList list;
            list.entries.push_back(
                {"F", "C", kind == EntryKind::kPatterns ? hex : std::string(1, self), "", 1});
            std::optional<PatternList> patterns;
            if (kind == EntryKind::kPatterns) patterns.emplace(list);
            const Search search{list, [&](size_t index, std::string_view value) {
                                    return patterns ? patterns->Find(index, value)
                                                    : FindPlain(list.entries[index], value);
                                }};
            EntryMatcher matcher(list, patterns ? &*patterns : nullptr, LayoutOf(1, 2),
                                 Scanning::kAlways);
            SCOPED_TRACE(hex);
            EXPECT_EQ(Scanned(matcher, search, RecordOf({std::string("x") + self})).position, 1u);
            EXPECT_EQ(Scanned(matcher, search, RecordOf({std::string("x") + other})).index, npos);
        }
    }
    SearchList list;
    list.entries.push_back({"F", "C", "ELM", "", 1});
    EntryMatcher matcher(list, nullptr, LayoutOf(1, 6), Scanning::kAlways);
    const Search search{list, [&](size_t index, std::string_view value) {
                            return FindPlain(list.entries[index], value);
                        }};
    EXPECT_EQ(Scanned(matcher, search, RecordOf({"an eLm"})).position, 3u);
}

// A hundred entries of one field, one that matches: the scan leaves that one to confirm,
// the entry-by-entry search confirms every entry before it.
TEST(EntryMatcher, ConfirmsOnlyTheEntriesTheScanFound) {
    for (const EntryKind kind : {EntryKind::kPlainTexts, EntryKind::kPatterns}) {
        SearchList list;
        for (int i = 0; i < 100; ++i) {
            char text[16];
            std::snprintf(text, sizeof text,
                          kind == EntryKind::kPatterns ? "miss\\d%02d" : "miss%02d", i);
            list.entries.push_back({"F", i % 2 ? "C" : "", i == 56 ? "HIT" : text, "", 1});
        }
        std::optional<PatternList> patterns;
        if (kind == EntryKind::kPatterns) patterns.emplace(list);
        std::vector<size_t> asked;
        const Search search{list, [&](size_t index, std::string_view value) {
                                asked.push_back(index);
                                return patterns ? patterns->Find(index, value)
                                                : FindPlain(list.entries[index], value);
                            }};
        for (const bool useMatcher : {true, false}) {
            asked.clear();
            EntryMatcher matcher(list, patterns ? &*patterns : nullptr, LayoutOf(1, 13),
                                 useMatcher ? Scanning::kAlways : Scanning::kNever);
            EXPECT_EQ(matcher.ScannedEntries(), useMatcher ? 100u : 0u);
            const EntryMatch found = Scanned(matcher, search, RecordOf({"a HIT, miss 3"}));
            EXPECT_EQ(found.index, 56u);
            EXPECT_EQ(found.position, 2u);
            std::vector<size_t> expected = {56};
            if (!useMatcher) {
                expected.clear();
                for (size_t i = 0; i <= 56; ++i) expected.push_back(i);
            }
            EXPECT_EQ(asked, expected);
        }
    }
}

// Patterns whose matches all hold plain texts are scanned for those texts, with or without
// the library: a pattern is confirmed where every text of one of its alternatives is in the
// value, and only then.
TEST(EntryMatcher, PatternsAreScannedForTheTextsTheirMatchesHold) {
    SearchList list;
    for (const char* pattern :
         {"miss\\d01", "a\\d+b", "St\\.|Street", "x(?:y|z)w", "(?i)elm\\s+crest"}) {
        list.entries.push_back({"F", "", pattern, "", 1});
    }
    PatternList patterns(list);
    std::vector<size_t> asked;
    const Search search{list, [&](size_t index, std::string_view value) {
                            asked.push_back(index);
                            return patterns.Find(index, value);
                        }};
    struct Case {
        std::string value;
        EntryMatch expected;
        std::vector<size_t> asked;
    };
    const Case cases[] = {
        {"an a12b", {1, 3}, {1}},     {"b12a", {npos, 0}, {1}},    {"a12", {npos, 0}, {}},
        {"12 Street", {2, 3}, {2}},   {"xzw", {3, 0}, {3}},        {"xw y", {npos, 0}, {3}},
        {"ELM \tcrest", {4, 0}, {4}}, {"miss 01", {npos, 0}, {0}},
    };
    EntryMatcher matcher(list, &patterns, LayoutOf(1, 12), Scanning::kWhereCheaper);
    EXPECT_EQ(matcher.ScannedEntries(), 5u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        asked.clear();
        const EntryMatch found = Scanned(matcher, search, RecordOf({c.value}));
        EXPECT_EQ(found.index, c.expected.index);
        if (c.expected.index != npos) {
            EXPECT_EQ(found.position, c.expected.position);
        }
        EXPECT_EQ(asked, c.asked);
    }
}

// A field's patterns are scanned for their texts where it has four such patterns or more;
// fewer are matched in turn, which costs less than a scan.
TEST(EntryMatcher, FewPatternsOfAFieldAreMatchedInTurn) {
    for (const size_t count : {3u, 4u}) {
        SearchList list;
        for (size_t i = 0; i < count; ++i) {
            list.entries.push_back({"F", "", "miss" + std::to_string(i), "", 1});
            list.entries.push_back({"G", "", "miss" + std::to_string(i), "", 2});
        }
        PatternList patterns(list);
        EntryMatcher matcher(list, &patterns, LayoutOf(2, 6), Scanning::kWhereCheaper);
        EXPECT_EQ(matcher.ScannedEntries(), count == 4 ? 8u : 0u);
    }
}

// Plain texts are scanned where the entries' fields together are at least twice as long as
// the part of the record that holds those fields; below that each entry's field is searched
// in turn, which then reads fewer bytes.
TEST(EntryMatcher, PlainTextsAreScannedWhereThatReadsFewerBytes) {
    struct Case {
        std::vector<int16_t> fields;  // of the entries, each field 6 bytes long
        size_t scanned;
    };
    const Case cases[] = {
        {{1}, 0},           // 6 bytes searched against 6 scanned
        {{1, 1}, 2},        // 12 against 6: twice as many
        {{1, 2}, 0},        // 12 against 12
        {{2, 1, 2}, 0},     // 18 against 12
        {{1, 2, 1, 2}, 4},  // 24 against 12
        {{1, 3}, 0},        // 12 against 18
    };
    for (const Case& c : cases) {
        SearchList list;
        for (const int16_t field : c.fields) list.entries.push_back({"F", "", "miss", "", field});
        EntryMatcher matcher(list, nullptr, LayoutOf(3, 6), Scanning::kWhereCheaper);
        EXPECT_EQ(matcher.ScannedEntries(), c.scanned) << c.fields.size() << " entries";
    }
}

// Patterns whose texts would make too large an automaton are matched in turn instead, and
// still found.
TEST(EntryMatcher, PatternsWithTooManyTextsForAnAutomatonAreMatchedInTurn) {
    // Four texts of 8,000 bytes of 36 kinds: more table cells than an automaton is given.
    constexpr std::string_view kBytes = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    SearchList list;
    for (size_t i = 0; i < 4; ++i) {
        std::string pattern;
        for (size_t k = 0; k < 8000; ++k) pattern += kBytes[(k * 7 + i) % kBytes.size()];
        list.entries.push_back({"F", "", pattern, "", 1});
    }
    PatternList patterns(list);
    EntryMatcher matcher(list, &patterns, LayoutOf(1, 8002), Scanning::kWhereCheaper);
    EXPECT_EQ(matcher.ScannedEntries(), 0u);
    const Search search{
        list, [&](size_t index, std::string_view value) { return patterns.Find(index, value); }};
    EXPECT_EQ(Scanned(matcher, search, RecordOf({"x" + list.entries[2].searchText + "x"})).index,
              2u);
}

// A scan reads the bytes it is given and none after them, however it ends: at the start
// state, in the middle of a text, or just after one.
TEST(TextAutomaton, ReadsNoByteAfterWhatItScans) {
    const TextAutomaton automaton({"AB", "B"});
    ASSERT_TRUE(automaton.Usable());
    for (const std::string text : {"xx", "xA", "AB", "x", "B"}) {
        // On the heap and exactly as long, so that a read past its end is an error under
        // AddressSanitizer.
        const auto bytes = std::make_unique<char[]>(text.size());
        std::copy(text.begin(), text.end(), bytes.get());
        std::vector<size_t> ends;
        automaton.Scan(std::string_view(bytes.get(), text.size()), [&](size_t, size_t end) {
            ends.push_back(end);
            return false;
        });
        for (const size_t end : ends) EXPECT_LE(end, text.size()) << text;
        EXPECT_EQ(ends.size(), text.find('B') == std::string::npos ? 0u
                               : text == "AB"                      ? 2u
                                                                   : 1u)
            << text;
    }
}

// A plain text counts only inside its own field: not in another field, nor across two.
TEST(EntryMatcher, OnlyAnOccurrenceInsideItsOwnFieldCounts) {
    SearchList list;
    list.entries.push_back({"A", "", "abc", "", 1});
    list.entries.push_back({"B", "C", "ABC", "", 2});
    list.entries.push_back({"B", "", "c", "", 2});
    const Search search{list, [&](size_t index, std::string_view value) {
                            return FindPlain(list.entries[index], value);
                        }};
    struct Case {
        std::vector<std::string> fields;
        EntryMatch expected;
    };
    const Case cases[] = {
        {{"xxab", "cabc"}, {1, 1}},  // entry 0 only across the two fields
        {{"abcx", "xabc"}, {0, 0}}, {{"xxxa", "bxxx"}, {npos, 0}},
        {{"xabc", "xxxx"}, {0, 1}}, {{"xxxx", "xxxc"}, {2, 3}},
    };
    for (const bool useMatcher : {true, false}) {
        EntryMatcher matcher(list, nullptr, LayoutOf(2, 4),
                             useMatcher ? Scanning::kAlways : Scanning::kNever);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.fields[0] + "|" + c.fields[1]);
            const EntryMatch found = Scanned(matcher, search, RecordOf(c.fields));
            EXPECT_EQ(found.index, c.expected.index);
            if (c.expected.index != npos) {
                EXPECT_EQ(found.position, c.expected.position);
            }
        }
    }
}

// What the scan cannot look for is confirmed for every value: an empty text, a pattern the
// reader gives up on (a verb), a pattern that matches an empty value. A plain text or a
// pattern with a zero byte is scanned as any other.
TEST(EntryMatcher, TextsTheScanCannotTakeAreStillFound) {
    struct Case {
        EntryKind kind;
        std::string text, value;
        size_t position;
        size_t scanned;  // entries the scan looks for, the three before it included
    };
    const Case cases[] = {
        {EntryKind::kPlainTexts, "", "abc", 0, 3},
        {EntryKind::kPlainTexts, std::string("\0b", 2), std::string("a\0b", 3), 1, 4},
        {EntryKind::kPatterns, std::string("a\0", 2), std::string("ba\0", 3), 1, 4},
        {EntryKind::kPatterns, "(*LIMIT_MATCH=1000)b+", "abb", 1, 3},
        {EntryKind::kPatterns, "x*$", "ab", 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Shown(c.text));
        SearchList list;
        for (const char* filler : {"zz", "zy", "zx"})
            list.entries.push_back({"F", "", filler, "", 1});
        list.entries.push_back({"F", "", c.text, "", 1});
        std::optional<PatternList> patterns;
        if (c.kind == EntryKind::kPatterns) patterns.emplace(list);
        const Search search{list, [&](size_t index, std::string_view value) {
                                return patterns ? patterns->Find(index, value)
                                                : FindPlain(list.entries[index], value);
                            }};
        EntryMatcher matcher(list, patterns ? &*patterns : nullptr,
                             LayoutOf(1, static_cast<int>(c.value.size())), Scanning::kAlways);
        EXPECT_EQ(matcher.ScannedEntries(), c.scanned);
        const EntryMatch found = Scanned(matcher, search, RecordOf({c.value}));
        EXPECT_EQ(found.index, 3u);
        EXPECT_EQ(found.position, c.position);
    }
}

// The pass itself, scanning and entry by entry, over random databases: the same records and
// the same old-record file byte for byte, the first occurrence or every one replaced, the
// first matching entry or every one applied.
class PassComparisonTest : public ::testing::TestWithParam<ComparisonCase> {};

TEST_P(PassComparisonTest, LeavesTheFilesTheEntryByEntryPassLeaves) {
    const ComparisonCase& c = GetParam();
    Random random(c.seed);
    testfiles::TempDir dir;
    testfiles::WriteFile(dir / "DB.HDR", "NAME,8\r\nFLAG,1\r\nNOTE,14\r\n\x1a");
    const dbfile::FieldTable fields = dbfile::ReadHeader(dir / "DB");
    const std::vector<int> lengths = {8, 1, 14};
    const int rounds = c.kind == EntryKind::kPlainTexts ? 20 : 15;
    int roundsThatChanged = 0;
    for (int round = 0; round < rounds; ++round) {
        const SearchList list = RandomList(random, 1 + random.Below(30), 3, c.kind);
        std::optional<PatternList> patterns;
        if (c.kind == EntryKind::kPatterns) patterns.emplace(list);
        std::string data;
        for (int r = 0; r < 40; ++r) {
            data +=
                testfiles::Record(lengths, {random.Text(8), random.Text(1), random.Text(14)}, '\r');
        }
        const bool everyOccurrence = random.OneIn(2);
        const bool everyEntry = random.OneIn(3);
        std::string outcome[2];
        for (const bool inTurn : {false, true}) {
            testfiles::WriteFile(dir / "DB.DTA", data);
            std::filesystem::remove(dir / "DB.OLD");
            PassSettings settings =
                testsupport::PassSettingsFor(dir / "DB", fields, list, dir / "DB.OLD");
            settings.patterns = patterns ? &*patterns : nullptr;
            settings.everyOccurrence = everyOccurrence;
            settings.everyEntry = everyEntry;
            settings.searchEntriesInTurn = inTurn;
            PassEvents events;
            const PassTotals totals = RunPass(settings, events);
            if (!inTurn && totals.recordsChanged > 0) ++roundsThatChanged;
            outcome[inTurn] = testfiles::ReadFile(dir / "DB.DTA") + "|" +
                              testfiles::ReadFile(dir / "DB.OLD") + "|" +
                              std::to_string(totals.recordsChanged) + "|" +
                              std::to_string(totals.recordsNotUndoable);
        }
        ASSERT_EQ(Shown(outcome[0]), Shown(outcome[1]))
            << "round " << round << (everyOccurrence ? " with" : " without") << " --all"
            << (everyEntry ? " with" : " without") << " every entry\n"
            << Described(list, {});
    }
    EXPECT_GT(roundsThatChanged, rounds / 2);
}

INSTANTIATE_TEST_SUITE_P(Seeded, PassComparisonTest,
                         ::testing::Values(ComparisonCase{"PlainTexts", EntryKind::kPlainTexts, 5},
                                           ComparisonCase{"Patterns", EntryKind::kPatterns, 6}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace engine
