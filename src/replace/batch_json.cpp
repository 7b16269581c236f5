#include "replace/batch_json.h"

#include <nlohmann/json.hpp>

namespace replace {
namespace {

using Json = nlohmann::ordered_json;

std::string Unicode(std::string_view cp437) {
    return VisibleText(cp437);
}

std::string Line(const Json& object) {
    return object.dump() + "\n";
}

}  // namespace

std::string EntryJson(int number, const engine::SearchEntry& entry, const EntryTally& tally) {
    return Line({{"type", "entry"},
                 {"entry", number},
                 {"field", Unicode(entry.fieldName)},
                 {"flag", Unicode(entry.caseFlag)},
                 {"search", Unicode(entry.searchText)},
                 {"recordsChanged", tally.recordsChanged},
                 {"cut", tally.cut}});
}

std::string SummaryJson(const SummaryFigures& figures) {
    Json object = {{"type", "summary"},
                   {"recordsRead", figures.recordsRead},
                   {"recordsChanged", figures.recordsChanged},
                   {"sameText", figures.sameText},
                   {"cut", figures.cut},
                   {"recordsNotUndoable", figures.recordsNotUndoable},
                   {"oldRecordFile", nullptr},
                   {"dryRun", figures.preview}};
    if (!figures.oldRecordFileName.empty())
        object["oldRecordFile"] = Unicode(figures.oldRecordFileName);
    return Line(object);
}

}  // namespace replace
