/*
 * Gathers facts about a search text file from its bytes and turns them, along with the options and
 * per-entry tallies, into warning texts for a run without screens. A SearchTextScan is fed a
 * file's bytes in order: those before the end marker go through a UTF-8 check, those after it
 * through a line count. SearchTextWarnings then reads the finished scan, so it must come after the
 * last Take. The other functions keep no state and return an empty vector when there is nothing to
 * warn of.
 */
#include "replace/batch_warnings.h"

#include <algorithm>

#include "dbfile/item_file.h"
#include "replace/batch_text.h"

namespace replace {

void SearchTextScan::Take(std::string_view bytes) {
    if (markerSeen_) {
        TakeRest(bytes);
        return;
    }
    const size_t marker = bytes.find(dbfile::kEndMarker);
    if (marker == std::string_view::npos) {
        TakeText(bytes, false);
        return;
    }
    markerSeen_ = true;
    // No later byte can complete a sequence the marker cuts off, so last is true and such a
    // sequence makes the text invalid.
    TakeText(bytes.substr(0, marker), true);
    TakeRest(bytes.substr(marker + 1));
}

void SearchTextScan::TakeText(std::string_view text, bool last) {
    if (!valid_) return;
    // A character may be split between two calls: with C3 at the end of one and A9 at the start of
    // the next, C3 waits in cut_ and is checked here as C3 A9.
    std::string bytes = std::move(cut_) + std::string(text);
    const size_t whole = last ? bytes.size() : WithoutCutSequence(bytes);
    cut_ = bytes.substr(whole);
    const std::string_view checked = std::string_view(bytes).substr(0, whole);
    const bool ascii = std::all_of(checked.begin(), checked.end(), [](char byte) {
        return static_cast<unsigned char>(byte) < 0x80;
    });
    if (ascii) return;
    // The ASCII case has already returned, so false here can only mean bytes that are not UTF-8;
    // valid_ then stays false for the rest of the scan.
    valid_ = IsUtf8BeyondAscii(checked);
    beyondAscii_ = true;
}

void SearchTextScan::TakeRest(std::string_view rest) {
    afterMarker_ += rest.size();
    for (const char byte : rest) {
        if (byte == '\n') {
            // Blank lines are not counted. A last line without a line end is added by
            // LinesAfterEndMarker: "a\r\n\r\nb" gives 1 here and 2 there.
            lines_ += lineHoldsText_ ? 1 : 0;
            lineHoldsText_ = false;
        } else if (byte != '\r' && byte != dbfile::kEndMarker) {
            lineHoldsText_ = true;
        }
    }
}

std::vector<std::string> SearchTextWarnings(const std::string& fileName, const SearchTextScan& scan,
                                            bool utf8) {
    std::vector<std::string> warnings;
    if (!utf8 && scan.Utf8BeyondAscii()) {
        warnings.push_back(fileName +
                           " holds UTF-8 text, whose bytes are read as code page 437 "
                           "characters; --utf8 reads it as UTF-8");
    }
    // The scan then knows only part of the rest, so a line count would be too low; the bytes taken
    // serve as a lower bound instead.
    if (scan.RestNotLookedAt()) {
        warnings.push_back(fileName + ": more than " +
                           GroupDigits(static_cast<int>(scan.BytesAfterEndMarker())) +
                           " bytes stand after the end marker (byte 26) and are not read");
    } else if (const int lines = scan.LinesAfterEndMarker(); lines > 0) {
        warnings.push_back(fileName + ": " + std::to_string(lines) +
                           (lines == 1 ? " line stands" : " lines stand") +
                           " after the end marker (byte 26) and " + (lines == 1 ? "is" : "are") +
                           " not read");
    }
    return warnings;
}

std::vector<std::string> SearchTextWarnings(const std::string& fileName, std::string_view bytes,
                                            bool utf8) {
    SearchTextScan scan;
    // Without an end marker, a sequence cut short by the end of the file stays in cut_, which
    // keeps Utf8BeyondAscii false.
    scan.Take(bytes);
    return SearchTextWarnings(fileName, scan, utf8);
}

std::vector<std::string> EntryTextWarnings(const BatchOptions& options) {
    std::vector<std::string> warnings;
    if (options.utf8 || options.commandLineUtf8) return warnings;  // converted, or refused
    for (const std::string& text : options.entryTexts) {
        if (!IsUtf8BeyondAscii(text)) continue;
        warnings.push_back("--entry '" + text +
                           "' holds UTF-8 text, whose bytes are read as code page 437 "
                           "characters; --utf8 reads it as UTF-8");
    }
    return warnings;
}

namespace {

// "2", "2 and 5", "2, 4-9 and 12": runs of three or more numbers as their ends.
std::string EntryNumbers(const std::vector<size_t>& numbers) {
    std::vector<std::string> parts;
    for (size_t i = 0; i < numbers.size();) {
        size_t last = i;
        while (last + 1 < numbers.size() && numbers[last + 1] == numbers[last] + 1) ++last;
        // A run of two is listed singly: 4, 5 gives "4 and 5", while 4, 5, 6 gives "4-6".
        if (last - i >= 2) {
            parts.push_back(std::to_string(numbers[i]) + "-" + std::to_string(numbers[last]));
            i = last + 1;
        } else {
            parts.push_back(std::to_string(numbers[i]));
            ++i;
        }
    }
    std::string text;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) text += i + 1 == parts.size() ? " and " : ", ";
        text += parts[i];
    }
    return text;
}

}  // namespace

std::vector<std::string> UnchangedEntryWarningLines(const engine::SearchList& list,
                                                    const std::vector<std::string>& places,
                                                    const std::vector<EntryTally>& tallies,
                                                    bool preview) {
    std::vector<std::string> warnings = UnchangedEntryWarnings(list, places, tallies, preview);
    // Three warnings are returned as they are; four become the single line below.
    if (warnings.size() <= kMostUnchangedEntryWarnings) return warnings;
    std::vector<size_t> numbers;
    for (size_t i = 0; i < tallies.size(); ++i)
        if (tallies[i].recordsChanged == 0) numbers.push_back(i + 1);
    return {"entries " + EntryNumbers(numbers) + (preview ? " would change" : " changed") +
            " no record (--report tells what each entry did)"};
}

}  // namespace replace
