/*
 * Turns the tallies of a pass into text and returns it, writing nothing itself: one function
 * describes every entry, the other warns of those that changed no record. Both pair entries with
 * their tallies, and with their origins or places, by index, so all these vectors must keep the
 * list's order.
 */
#include "replace/batch_report.h"

#include "replace/batch_text.h"

namespace replace {

std::string ReportLines(const engine::SearchList& list, const std::vector<EntryTally>& tallies,
                        bool preview, const std::vector<EntryOrigin>& origins) {
    std::string lines;
    for (size_t i = 0; i < list.entries.size(); ++i) {
        const engine::SearchEntry& entry = list.entries[i];
        // Not bounds-checked: tallies needs an element for every entry, while origins may be
        // shorter or empty.
        const EntryTally& tally = tallies[i];
        const EntryOrigin* origin = i < origins.size() ? &origins[i] : nullptr;
        lines += "entry " + std::to_string(i + 1) +
                 (origin ? " (" + VisibleText(origin->source) + ")" : "") + ": field " +
                 VisibleText(entry.fieldName) + ", flag \"" + PreviewValue(entry.caseFlag) +
                 "\", search \"" +
                 PreviewValue(origin ? origin->typedSearchText : entry.searchText) +
                 "\", replace \"" + PreviewValue(entry.replaceText) + "\", " +
                 (preview ? "would change " : "changed ") + std::to_string(tally.recordsChanged) +
                 ", cut " + std::to_string(tally.cut) +
                 (tally.recordsChanged == 0 ? " (changed nothing)" : "") + "\n";
    }
    return lines;
}

std::vector<std::string> UnchangedEntryWarnings(const engine::SearchList& list,
                                                const std::vector<std::string>& places,
                                                const std::vector<EntryTally>& tallies,
                                                bool preview) {
    std::vector<std::string> warnings;
    // An empty list ends here too.
    if (list.entries.size() < 2) return warnings;  // the summary tells it already
    for (size_t i = 0; i < list.entries.size(); ++i) {
        if (tallies[i].recordsChanged > 0) continue;
        // Without a place, the entry gets the number ReportLines gives it: with one place and
        // three entries, index 2 becomes "entry 3".
        const std::string place = i < places.size() ? places[i] : "entry " + std::to_string(i + 1);
        warnings.push_back(place + (preview ? " would change" : " changed") +
                           " no record (search text \"" + PreviewValue(list.entries[i].searchText) +
                           "\")");
    }
    return warnings;
}

}  // namespace replace
