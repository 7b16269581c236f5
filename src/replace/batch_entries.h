#pragma once
// The search list of a run without screens: the entries of the --search files, then those of
// the --entry texts, at most 100 in all, under the same rules as a search text file.

#include <array>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "dbfile/database.h"
#include "dbfile/file_ops.h"
#include "engine/search_list.h"
#include "replace/batch_options.h"

namespace replace {

// An --entry text that is not exactly four items: a wrong argument (exit status 2).
struct EntryArgumentError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A search text that cannot be made into code page 437 (exit status 1).
struct SearchTextError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// An entry that the screens would take without a word but that never does what a script
// meant: a field the database lacks, a case flag that is neither "C" nor blank, or more
// than 100 entries in all. A wrong argument (exit status 2), refused before anything is
// written.
struct EntryRefusedError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The four items of an entry as read, before normalisation.
using EntryItems = std::array<std::string, 4>;

// Whether the file, up to its end marker, holds an LF that does not follow a CR (for the
// header, which is read as it stands); a file that cannot be read again holds none that
// could be told of.
bool HoldsLoneLineFeed(const std::string& fileName, dbfile::FileOps& ops = dbfile::SystemFileOps());

// The --entry texts read into their items (converted first when options.utf8), so that a
// wrong one is refused before any file is opened.
std::vector<EntryItems> ReadEntryTexts(const BatchOptions& options);

// What a report echoes of an entry beside the search list's own: where it came from and its
// search text as typed (a case-free entry's is upper-cased for the search).
struct EntryOrigin {
    std::string source;  // "S.TXT:2" (the entry's number in that file), "--entry 1"
    std::string typedSearchText;
};

// Where the --search files are read.
struct SearchFileAccess {
    int standardInput = 0;            // the descriptor "--search -" reads
    std::function<void()> poll = {};  // runs when a signal cuts a read short
};

// The search list of a run, with what the reports and warnings tell of its entries.
struct BatchSearchList {
    engine::SearchList list;
    // The name of each entry as messages give it ("S.TXT, entry 2", "--entry '...'").
    std::vector<std::string> places;
    std::vector<EntryOrigin> origins;   // what a report echoes of each entry
    std::vector<std::string> warnings;  // the search text files', in their order
};

// Reads each --search file once, in order (FileError as the interactive program raises
// them; see OpenSearchInput for what may be read), with its line ends read as CR LF where
// they are LF alone, and joins the entries, normalised and with their field numbers;
// EntryRefusedError names the first entry refused. A file's warnings are told of once its
// entries are taken.
BatchSearchList BuildBatchSearchList(const BatchOptions& options,
                                     const std::vector<EntryItems>& entryTexts,
                                     const dbfile::FieldTable& fields,
                                     const SearchFileAccess& access = {});

}  // namespace replace
