#include "replace/batch_json.h"

#include <array>
#include <charconv>
#include <nlohmann/json.hpp>

#include "console/json_text.h"

namespace replace {
namespace {

using Json = nlohmann::ordered_json;

std::string Unicode(std::string_view cp437) {
    return VisibleText(cp437);
}

void AppendNumber(std::string& line, int number) {
    std::array<char, 16> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), number).ptr;
    line.append(digits.data(), end);
}

std::string Line(const Json& object) {
    return object.dump() + "\n";
}

}  // namespace

// A change is the line a run writes for most of its records: it is put together here, the
// texts by the table of escaped glyphs, so that --json costs little more than the preview.
void AppendChangeJson(std::string& line, const ChangeFacts& change) {
    line += "{\"type\":\"change\",\"record\":";
    AppendNumber(line, change.record);
    line += ",\"field\":";
    console::AppendJsonText(line, change.field);
    line += ",\"entry\":";
    AppendNumber(line, change.entry);
    line += ",\"old\":";
    console::AppendJsonText(line, change.before);
    line += ",\"new\":";
    console::AppendJsonText(line, change.after);
    if (change.sameText) line += ",\"same\":true";
    if (change.cut) line += ",\"cut\":true";
    line += "}\n";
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
