#pragma once
// The record pass: applies the search list to every record of the data file in one pass.
// RunPass is the one way in: it opens the files in the safe order, runs the records, and
// ends the pass however it ends, with every file closed before it returns or throws.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "dbfile/database.h"
#include "engine/pattern_list.h"
#include "engine/search_list.h"

namespace engine {

// What one pass is to do. The pointers are the caller's and outlive the pass.
struct PassSettings {
    std::string databaseName;  // NAME of NAME.HDR and NAME.DTA
    const dbfile::FieldTable* fields = nullptr;
    const SearchList* list = nullptr;
    // The search texts read as patterns, or none for plain texts; not const because matching
    // uses the patterns' work space.
    PatternList* patterns = nullptr;
    bool everyOccurrence = false;  // every occurrence replaced instead of the first only
    // Every matching entry applied in list order, each to its field as the earlier ones left
    // it, instead of the first matching entry only.
    bool everyEntry = false;
    // Files the run read its entries from: neither output may be one of them.
    std::vector<std::string> searchTextFiles;
    std::string saveFileName;  // empty: no save file
    // The entries were typed on the pairs form: their save file is written before the data
    // file is opened, so that they are kept whatever the data file does (in use, missing
    // rights, a folder under its name).
    bool entriesTyped = false;
    std::string oldRecordFileName;  // empty: no old-record file
    bool dryRun = false;            // change nothing on disk: no file is created, written or synced
    // Each record's whole change put to the caller (PassEvents::ChangeAccepted) before anything
    // of it is logged or written.
    bool askBeforeEachChange = false;
    // Every entry searched in turn, instead of the scans that find a record's candidate
    // entries all at once: the two are compared in tests and benchmarks.
    bool searchEntriesInTurn = false;
};

// The pass's counts as they stand.
struct PassTotals {
    int16_t recordCount = 0;
    int16_t recordsRead = 0;  // the number of the last record read
    // Records changed whose bytes were handed to the data file, after their old images were
    // safe in the old-record file (in a dry run, records changed, as none is written).
    int16_t recordsChanged = 0;
    // Records changed so far, written or still held for the next barrier.
    int16_t recordsFound = 0;
    int16_t recordsNotUndoable = 0;  // matched but left unchanged: the undo log cannot carry them
    // The room the buffer of a changed field's new value holds, which a long field must not
    // blow up; told at the end.
    size_t resultBufferBytes = 0;
    // Changes whose result was longer than the field with something but blanks past it, and
    // so lost text when it was cut to the field's length (blanks past the field are only its
    // padding). With --all and patterns, the result is looked at for kCutLookAhead bytes past
    // the field, so text after a longer run of blanks than that is not told of.
    int changesCut = 0;
};

inline constexpr size_t kCutLookAhead = 64;

// What the pass tells its caller. The screen program draws the progress screen and polls
// for a quit; the run without screens prints its preview and progress line. A quit is an
// exception thrown from BeforeRecord: the pass ends as it ends at its last record, and the
// exception goes on to the caller.
struct PassEvents {
    virtual ~PassEvents() = default;
    // The files are open and the data file's records counted; nothing is read yet.
    virtual void Started(const PassSettings& /*settings*/, const PassTotals& /*totals*/) {}
    // Before each record: where the caller polls for a quit.
    virtual void BeforeRecord(const PassTotals& /*totals*/) {}
    // Between two matches of one field's value while every occurrence of a pattern is
    // replaced: where the caller polls for a quit too, so that a long value's matching can
    // be cut short (the record is left as it was read).
    virtual void BetweenMatches() {}
    virtual void RecordRead(const PassTotals& /*totals*/) {}
    // After the change is applied to the record, before the record is written; with every
    // entry applied, once for each entry that changed it, in list order, before and after
    // being its field as that entry found and left it (the record is counted once, before
    // the first).
    virtual void RecordChanged(const PassTotals& /*totals*/, const SearchEntry& /*entry*/,
                               std::string_view /*before*/, std::string_view /*after*/) {}
    // Records whose changes reached the data file since the last call (at a barrier, or at
    // the end; in a dry run right after each record's changes): totals.recordsChanged counts
    // every record written so far. The changes told by RecordChanged are written in the order
    // they were told, so the first recordsChanged records told are the ones written (leaving
    // out the records declined, see ChangeAccepted).
    virtual void ChangesWritten(const PassTotals& /*totals*/) {}
    // With askBeforeEachChange: once the record's whole change has been told (RecordChanged for
    // each entry that changed it) and before anything of it is logged or written, whether to
    // make it. Declined, the record is left as it was read, neither logged, written nor
    // counted among the records found; the changes told of it are never written. settle writes the
    // changes accepted so far to the disk, behind their old-record lines: called before waiting for
    // a person, so that a long wait puts none of them at risk. A quit may be thrown from here as
    // from BeforeRecord; the record is then left as it was read.
    virtual bool ChangeAccepted(const PassTotals& /*totals*/,
                                const std::function<void()>& /*settle*/) {
        return true;
    }
    // Once, however the pass ended after Started (finished, quit or failed), with its files
    // closed; a quit or failure then goes on to the caller. Must not throw.
    virtual void Ended(const PassTotals& /*totals*/) {}
};

// The whole pass, in this order: no output may be an input (by name and by what is on disk), and
// an old-record file that must be kept is refused; with entriesTyped, the save file is written
// and synced; the data file is opened and locked when it exists (nothing created, nothing
// counted); otherwise the save file is written and synced now; the data file is created when
// missing and its records counted (a last record that would begin at or past the record start
// limit is refused, error kIllegalFunctionCall); the old-record file is created with the data
// file's permission bits; then the records. However the pass ends, every old-record line reaches
// the system before the record it covers, the records changed before a quit are written, and
// both files are synced and closed. A dry run creates, writes and syncs nothing and sees a
// missing data file as one of no records.
PassTotals RunPass(const PassSettings& settings, PassEvents& events,
                   dbfile::FileOps& ops = dbfile::SystemFileOps());

// What a report of a failure adds when records were changed but never reached the data file
// (a failure at a barrier, or of the data file's write), so that they are not taken for
// written: "; 340 changes found, none written" (or "..., 120 written"); empty when every
// record changed was written.
std::string UnwrittenChangesNote(const PassTotals& totals);

}  // namespace engine
