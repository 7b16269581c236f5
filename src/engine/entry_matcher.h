#pragma once
// Which entry of a search list matches a record, found with one scan whatever the number of
// entries. A scan names the entries that can match, and the lowest-numbered of those is
// confirmed as the entry-by-entry search would find it: the scan only rules entries out,
// never decides a match, so a record's result is the entry-by-entry search's however it was
// searched. Plain texts are looked for in the whole record at once by an automaton of their
// own, each kept only where it lies inside its own field. Patterns are grouped by field and
// each field's value scanned once for its group by an automaton for the plain texts every
// match of a pattern holds (read from the pattern by RequiredTexts). A pattern with such texts
// on a field with too few of them to pay for a scan is tried only where its value holds
// them too, as a scan would leave it: which records PCRE2 is asked about, and so where a
// match limit can be met, depends on the patterns alone, not on the number of entries. Every
// other pattern (one the reader gives up on, one that may match an empty value) is a
// candidate for every value: PCRE2 matches it in turn, which is the entry-by-entry search.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "dbfile/database.h"
#include "engine/pattern_list.h"
#include "engine/required_texts.h"
#include "engine/search_list.h"

namespace engine {

// When a field's entries are looked for by a scan rather than one after the other.
enum class Scanning {
    kWhereCheaper,  // where a scan reads fewer bytes, or makes fewer pattern matches
    kAlways,
    // Every entry in turn, each tried on every value, texts or none: the yardstick of tests
    // and benchmarks.
    kNever,
};

struct EntryMatch {
    size_t index = std::string_view::npos;  // 0-based entry; npos when none matched
    size_t position = 0;                    // 0-based, where the entry's match begins
};

class EntryMatcher {
  public:
    // The search texts are plain texts, found exactly or with a..z read as A..Z under the case
    // flag "C"; or, with patterns, the list's patterns, which the scan only narrows down.
    // fields: where field 1, 2, ... lies in the record.
    EntryMatcher(const SearchList& list, const PatternList* patterns,
                 std::vector<dbfile::View> fields, Scanning scanning = Scanning::kWhereCheaper);
    ~EntryMatcher();
    EntryMatcher(const EntryMatcher&) = delete;
    EntryMatcher& operator=(const EntryMatcher&) = delete;

    // The first entry in list order, from the 0-based index first on, that matches the
    // record. valueOf(fieldNumber) gives the value the field's entries are matched against,
    // or nullopt when they match nothing there; confirm(index, value) gives where entry
    // `index` matches value, or npos, exactly as the entry-by-entry search does. Confirm is
    // asked only about candidates, lowest first, and about none numbered above a match
    // already found.
    template <typename ValueOf, typename Confirm>
    EntryMatch FindFirst(std::string_view record, const ValueOf& valueOf, const Confirm& confirm,
                         size_t first = 0);

    // How many entries go through a scan (the rest are candidates whatever the record).
    size_t ScannedEntries() const;

    struct PlainTexts;    // the automaton for the plain texts
    struct PatternTexts;  // one field's automaton for the texts its patterns' matches hold
    // Entries looked at together: the plain texts of the whole record, or one field's
    // patterns. Bit k of a candidate mask stands for entries[k].
    struct Group {
        int16_t fieldNumber = 0;  // 0: entries of every field
        std::vector<size_t> entries;
        std::vector<uint64_t> always;  // candidates whatever the value
        size_t scanned = 0;            // entries the scan looks for
    };

  private:
    // Sets candidates_ to the group's candidates: in the record, or in the field's value.
    void Scan(size_t group, std::string_view record, std::string_view value);
    void ScanPlainTexts(std::string_view record);
    void ScanPatterns(size_t group, std::string_view value);
    void ScanPatternTexts(size_t group, std::string_view value);
    void BuildPatternScans(const PatternList& patterns, Scanning scanning);
    // Whether entry `index` may match value: false only for a pattern confirmed without a
    // scan whose value lacks a text of each of its ways of matching.
    bool MayMatch(size_t index, std::string_view value) const;
    // The first candidate numbered from first and below `below` that confirm finds in its
    // field's value.
    template <typename ValueOf, typename Confirm>
    EntryMatch FirstConfirmed(const Group& group, size_t first, size_t below,
                              const ValueOf& valueOf, const Confirm& confirm) const;

    const SearchList& list_;
    std::vector<Group> groups_;  // by their first entry
    std::vector<uint64_t> candidates_;
    std::vector<std::unique_ptr<PatternTexts>> patternTexts_;  // per group; null where none
    std::unique_ptr<PlainTexts> plain_;
    // Per entry: for a pattern whose texts no scan looks for, those texts (by way of
    // matching), so that it is tried on the same values as a scan would leave it.
    std::vector<std::vector<TextsOfAlternative>> mustHold_;
};

template <typename ValueOf, typename Confirm>
EntryMatch EntryMatcher::FindFirst(std::string_view record, const ValueOf& valueOf,
                                   const Confirm& confirm, size_t first) {
    EntryMatch best;
    for (size_t g = 0; g < groups_.size(); ++g) {
        const Group& group = groups_[g];
        // Every later group begins with a later entry too.
        if (group.entries.front() >= best.index) break;
        if (group.entries.back() < first) continue;
        std::optional<std::string_view> value;
        if (group.fieldNumber != 0) {
            value = valueOf(group.fieldNumber);
            if (!value) continue;
        }
        Scan(g, record, value.value_or(std::string_view()));
        const EntryMatch found = FirstConfirmed(group, first, best.index, valueOf, confirm);
        if (found.index != std::string_view::npos) best = found;
    }
    return best;
}

template <typename ValueOf, typename Confirm>
EntryMatch EntryMatcher::FirstConfirmed(const Group& group, size_t first, size_t below,
                                        const ValueOf& valueOf, const Confirm& confirm) const {
    for (size_t word = 0; word < candidates_.size(); ++word) {
        for (uint64_t bits = candidates_[word]; bits != 0; bits &= bits - 1) {
            const size_t index = group.entries[word * 64 + std::countr_zero(bits)];
            if (index >= below) return {};
            if (index < first) continue;
            const std::optional<std::string_view> value = valueOf(list_.entries[index].fieldNumber);
            if (!value || (!mustHold_.empty() && !MayMatch(index, *value))) continue;
            const size_t position = confirm(index, *value);
            if (position != std::string_view::npos) return {index, position};
        }
    }
    return {};
}

}  // namespace engine
