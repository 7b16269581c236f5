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

// A change is the line a run writes for most of its records: its keys are written here and
// only its texts, where escaping goes wrong, by the library, which keeps the run's cost near
// that of a preview line.
std::string ChangeJson(const ChangeFacts& change) {
    std::string line = "{\"type\":\"change\",\"record\":" + std::to_string(change.record) +
                       ",\"field\":" + Json(Unicode(change.field)).dump() +
                       ",\"entry\":" + std::to_string(change.entry) +
                       ",\"old\":" + Json(Unicode(change.before)).dump() +
                       ",\"new\":" + Json(Unicode(change.after)).dump();
    if (change.sameText) line += ",\"same\":true";
    if (change.cut) line += ",\"cut\":true";
    return line + "}\n";
}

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
