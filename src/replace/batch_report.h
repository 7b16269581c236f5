#pragma once
// What each entry of a run without screens did: the lines of --report, and the warning for
// an entry that changed nothing, whose search text is most often misspelt.

#include <string>
#include <vector>

#include "engine/search_list.h"
#include "replace/batch_entries.h"

namespace replace {

// What one entry did in the pass.
struct EntryTally {
    int recordsChanged = 0;  // records this entry changed (each record once)
    int cut = 0;             // of those, the changes cut to the field's length
};

// "entry 2 (S.TXT:2): field NAME, flag "C", search "Smiht", replace "Smyth", changed 0,
// cut 0 (changed nothing)", one line each, ended; "would change" for a preview. Where
// origins[i] is given, entry i's source and its search text as typed are those told. Texts
// are shown as preview values are.
std::string ReportLines(const engine::SearchList& list, const std::vector<EntryTally>& tallies,
                        bool preview, const std::vector<EntryOrigin>& origins = {});

// For a list of more than one entry: one warning for each entry that changed no record,
// naming it by its place ("S.TXT, entry 2") and its search text.
std::vector<std::string> UnchangedEntryWarnings(const engine::SearchList& list,
                                                const std::vector<std::string>& places,
                                                const std::vector<EntryTally>& tallies,
                                                bool preview);

}  // namespace replace
