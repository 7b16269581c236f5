#pragma once
// Texts of the run without screens: UTF-8 search texts made into code page 437, record bytes
// shown as UTF-8, and the counts of the progress and summary lines.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/cp437.h"

namespace replace {

// UTF-8 text converted to code page 437. A character that code page 437 lacks, or bytes that
// are not UTF-8, stand as '?' in bytes; the first such place is kept for the report.
struct Cp437Conversion {
    std::string bytes;
    struct Failure {
        size_t offset = 0;       // in bytes, the converted text
        std::string character;   // the character as it stood (UTF-8), or the stray byte
        char32_t codePoint = 0;  // 0 for bytes that are not UTF-8
    };
    std::optional<Failure> failure;
};
Cp437Conversion Utf8ToCp437(std::string_view utf8);
// Whether text is UTF-8 throughout and holds at least one character beyond ASCII: text that
// an editor wrote in UTF-8, and that code page 437 bytes seldom make by chance.
bool IsUtf8BeyondAscii(std::string_view text);
// How much of utf8 is left when a UTF-8 sequence that its end cuts short is taken off.
size_t WithoutCutSequence(std::string_view utf8);

// "'€' (U+20AC) has no code page 437 form" or "byte 0xE9 is not UTF-8".
std::string DescribeFailure(const Cp437Conversion::Failure& failure);

using console::VisibleText;

// 32767 as "32,767".
std::string GroupDigits(int value);

// "records read 12,345 of 32,767, changed 1,020", with "would change" for a preview.
std::string ProgressText(int recordsRead, int recordCount, int recordsChanged,
                         bool preview = false);

// What the summary line tells of a run.
struct SummaryFigures {
    int recordsRead = 0;
    int recordsChanged = 0;
    int recordsNotUndoable = 0;
    int sameText = 0;               // changes whose result is the text the field held
    int cut = 0;                    // changes whose result was longer than the field, and so cut
    std::string oldRecordFileName;  // empty: none
    bool preview = false;
    // --confirm: the changes made are the accepted ones, told beside those declined and not
    // asked.
    bool asked = false;
    int declined = 0;
    int notAsked = 0;
    bool interrupted = false;  // a quit ended the run before its last record
};

// "records read 12345, changed 7, old records in X.OLD" (or "no old-record file"), with
// "would change" and no word of the old-record file for a preview: digits without
// separators, for scripts to read. Changes that left the text as it was, or were cut, are
// told after the count of changes, in parentheses, and the records skipped because their undo
// could not be written ("3 skipped (no undo)") after it, only when there are any, so that the line
// of a usual run fits an 80-column terminal.
std::string SummaryText(const SummaryFigures& figures);

// A value as a preview line shows it between its double quotes (console::QuotedValue): '"'
// and '\' escaped with '\', then shown as UTF-8 glyphs, so that its ends are never in doubt.
std::string PreviewValue(std::string_view cp437);

}  // namespace replace
