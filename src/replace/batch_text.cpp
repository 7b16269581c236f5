#include "replace/batch_text.h"

#include <algorithm>
#include <cstdio>

#include "console/change_line.h"
#include "console/cp437.h"

namespace replace {
namespace {

// The length of the UTF-8 sequence a lead byte starts, or 0 for a byte no sequence starts.
size_t SequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    // 0xC0 and 0xC1 could only start overlong forms, and lead bytes above 0xF4 only values beyond
    // U+10FFFF, so they give 0, as continuation bytes do.
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// The character at the start of text, or none when the bytes there are not UTF-8 (overlong
// forms and surrogates included).
std::optional<char32_t> DecodeCharacter(std::string_view text, size_t length) {
    if (length == 0 || text.size() < length) return std::nullopt;
    const auto byte = [&text](size_t i) { return static_cast<unsigned char>(text[i]); };
    if (length == 1) return byte(0);
    // The mask keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07
    // for four. For C3 A9 that is 3, then 3 * 64 + 0x29 = 0xE9.
    char32_t value = byte(0) & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return std::nullopt;
        value = (value << 6) | (byte(i) & 0x3F);
    }
    // Indexed by length: the smallest value that needs that many bytes. E0 80 80 decodes to 0,
    // below 0x800, and is refused as overlong.
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < kSmallest[length] || value > 0x10FFFF) return std::nullopt;
    if (value >= 0xD800 && value <= 0xDFFF) return std::nullopt;
    return value;
}

}  // namespace

Cp437Conversion Utf8ToCp437(std::string_view utf8) {
    Cp437Conversion result;
    result.bytes.reserve(utf8.size());
    size_t at = 0;
    while (at < utf8.size()) {
        const size_t length = SequenceLength(static_cast<unsigned char>(utf8[at]));
        const std::optional<char32_t> character = DecodeCharacter(utf8.substr(at), length);
        std::optional<uint8_t> byte;
        // ASCII is copied as it is, control bytes included, without asking the code page table.
        if (character)
            byte = *character < 0x80 ? static_cast<uint8_t>(*character)
                                     : console::UnicodeToCp437(*character);
        // After bytes that do not decode only one is skipped, so that a good character right
        // behind them is still found.
        const size_t taken = character ? length : 1;
        if (!byte && !result.failure) {
            // The position recorded is an offset into the converted bytes, not into the UTF-8
            // input; the two differ once a longer sequence has gone before.
            result.failure = Cp437Conversion::Failure{
                result.bytes.size(), std::string(utf8.substr(at, taken)), character.value_or(0)};
        }
        result.bytes.push_back(byte ? static_cast<char>(*byte) : '?');
        at += taken;
    }
    return result;
}

// False for empty and for plain ASCII text, and for any text with a bad sequence. A length of 0 is
// refused by DecodeCharacter, so the loop always moves on.
bool IsUtf8BeyondAscii(std::string_view text) {
    bool beyondAscii = false;
    for (size_t at = 0; at < text.size();) {
        const size_t length = SequenceLength(static_cast<unsigned char>(text[at]));
        if (!DecodeCharacter(text.substr(at), length)) return false;
        beyondAscii = beyondAscii || length > 1;
        at += length;
    }
    return beyondAscii;
}

// Gives how many bytes to keep so that the text does not end inside a character. For 61 C3 the
// lead byte wants two bytes and has one, so 1 is returned; for 61 C3 A9 it is complete and all 3
// stay. Bytes that are wrong and not merely cut short stay too.
size_t WithoutCutSequence(std::string_view utf8) {
    // The lead byte of the last sequence stands among the last four bytes.
    for (size_t back = 1; back <= std::min<size_t>(4, utf8.size()); ++back) {
        const auto byte = static_cast<unsigned char>(utf8[utf8.size() - back]);
        if ((byte & 0xC0) == 0x80) continue;
        return SequenceLength(byte) > back ? utf8.size() - back : utf8.size();
    }
    return utf8.size();
}

std::string DescribeFailure(const Cp437Conversion::Failure& failure) {
    char text[64];
    // Zero can only mean bytes that did not decode: a real U+0000 converts to byte 0 and is never
    // a failure.
    if (failure.codePoint == 0) {
        std::snprintf(text, sizeof text, "byte 0x%02X is not UTF-8",
                      static_cast<unsigned char>(failure.character[0]));
        return text;
    }
    std::snprintf(text, sizeof text, " (U+%04X) has no code page 437 form",
                  static_cast<unsigned>(failure.codePoint));
    return "'" + failure.character + "'" + text;
}

std::string GroupDigits(int value) {
    // Widened before the sign is turned, because the lowest int has no positive int counterpart.
    std::string digits = std::to_string(value < 0 ? -static_cast<long long>(value) : value);
    // Works from the right, cut counting the digits still ungrouped: 1234567 becomes 1234,567 and
    // then 1,234,567.
    for (size_t cut = digits.size(); cut > 3; cut -= 3) digits.insert(cut - 3, ",");
    return value < 0 ? "-" + digits : digits;
}

std::string ProgressText(int recordsRead, int recordCount, int recordsChanged, bool preview) {
    return "records read " + GroupDigits(recordsRead) + " of " + GroupDigits(recordCount) +
           (preview ? ", would change " : ", changed ") + GroupDigits(recordsChanged);
}

namespace {

// " (1 same text, 2 cut)", or nothing: the counts of changes whose preview lines end in
// "(same text)" and "(cut)".
std::string ChangeNotes(const SummaryFigures& figures) {
    std::string notes;
    if (figures.sameText > 0) notes = std::to_string(figures.sameText) + " same text";
    if (figures.cut > 0) {
        if (!notes.empty()) notes += ", ";
        notes += std::to_string(figures.cut) + " cut";
    }
    return notes.empty() ? notes : " (" + notes + ")";
}

}  // namespace

std::string SummaryText(const SummaryFigures& figures) {
    std::string text = "records read " + std::to_string(figures.recordsRead) +
                       (figures.preview ? ", would change "
                        : figures.asked ? ", accepted "
                                        : ", changed ") +
                       std::to_string(figures.recordsChanged) + ChangeNotes(figures);
    // Every change a run that asked found was accepted, declined or not asked: all three are
    // told, zeros too.
    if (figures.asked) {
        text += ", declined " + std::to_string(figures.declined) + ", not asked " +
                std::to_string(figures.notAsked);
    }
    // Records that matched but were left as they were, since the old-record file could not
    // carry their undo.
    if (figures.recordsNotUndoable > 0)
        text += ", " + std::to_string(figures.recordsNotUndoable) + " skipped (no undo)";
    // A dry run writes no file at all: that it wrote no old-record file goes without saying.
    if (!figures.preview) {
        text += figures.oldRecordFileName.empty() ? ", no old-record file"
                                                  : ", old records in " + figures.oldRecordFileName;
    }
    return text;
}

std::string PreviewValue(std::string_view cp437) {
    const std::string quoted = console::QuotedValue(cp437);
    return quoted.substr(1, quoted.size() - 2);
}

}  // namespace replace
