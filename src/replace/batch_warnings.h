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

// One warning for each of these, in the order of the --search files: lines after the end
// marker (byte 26), which no reader looks at; and, without --utf8, text before the end
// marker that is UTF-8 with characters beyond ASCII, whose bytes are then taken as code
// page 437 characters. A file that cannot be read again gets none; its reading reports.
// The file "-" is standardInput's bytes, when given.
std::vector<std::string> SearchFileWarnings(const BatchOptions& options,
                                            const std::string* standardInput = nullptr);

// The same for the bytes of one search text file under its name.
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
