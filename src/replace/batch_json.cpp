/*
 * Builds the entry lines and the summary line of the JSON report: each function fills an object in
 * order, turning code page 437 texts into Unicode as they go in, and returns it as one finished
 * line.
 */
#include "replace/batch_json.h"

#include <nlohmann/json.hpp>

namespace replace {
namespace {

using Json = nlohmann::ordered_json;

std::string Unicode(std::string_view cp437) {
    return VisibleText(cp437);
}

// dump() without an indent writes no line breaks, so the LF added here is the only one in the
// line.
std::string Line(const Json& object) {
    return object.dump() + "\n";
}

}  // namespace

std::string EntryJson(int number, const engine::SearchEntry& entry, const EntryTally& tally,
                      const EntryOrigin* origin) {
    Json object = {{"type", "entry"}, {"entry", number}};
    if (origin) object["source"] = Unicode(origin->source);
    object["field"] = Unicode(entry.fieldName);
    object["flag"] = Unicode(entry.caseFlag);
    object["search"] = Unicode(origin ? origin->typedSearchText : entry.searchText);
    object["replace"] = Unicode(entry.replaceText);
    object["recordsChanged"] = tally.recordsChanged;
    object["cut"] = tally.cut;
    return Line(object);
}

std::string SummaryJson(const SummaryFigures& figures) {
    // Keys come out in the order they are first put in; oldRecordFile starts as null to hold its
    // place, and a name given later replaces only the value.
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
    // Left out, not false, when the run was not interrupted.
    if (figures.interrupted) object["interrupted"] = true;
    return Line(object);
}

}  // namespace replace
