/*
 * Turns the outcome of a run into JSON lines in two ways. A change line is written through a raw
 * pointer into a string the caller keeps, grown first to the largest size it could need and
 * trimmed at the end. Entry and summary lines are built as ordered_json objects, which keep their
 * keys in the order given here, and then dumped.
 */
#include "replace/batch_json.h"

#include <charconv>
#include <cstring>
#include <nlohmann/json.hpp>

#include "console/json_text.h"

namespace replace {
namespace {

using Json = nlohmann::ordered_json;

std::string Unicode(std::string_view cp437) {
    return VisibleText(cp437);
}

// Longest of an int's decimal forms: "-2147483648".
constexpr size_t kNumberRoom = 11;

// Copies a key without its closing zero byte, which N counts, and returns the position after it,
// so that its result can be handed straight to the writer of the value.
template <size_t N>
char* WriteKey(char* to, const char (&key)[N]) {
    std::memcpy(to, key, N - 1);
    return to + N - 1;
}

char* WriteNumber(char* to, int number) {
    return std::to_chars(to, to + kNumberRoom, number).ptr;
}

// dump throws on a string that is not valid UTF-8, so code page 437 texts must pass through
// Unicode before they enter an object.
std::string Line(const Json& object) {
    return object.dump() + "\n";
}

}  // namespace

// A change is the line a run writes for most of its records: it is written here into room
// made for it at once, its texts by the table of escaped glyphs, so that --json costs little
// more than a run without output.
void AppendChangeJson(std::string& line, const ChangeFacts& change) {
    constexpr char kStart[] = "{\"type\":\"change\",\"record\":";
    constexpr char kField[] = ",\"field\":";
    constexpr char kEntry[] = ",\"entry\":";
    constexpr char kOld[] = ",\"old\":";
    constexpr char kNew[] = ",\"new\":";
    constexpr char kSame[] = ",\"same\":true";
    constexpr char kCut[] = ",\"cut\":true";
    constexpr char kEnd[] = "}\n";
    constexpr size_t kKeysRoom = sizeof kStart + sizeof kField + sizeof kEntry + sizeof kOld +
                                 sizeof kNew + sizeof kSame + sizeof kCut + sizeof kEnd;
    const size_t start = line.size();
    // The room covers both optional keys and both numbers at their longest, because WriteKey
    // checks no bound.
    line.resize(start + kKeysRoom + 2 * kNumberRoom + console::JsonTextRoom(change.field.size()) +
                console::JsonTextRoom(change.before.size()) +
                console::JsonTextRoom(change.after.size()));
    char* to = line.data() + start;
    to = WriteNumber(WriteKey(to, kStart), change.record);
    to = console::WriteJsonText(WriteKey(to, kField), change.field);
    to = WriteNumber(WriteKey(to, kEntry), change.entry);
    to = console::WriteJsonText(WriteKey(to, kOld), change.before);
    to = console::WriteJsonText(WriteKey(to, kNew), change.after);
    if (change.sameText) to = WriteKey(to, kSame);
    if (change.cut) to = WriteKey(to, kCut);
    to = WriteKey(to, kEnd);
    // Without this cut the unused room would stay in the output after the line end.
    line.resize(static_cast<size_t>(to - line.data()));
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
    // The key already stands in the object as null, so the assignment replaces its value and keeps
    // its place before dryRun.
    if (!figures.oldRecordFileName.empty())
        object["oldRecordFile"] = Unicode(figures.oldRecordFileName);
    return Line(object);
}

}  // namespace replace
