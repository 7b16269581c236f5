#pragma once
// The record pass: applies the search list to every record of the data file in one pass.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dbfile/database.h"
#include "dbfile/item_file.h"
#include "engine/pattern_list.h"
#include "engine/progress.h"
#include "engine/search_list.h"

namespace engine {

struct MatchResult {
    int16_t entryIndex = 0;  // 1-based; 0 when no entry matched
    int16_t position = 0;    // 1-based position of the search text in the field
};

// What the pass tells its caller about each record; the screen program draws the progress
// screen, a script prints a preview line. All members may be left empty.
struct PassObserver {
    virtual ~PassObserver() = default;
    virtual void RecordRead(int16_t /*recordNumber*/) {}
    // Called after the change is applied to the buffer, before the record is written.
    virtual void RecordChanged(int16_t /*recordNumber*/, const SearchEntry& /*entry*/,
                               std::string_view /*before*/, std::string_view /*after*/) {}
};

struct RecordPass {
    const dbfile::FieldTable* fields = nullptr;
    const SearchList* list = nullptr;
    dbfile::DataFile dataFile;
    std::optional<dbfile::ItemFile> oldRecordFile;
    dbfile::View firstByte;
    std::vector<dbfile::View> fieldViews;
    dbfile::View image;
    int16_t recordCount = 0;
    int16_t currentRecord = 0;
    int16_t recordsChanged = 0;
    int16_t recordsNotUndoable = 0;  // matched but left unchanged: the undo log cannot carry them
    // The data file ends inside its last counted record; writing that record back would make
    // the file longer, which no undo can take back.
    bool lastRecordIncomplete = false;
    ProgressDisplay progress;
    // Set these three before Prepare.
    bool showProgress = true;  // draw the progress screen through the console
    bool dryRun = false;       // change nothing on disk: no file is created, written or synced
    PassObserver* observer = nullptr;
    // And these two, for the run without screens: the search texts read as patterns (owned
    // by the caller), and every occurrence replaced instead of the first only.
    PatternList* patterns = nullptr;
    bool everyOccurrence = false;
    // An old-record file was named: a record changes only when its image can be logged.
    bool logging = false;
    // Work buffers, sized once in Prepare so that no record allocates.
    std::string newFieldText;
    std::string fieldBefore;
};

// Opens and locks the data file (a missing one is created, except in a dry run, which then
// sees zero records), counts its records and binds the views. A last record that would begin
// at or past the record start limit is refused (error 5). Prepare does it when it was
// not done before; a caller that writes other files first calls it before them, so that a
// database in use by another program is refused before anything is written.
void OpenPassDataFile(RecordPass& pass, const std::string& databaseName,
                      const dbfile::FieldTable& fields,
                      dbfile::FileOps& ops = dbfile::SystemFileOps());
// The permission bits for the files a run creates: the data file's, or 0666 without one
// (both less the umask when the file is created).
mode_t CreatedFilePermissions(const RecordPass& pass);
// Opens the data file unless OpenPassDataFile did, creates the old-record file when a name
// is given (with the data file's permission bits), binds the views and, with showProgress,
// paints the progress screen.
void Prepare(RecordPass& pass, const std::string& databaseName, const dbfile::FieldTable& fields,
             const SearchList& list, const std::string& oldRecordFileName,
             dbfile::FileOps& ops = dbfile::SystemFileOps());
// Handles records 1 to the record count, then syncs the old-record file and the data file to
// the disk and closes the data file (the old-record file stays open for the driver to close).
// Calls console::Poll before each record, so a quit (a handler that throws) can end it between
// any two of them; a console Session must therefore exist. However it ends, every old-record
// line reaches the system before the records it covers, and what was changed is synced.
void Run(RecordPass& pass);
// Closes whatever the pass left open: the old-record file after Run, and the data file too
// when a quit or a failure cut the pass short. The data file goes first, so that sending its
// last records hands the old-record lines that protect them to the system before them.
void CloseRemainingFiles(RecordPass& pass);
// The first entry whose plain search text occurs in its field (patterns are not looked at).
MatchResult FindFirstMatch(const RecordPass& pass);
// The same with every search text a pattern of pass.patterns, matched against the field's
// value without its trailing blanks.
MatchResult FindFirstPatternMatch(const RecordPass& pass);
void ApplyReplacement(RecordPass& pass, MatchResult match);

}  // namespace engine
