#pragma once
// Which entry of a search list matches a record, found with one scan of each searched field
// whatever the number of entries. The entries are grouped by field; a multi-pattern matcher
// scans a field's value once and names the entries that can match it, and the lowest-numbered
// of those is confirmed as the entry-by-entry search would find it. Without the matcher (a
// build without the library, a machine it cannot run on, a text it cannot take) every entry
// of the field is a candidate, which is that entry-by-entry search.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/pattern_list.h"
#include "engine/search_list.h"

namespace engine {

// Whether this build has the multi-pattern library and this machine can run it.
bool MultiPatternMatcherAvailable();

struct EntryMatch {
    size_t index = std::string_view::npos;  // 0-based entry; npos when none matched
    size_t position = 0;                    // 0-based, where the entry's match begins
};

class EntryMatcher {
  public:
    // The search texts are plain texts, found exactly or with a..z read as A..Z under the case
    // flag "C"; or, with patterns, the list's patterns, which the scan only narrows down.
    // useMatcher false gives every entry of a field as a candidate, as a build without the
    // library does.
    explicit EntryMatcher(const SearchList& list, const PatternList* patterns = nullptr,
                          bool useMatcher = true);
    ~EntryMatcher();
    EntryMatcher(const EntryMatcher&) = delete;
    EntryMatcher& operator=(const EntryMatcher&) = delete;

    // The first entry in list order that matches. valueOf(fieldNumber) gives the value the
    // field's entries are matched against, or nullopt when they match nothing there;
    // confirm(index, value) gives where entry `index` matches value, or npos, exactly as
    // the entry-by-entry search does. Confirm is asked only about candidates, lowest first,
    // and about none numbered above a match already found.
    template <typename ValueOf, typename Confirm>
    EntryMatch FindFirst(const ValueOf& valueOf, const Confirm& confirm);

    // How many fields have entries; how many of their entries go through the scan (the
    // rest are candidates whatever the value).
    size_t FieldGroups() const { return groups_.size(); }
    size_t ScannedEntries() const;

    struct Scanner;  // the library's databases, known to the scanning only
    struct Group {
        int16_t fieldNumber = 0;
        std::vector<size_t> entries;   // in list order; bit k of a mask stands for entries[k]
        std::vector<uint64_t> always;  // candidates whatever the value
        size_t scanned = 0;            // entries the scan looks for
    };

  private:
    // Sets candidates_ to the group's candidates for value.
    void Scan(size_t group, std::string_view value);
    // The first candidate numbered below `below` that confirm finds in value.
    template <typename Confirm>
    EntryMatch FirstConfirmed(const Group& group, std::string_view value, size_t below,
                              const Confirm& confirm) const;

    std::vector<Group> groups_;  // by their first entry
    std::vector<uint64_t> candidates_;
    std::unique_ptr<Scanner> scanner_;
};

template <typename ValueOf, typename Confirm>
EntryMatch EntryMatcher::FindFirst(const ValueOf& valueOf, const Confirm& confirm) {
    EntryMatch best;
    for (size_t g = 0; g < groups_.size(); ++g) {
        const Group& group = groups_[g];
        // Every later group begins with a later entry too.
        if (group.entries.front() >= best.index) break;
        const std::optional<std::string_view> value = valueOf(group.fieldNumber);
        if (!value) continue;
        Scan(g, *value);
        const EntryMatch found = FirstConfirmed(group, *value, best.index, confirm);
        if (found.index != std::string_view::npos) best = found;
    }
    return best;
}

template <typename Confirm>
EntryMatch EntryMatcher::FirstConfirmed(const Group& group, std::string_view value, size_t below,
                                        const Confirm& confirm) const {
    for (size_t word = 0; word < candidates_.size(); ++word) {
        for (uint64_t bits = candidates_[word]; bits != 0; bits &= bits - 1) {
            const size_t index = group.entries[word * 64 + std::countr_zero(bits)];
            if (index >= below) return {};
            const size_t position = confirm(index, value);
            if (position != std::string_view::npos) return {index, position};
        }
    }
    return {};
}

}  // namespace engine
