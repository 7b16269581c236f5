#pragma once
// What a run without screens warns of: before its pass, search text files that hold more
// than the run will read, and search texts written in UTF-8 that are read as code page 437;
// after it, the entries that changed no record.

#include <string>
#include <string_view>
#include <vector>

#include "engine/search_list.h"
#include "replace/batch_options.h"
#include "replace/batch_report.h"

namespace replace {

// What the warnings tell of a search text file, gathered from its bytes in order as they are
// read, so that no file is read again for them: whether the text before the end marker
// (byte 26) is UTF-8 with characters beyond ASCII, and the lines after it.
class SearchTextScan {
  public:
    // The next bytes of the file.
    void Take(std::string_view bytes);
    // The bytes after the end marker were not all looked at.
    void NoteRestNotLookedAt() { restNotLookedAt_ = true; }

    bool EndMarkerSeen() const { return markerSeen_; }
    size_t BytesAfterEndMarker() const { return afterMarker_; }
    bool RestNotLookedAt() const { return restNotLookedAt_; }
    // UTF-8 throughout (no sequence cut off by the marker or the end) and not ASCII alone.
    bool Utf8BeyondAscii() const { return valid_ && cut_.empty() && beyondAscii_; }
    // Those that hold anything but line ends and further markers.
    int LinesAfterEndMarker() const { return lines_ + (lineHoldsText_ ? 1 : 0); }

  private:
    void TakeText(std::string_view text, bool last);
    void TakeRest(std::string_view rest);

    bool markerSeen_ = false;
    std::string cut_;  // the start of a UTF-8 sequence that the bytes taken so far end in
    bool valid_ = true;
    bool beyondAscii_ = false;
    size_t afterMarker_ = 0;
    int lines_ = 0;
    bool lineHoldsText_ = false;
    bool restNotLookedAt_ = false;
};

// The warnings of one search text file, under its name: lines after the end marker, which no
// reader looks at; and, without --utf8, text before the end marker that is UTF-8 with
// characters beyond ASCII, whose bytes are then taken as code page 437 characters.
std::vector<std::string> SearchTextWarnings(const std::string& fileName, const SearchTextScan& scan,
                                            bool utf8);
// The same for the whole bytes of a file.
std::vector<std::string> SearchTextWarnings(const std::string& fileName, std::string_view bytes,
                                            bool utf8);

// One warning for each --entry text that is UTF-8 with characters beyond ASCII but is taken
// as code page 437 bytes: without --utf8, in a locale that is not UTF-8.
std::vector<std::string> EntryTextWarnings(const BatchOptions& options);

// More warnings than this for entries that changed no record fold into one line.
inline constexpr size_t kMostUnchangedEntryWarnings = 3;

// For a list of more than one entry, the entries that changed no record: one warning for
// each, or, when there are more than kMostUnchangedEntryWarnings, one that names them by
// their numbers in the list ("entries 2, 4-9 and 12") and points to --report.
std::vector<std::string> UnchangedEntryWarningLines(const engine::SearchList& list,
                                                    const std::vector<std::string>& places,
                                                    const std::vector<EntryTally>& tallies,
                                                    bool preview);

}  // namespace replace
