#pragma once
// The line that tells a record's change, as text for a person and as JSON for a program:
// swapwright's preview and --json, RESTORA's --dry-run and --dry-run --json, and whatever
// else shows a change before it is made. One formatter, so that the two programs' lines
// never drift apart.
//
// Text: record 3, CITY: "Oak St      " -> "Oak Street  " (same text) (cut), NAME: ...
// JSON: {"type":"change","record":3,"field":"CITY","entry":2,"old":"…","new":"…"} with
//       "same":true and "cut":true where they hold, and no "entry" where there is none.
// Values are code page 437 text shown as UTF-8 glyphs (byte 0 as U+2400); in the text a '"'
// or '\' inside a value stands as \" or \\, so that the value's ends are never in doubt.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace console {

// Bytes [begin, end) of a value.
struct ByteSpan {
    size_t begin = 0;
    size_t end = 0;
    bool operator==(const ByteSpan&) const = default;
};

// What a change took out of the old value and what it put in the new one.
struct ChangedSpans {
    ByteSpan removed;   // of the old value
    ByteSpan inserted;  // of the new value
    bool operator==(const ChangedSpans&) const = default;
};

// The one span of each value between the first and the last byte where they differ, the
// blanks that pad a field to its length left out: outside it both values are the same bytes.
// Found from the two values alone, so that it covers whatever made the change (every
// occurrence of --all, each entry of --every-entry, a pattern's groups, a cut).
ChangedSpans FindChangedSpans(std::string_view before, std::string_view after);

// One field of a record that changes, its values whole (code page 437 bytes).
struct FieldChange {
    std::string_view field;  // its name
    std::string_view before;
    std::string_view after;
    int entry = 0;          // the search list's entry that made it, 1-based; 0: none
    bool sameText = false;  // the result is the text the field held
    bool cut = false;       // the result lost text when it was cut to the field's length
    // What the colours mark; none: FindChangedSpans of the values.
    std::optional<ChangedSpans> changed;
};

// How the text line looks.
struct ChangeLook {
    // The changed spans in colour, as diff tools show them: removed text red, inserted text
    // green (terminal escape sequences; only for a terminal that was asked to show them).
    bool colour = false;
};

inline constexpr std::string_view kRemovedColour = "\x1b[31m";
inline constexpr std::string_view kInsertedColour = "\x1b[32m";
inline constexpr std::string_view kNormalColour = "\x1b[m";

// A value between double quotes as the text line shows it.
std::string QuotedValue(std::string_view cp437);

// "record 3, CITY: "Oak" -> "Elm", NOTE: "x" -> " "" for the record's changed fields, in the
// order given, appended to `line` without a line end.
void AppendChangeText(std::string& line, int record, std::span<const FieldChange> fields,
                      ChangeLook look = {});
std::string ChangeText(int record, std::span<const FieldChange> fields, ChangeLook look = {});
std::string ChangeText(int record, const FieldChange& field, ChangeLook look = {});

// The JSON object of one field's change, with its line end, appended to `line`, which a run
// keeps from one change to the next: the room it takes is made at once, and the texts are
// written by the table of escaped glyphs (json_text.h), so that a run's megabytes of these
// lines cost little more than the run.
void AppendChangeJson(std::string& line, int record, const FieldChange& change);

}  // namespace console
