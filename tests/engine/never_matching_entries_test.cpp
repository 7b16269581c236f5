// Entries that can never match change no result, however the records are searched: a pass
// with a few entries, and the same pass with never-matching entries after them (up to 4, 10
// and 100 entries in all) or 70 before them (so that the few are candidates past bit 64),
// leave the data file and the old-record file byte for byte as the entry-by-entry pass with
// the few entries alone leaves them. Plain texts and patterns, with the case flag "C" and
// without, the first occurrence or every one replaced, the first matching entry or every one
// applied; random lists and records (seeded), a match at every offset of a field, and
// extended-mode patterns with every byte above 127.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/pattern_list.h"
#include "engine/record_pass.h"
#include "pass_run.h"
#include "random_entries.h"
#include "record_files.h"

namespace engine {
namespace {

using testing_random::EntryKind;
using testing_random::Random;
using testing_random::Shown;

// The real file operations without the syncs, which only cost time here.
struct UnsyncedOps : dbfile::FileOps {
    dbfile::FileOps& real = dbfile::SystemFileOps();
    int Open(const char* path, int flags, mode_t mode) override {
        return real.Open(path, flags, mode);
    }
    ssize_t Pread(int fd, void* buffer, size_t size, off_t offset) override {
        return real.Pread(fd, buffer, size, offset);
    }
    ssize_t Pwrite(int fd, const void* buffer, size_t size, off_t offset) override {
        return real.Pwrite(fd, buffer, size, offset);
    }
    int Fsync(int /*fd*/) override { return 0; }
    off_t FileSize(int fd) override { return real.FileSize(fd); }
    int Close(int fd) override { return real.Close(fd); }
    int Unlink(const char* path) override { return real.Unlink(path); }
};

// Never-matching entries: no record of these tests holds byte 1. For patterns, one kind the
// pattern reader reads (a plain text every match holds) and one it gives up on (the braced
// escape); for plain texts, two texts.
enum class Filler { kRead, kNotRead };

std::string FillerText(EntryKind kind, Filler filler) {
    if (kind == EntryKind::kPlainTexts) return filler == Filler::kRead ? "\x01QXZJK" : "\x01QQ";
    return filler == Filler::kRead ? "\\x01QXZJK" : "\\x{01}QQ\\x{02}";
}

struct Variant {
    const char* name;
    size_t before;  // never-matching entries before the few
    size_t upTo;    // never-matching entries after the few, up to this many entries in all
    Filler filler;
};

constexpr Variant kVariants[] = {
    {"read, up to 4", 0, 4, Filler::kRead},     {"not read, up to 4", 0, 4, Filler::kNotRead},
    {"read, up to 10", 0, 10, Filler::kRead},   {"not read, up to 10", 0, 10, Filler::kNotRead},
    {"read, up to 100", 0, 100, Filler::kRead}, {"not read, up to 100", 0, 100, Filler::kNotRead},
    {"70 read before", 70, 0, Filler::kRead},   {"70 not read before", 70, 0, Filler::kNotRead},
};

// The few entries with never-matching ones around them, each on the field of one of the few,
// the case flag "C" on every other one.
SearchList WithNeverMatching(const SearchList& few, EntryKind kind, const Variant& v) {
    const auto filler = [&](size_t n) {
        const SearchEntry& beside = few.entries[n % few.entries.size()];
        return SearchEntry{beside.fieldName, n % 2 ? "C" : "", FillerText(kind, v.filler), "!",
                           beside.fieldNumber};
    };
    SearchList list;
    for (size_t n = 0; n < v.before; ++n) list.entries.push_back(filler(n));
    list.entries.insert(list.entries.end(), few.entries.begin(), few.entries.end());
    while (list.entries.size() < v.upTo) list.entries.push_back(filler(list.entries.size()));
    return list;
}

struct Options {
    bool everyOccurrence;
    bool everyEntry;
};
constexpr Options kAllOptions[] = {{false, false}, {true, false}, {false, true}, {true, true}};

std::string Described(const SearchList& list, Options o) {
    std::string text = o.everyOccurrence ? "--all" : "first occurrence";
    text += o.everyEntry ? ", --every-entry\n" : ", first entry\n";
    for (const SearchEntry& e : list.entries) {
        text += "  field " + std::to_string(e.fieldNumber) + " flag '" + e.caseFlag + "' '" +
                Shown(e.searchText) + "' -> '" + Shown(e.replaceText) + "'\n";
    }
    return text;
}

// A database and the passes over it, each from the same data file.
class Passes {
  public:
    Passes(const std::string& header, std::string data) : data_(std::move(data)) {
        testfiles::WriteFile(dir_ / "DB.HDR", header);
        fields_ = dbfile::ReadHeader(dir_ / "DB");
    }

    // The records of the data file a pass leaves, the lines of its old-record file, and its
    // counts, each shown on a line of its own.
    std::vector<std::string> Outcome(const SearchList& list, PatternList* patterns, Options o,
                                     bool inTurn) {
        testfiles::WriteFile(dir_ / "DB.DTA", data_);
        std::filesystem::remove(dir_ / "DB.OLD");
        PassSettings settings =
            testsupport::PassSettingsFor(dir_ / "DB", fields_, list, dir_ / "DB.OLD");
        settings.patterns = patterns;
        settings.everyOccurrence = o.everyOccurrence;
        settings.everyEntry = o.everyEntry;
        settings.searchEntriesInTurn = inTurn;
        PassEvents events;
        UnsyncedOps ops;
        const PassTotals totals = RunPass(settings, events, ops);
        std::vector<std::string> lines;
        const std::string data = testfiles::ReadFile(dir_ / "DB.DTA");
        const size_t length = static_cast<size_t>(fields_.totalLength) + 1;
        for (size_t at = 0; at < data.size(); at += length) {
            lines.push_back("record " + std::to_string(at / length + 1) + ": " +
                            Shown(data.substr(at, length)));
        }
        const std::string old = testfiles::ReadFile(dir_ / "DB.OLD");
        for (size_t at = 0; at < old.size();) {
            const size_t end = std::min(old.find('\n', at), old.size() - 1) + 1;
            lines.push_back("old-record file: " + Shown(old.substr(at, end - at)));
            at = end;
        }
        lines.push_back("changed " + std::to_string(totals.recordsChanged) + ", not undoable " +
                        std::to_string(totals.recordsNotUndoable));
        return lines;
    }

    const dbfile::FieldTable& fields() const { return fields_; }

  private:
    testfiles::TempDir dir_;
    std::string data_;
    dbfile::FieldTable fields_;
};

// Where two outcomes part: the first line that differs, or nothing.
std::string Difference(const std::vector<std::string>& expected,
                       const std::vector<std::string>& found) {
    for (size_t k = 0; k < std::max(expected.size(), found.size()); ++k) {
        const std::string e = k < expected.size() ? expected[k] : "(nothing)";
        const std::string f = k < found.size() ? found[k] : "(nothing)";
        if (e != f) return "expected " + e + "\n   found " + f;
    }
    return "";
}

// Every variant of the few entries against the few alone searched entry by entry, with each
// of the options; returns how many of the reference passes changed a record.
int ExpectNeverMatchingChangeNothing(Passes& passes, const SearchList& few, EntryKind kind,
                                     const std::string& context,
                                     const std::vector<Variant>& variants,
                                     const std::vector<Options>& options) {
    const auto compiled = [&](const SearchList& list) {
        return kind == EntryKind::kPatterns ? std::make_unique<PatternList>(list) : nullptr;
    };
    const std::unique_ptr<PatternList> fewPatterns = compiled(few);
    std::vector<std::vector<std::string>> expected;
    int changed = 0;
    for (const Options o : options) {
        expected.push_back(passes.Outcome(few, fewPatterns.get(), o, true));
        if (expected.back().back().rfind("changed 0,", 0) != 0) ++changed;
        EXPECT_EQ(Difference(expected.back(), passes.Outcome(few, fewPatterns.get(), o, false)), "")
            << context << ", the few alone, " << Described(few, o);
    }
    for (const Variant& v : variants) {
        const SearchList list = WithNeverMatching(few, kind, v);
        const std::unique_ptr<PatternList> patterns = compiled(list);
        for (size_t k = 0; k < options.size(); ++k) {
            EXPECT_EQ(
                Difference(expected[k], passes.Outcome(list, patterns.get(), options[k], false)),
                "")
                << context << ", " << v.name << ", " << Described(list, options[k]);
        }
    }
    return changed;
}

const std::vector<Variant> kEveryVariant(std::begin(kVariants), std::end(kVariants));
const std::vector<Options> kEveryOption(std::begin(kAllOptions), std::end(kAllOptions));

SearchEntry Entry(const std::string& caseFlag, const std::string& text,
                  const std::string& replace) {
    return {"F", caseFlag, text, replace, 1};
}

TEST(NeverMatchingEntries, RandomListsAndRecords) {
    for (const EntryKind kind : {EntryKind::kPlainTexts, EntryKind::kPatterns}) {
        const unsigned seed = kind == EntryKind::kPlainTexts ? 30 : 31;
        Random random(seed);
        const std::vector<int> lengths = {8, 1, 14};
        std::string data;
        for (int r = 0; r < 30; ++r) {
            data +=
                testfiles::Record(lengths, {random.Text(8), random.Text(1), random.Text(14)}, '\r');
        }
        Passes passes("NAME,8\r\nFLAG,1\r\nNOTE,14\r\n\x1a", data);
        int changed = 0;
        const int rounds = 12;
        for (int round = 0; round < rounds; ++round) {
            const SearchList few = testing_random::RandomList(random, 1 + random.Below(3), 3, kind);
            changed += ExpectNeverMatchingChangeNothing(
                passes, few, kind,
                "seed " + std::to_string(seed) + ", round " + std::to_string(round), kEveryVariant,
                kEveryOption);
        }
        // Enough of the passes changed records for the comparison to prove something.
        EXPECT_GT(changed, rounds);
    }
}

// The match at every offset from 0 to 40 of a field, also where it ends the value.
TEST(NeverMatchingEntries, MatchAtEveryOffsetOfAField) {
    std::string data;
    for (size_t offset = 0; offset <= 40; ++offset) {
        for (const char* text : {"xy", "abbbc", "11"}) {
            data += testfiles::Record({48}, {std::string(offset, '-') + text}, '\r');
            data += testfiles::Record({48}, {std::string(offset, 'x') + text + "-"}, '\r');
        }
    }
    Passes passes("F,48\r\n\x1a", data);
    struct Case {
        EntryKind kind;
        std::vector<SearchEntry> entries;
    };
    const Case cases[] = {
        {EntryKind::kPatterns, {Entry("", "ab*c|x\\x{79}", "X")}},
        {EntryKind::kPatterns, {Entry("C", "ab*c|xy", "X")}},
        {EntryKind::kPatterns,
         {Entry("", "(?x)zz", "Z"), Entry("", "(?x)11", "<$0>"), Entry("", ".", "-")}},
        {EntryKind::kPatterns, {Entry("", "1\\x{31}", "<$0>"), Entry("C", "Y$", "!")}},
        {EntryKind::kPlainTexts, {Entry("", "xy", "X"), Entry("C", "ABBBC", "A")}},
        {EntryKind::kPlainTexts, {Entry("C", "11", "<>"), Entry("", "-", "")}},
    };
    for (size_t c = 0; c < std::size(cases); ++c) {
        SearchList few;
        few.entries = cases[c].entries;
        EXPECT_GT(ExpectNeverMatchingChangeNothing(passes, few, cases[c].kind,
                                                   "offsets, case " + std::to_string(c),
                                                   kEveryVariant, kEveryOption),
                  0);
    }
}

// In extended mode PCRE2 skips some bytes above 127 as white space: every byte from 0x80
// to 0xFF in both extended modes, three entries to a list, each with a replace text of its
// own; with four entries or ten on the field (what a scan would take), the first matching
// entry or every one applied.
TEST(NeverMatchingEntries, ExtendedModePatternsWithEveryByteAbove127) {
    std::string data;
    for (const char* value : {"vola", "vo la", "vo-la"})
        data += testfiles::Record({8}, {value}, '\r');
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        data += testfiles::Record({8}, {std::string("vo") + static_cast<char>(byte) + "la"}, '\r');
    }
    Passes passes("F,8\r\n\x1a", data);
    const std::vector<Variant> variants(std::begin(kVariants), std::begin(kVariants) + 4);
    int changed = 0;
    for (const bool twice : {false, true}) {
        for (int first = 0x80; first <= 0xFF; first += 3) {
            SearchList few;
            for (int byte = first; byte < first + 3 && byte <= 0xFF; ++byte) {
                const std::string b(1, static_cast<char>(byte));
                const std::string pattern = twice ? "(?xx)vo[" + b + "-]la" : "(?x)vo" + b + "la";
                few.entries.push_back(Entry(byte % 2 ? "" : "C", pattern, std::to_string(byte)));
            }
            changed += ExpectNeverMatchingChangeNothing(
                passes, few, EntryKind::kPatterns,
                (twice ? "(?xx) from byte " : "(?x) from byte ") + std::to_string(first), variants,
                {{false, false}, {false, true}});
        }
    }
    EXPECT_GT(changed, 100);
}

// A pattern that backtracks past its match limit where it is tried: it is tried on a record
// whose field holds the texts every match of it holds, and only there, with four entries
// on its field or one, with a hundred or seventy before it. The entry-by-entry search,
// which tries it everywhere, is the yardstick only where the texts are there.
TEST(NeverMatchingEntries, AMatchLimitIsMetOnTheSameRecordsWhateverTheEntries) {
    struct Case {
        std::string pattern, value;
        bool limitMet;
    };
    const Case cases[] = {
        // No "C", no "ZZ": never tried.
        {"(?:(a|aa)+c|zz)", std::string(40, 'a'), false},
        // "C" there: tried, and the limit is met.
        {"(?:(a|aa)+c|zz)", "c" + std::string(40, 'a'), true},
        // "B" and "D" there but no "C": never tried (PCRE2 would find its first and last
        // byte, and backtrack over the a's for the "c").
        {"b(?:(a|aa)+)c.*d", "b" + std::string(40, 'a') + "d", false},
    };
    for (const Case& c : cases) {
        SearchList few;
        few.entries.push_back(Entry("", c.pattern, "X"));
        Passes passes("F,44\r\n\x1a", testfiles::Record({44}, {c.value}, '\r'));
        // The library's reason alone: the entry's place in the list differs.
        const auto outcome = [&](const SearchList& list, bool inTurn) {
            PatternList patterns(list);
            try {
                const std::vector<std::string> lines =
                    passes.Outcome(list, &patterns, {false, false}, inTurn);
                return lines.back();
            } catch (const PatternMatchError& e) {
                const std::string what = e.what();
                return "failed: " + what.substr(what.rfind(": ") + 2);
            }
        };
        const std::string expected =
            c.limitMet ? "failed: match limit exceeded" : "changed 0, not undoable 0";
        EXPECT_EQ(outcome(few, false), expected) << c.value;
        if (c.limitMet) {
            EXPECT_EQ(outcome(few, true), expected) << c.value;
        }
        for (const Variant& v : kVariants) {
            EXPECT_EQ(outcome(WithNeverMatching(few, EntryKind::kPatterns, v), false), expected)
                << c.value << ", " << v.name;
        }
    }
}

}  // namespace
}  // namespace engine
