/*
 * Builds the line for a record's change in two forms. The text form goes field by field, finds the
 * spans to colour when colour is asked for, and appends both values between quotes with the colour
 * sequences around those spans. The JSON form grows the caller's string once to an upper bound,
 * writes through a moving pointer and then cuts the string to what was written. Both append to the
 * string they are given, so what it already holds stays in front.
 */
#include "console/change_line.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "console/cp437.h"
#include "console/json_text.h"

namespace console {
namespace {

// The value without the blanks that pad it to its field's length.
std::string_view WithoutPadding(std::string_view value) {
    const size_t last = value.find_last_not_of(' ');
    // A value of blanks only has no last byte to find and becomes empty.
    return value.substr(0, last == value.npos ? 0 : last + 1);
}

// The value's bytes as glyphs, '"' and '\' escaped, without the quotes around them.
void AppendShown(std::string& line, std::string_view cp437) {
    // Byte 0 has no glyph of its own in code page 437 and would show as a blank.
    static constexpr std::string_view kNulSymbol = "\xE2\x90\x80";  // U+2400 ␀
    for (const char byte : cp437) {
        if (byte == '"' || byte == '\\') line += '\\';
        line += byte == '\0' ? kNulSymbol : Cp437ToUtf8(static_cast<uint8_t>(byte));
    }
}

// The value between quotes, its span in `colour` when that is not empty.
void AppendQuoted(std::string& line, std::string_view value, ByteSpan span,
                  std::string_view colour) {
    line += '"';
    // The spans may come from the caller, so the end is held to the value's size; a begin past it
    // then fails the next test, and substr is never asked for a start outside the value.
    span.end = std::min(span.end, value.size());
    if (colour.empty() || span.begin >= span.end) {
        AppendShown(line, value);
    } else {
        // The value is cut before it is turned into glyphs, because spans count code page 437
        // bytes and a glyph can take several bytes in UTF-8.
        AppendShown(line, value.substr(0, span.begin));
        line += colour;
        AppendShown(line, value.substr(span.begin, span.end - span.begin));
        line += kNormalColour;
        AppendShown(line, value.substr(span.end));
    }
    line += '"';
}

void AppendFieldText(std::string& line, const FieldChange& change, ChangeLook look) {
    line += VisibleText(change.field);
    line += ": ";
    ChangedSpans spans;
    if (look.colour)
        spans = change.changed ? *change.changed : FindChangedSpans(change.before, change.after);
    AppendQuoted(line, change.before, spans.removed, look.colour ? kRemovedColour : "");
    line += " -> ";
    AppendQuoted(line, change.after, spans.inserted, look.colour ? kInsertedColour : "");
    if (change.sameText) line += " (same text)";
    if (change.cut) line += " (cut)";
}

// Longest of an int's decimal forms: "-2147483648".
constexpr size_t kNumberRoom = 11;

template <size_t N>
char* WriteKey(char* to, const char (&key)[N]) {
    // N counts the literal's closing zero, which must not get into the line.
    std::memcpy(to, key, N - 1);
    return to + N - 1;
}

char* WriteNumber(char* to, int number) {
    return std::to_chars(to, to + kNumberRoom, number).ptr;
}

}  // namespace

ChangedSpans FindChangedSpans(std::string_view before, std::string_view after) {
    const std::string_view old = WithoutPadding(before), now = WithoutPadding(after);
    const size_t shorter = std::min(old.size(), now.size());
    size_t prefix = 0;
    while (prefix < shorter && old[prefix] == now[prefix]) ++prefix;
    size_t suffix = 0;
    // The suffix may not reach into the prefix, or an end would fall before its begin: "aa" to
    // "aaa" has prefix 2 and suffix 0, so nothing is removed and byte [2, 3) is inserted.
    while (suffix < shorter - prefix &&
           old[old.size() - 1 - suffix] == now[now.size() - 1 - suffix])
        ++suffix;
    return {{prefix, old.size() - suffix}, {prefix, now.size() - suffix}};
}

std::string QuotedValue(std::string_view cp437) {
    std::string quoted;
    quoted.reserve(cp437.size() + 2);
    AppendQuoted(quoted, cp437, {}, "");
    return quoted;
}

void AppendChangeText(std::string& line, int record, std::span<const FieldChange> fields,
                      ChangeLook look) {
    line += "record ";
    line += std::to_string(record);
    for (const FieldChange& field : fields) {
        line += ", ";
        AppendFieldText(line, field, look);
    }
}

std::string ChangeText(int record, std::span<const FieldChange> fields, ChangeLook look) {
    std::string line;
    AppendChangeText(line, record, fields, look);
    return line;
}

std::string ChangeText(int record, const FieldChange& field, ChangeLook look) {
    return ChangeText(record, std::span<const FieldChange>(&field, 1), look);
}

void AppendChangeJson(std::string& line, int record, const FieldChange& change) {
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
    // The room must cover the longest possible object, two numbers included, since the writes
    // below check no bounds. The pointer is taken only afterwards, as resizing may move the
    // buffer.
    line.resize(start + kKeysRoom + 2 * kNumberRoom + JsonTextRoom(change.field.size()) +
                JsonTextRoom(change.before.size()) + JsonTextRoom(change.after.size()));
    char* to = line.data() + start;
    to = WriteNumber(WriteKey(to, kStart), record);
    to = WriteJsonText(WriteKey(to, kField), change.field);
    if (change.entry > 0) to = WriteNumber(WriteKey(to, kEntry), change.entry);
    to = WriteJsonText(WriteKey(to, kOld), change.before);
    to = WriteJsonText(WriteKey(to, kNew), change.after);
    if (change.sameText) to = WriteKey(to, kSame);
    if (change.cut) to = WriteKey(to, kCut);
    to = WriteKey(to, kEnd);
    // Drops the unused room; the string keeps its capacity for the next change.
    line.resize(static_cast<size_t>(to - line.data()));
}

}  // namespace console
