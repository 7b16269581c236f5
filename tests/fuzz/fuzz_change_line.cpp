// The change line: its JSON, written into room made for it at once, is the JSON library's
// line of the same object; its text in colour is the plain text with only the colours added;
// the changed spans leave outside them what both values share.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "console/change_line.h"
#include "console/cp437.h"
#include "fuzz_files.h"

namespace {

std::string LibraryLine(int record, const console::FieldChange& change) {
    nlohmann::ordered_json object = {{"type", "change"}, {"record", record}};
    object["field"] = console::VisibleText(change.field);
    if (change.entry > 0) object["entry"] = change.entry;
    object["old"] = console::VisibleText(change.before);
    object["new"] = console::VisibleText(change.after);
    if (change.sameText) object["same"] = true;
    if (change.cut) object["cut"] = true;
    return object.dump() + "\n";
}

std::string WithoutColours(std::string text) {
    for (const std::string_view mark :
         {console::kRemovedColour, console::kInsertedColour, console::kNormalColour}) {
        for (size_t at; (at = text.find(mark)) != text.npos;) text.erase(at, mark.size());
    }
    return text;
}

std::string_view WithoutPadding(std::string_view value) {
    const size_t last = value.find_last_not_of(' ');
    return value.substr(0, last == value.npos ? 0 : last + 1);
}

}  // namespace

// The input: four bytes of record number, entry and flags, then the field name, the old value
// and the new value, separated by byte 0xFF (which stays a glyph in a value, 0xFF being one).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const int record = static_cast<int>(data[0] | data[1] << 8 | (data[2] & 0x7f) << 16);
    std::string_view rest = fuzzfiles::Bytes(data + 4, size - 4);
    std::string_view parts[3];
    for (std::string_view& part : parts) {
        const size_t end = rest.find('\xFF');
        part = rest.substr(0, end);
        rest = end == rest.npos ? std::string_view() : rest.substr(end + 1);
    }
    console::FieldChange change;
    change.field = parts[0];
    change.before = parts[1];
    change.after = parts[2];
    change.entry = data[3] >> 2;
    change.sameText = (data[3] & 1) != 0;
    change.cut = (data[3] & 2) != 0;
    std::string line;
    console::AppendChangeJson(line, record, change);
    FUZZ_CHECK(line == LibraryLine(record, change));
    FUZZ_CHECK(WithoutColours(console::ChangeText(record, change, {true})) ==
               console::ChangeText(record, change));
    const console::ChangedSpans spans = console::FindChangedSpans(change.before, change.after);
    FUZZ_CHECK(spans.removed.begin == spans.inserted.begin);
    FUZZ_CHECK(change.before.substr(0, spans.removed.begin) ==
               change.after.substr(0, spans.inserted.begin));
    FUZZ_CHECK(WithoutPadding(change.before.substr(spans.removed.end)) ==
               WithoutPadding(change.after.substr(spans.inserted.end)));
    return 0;
}
