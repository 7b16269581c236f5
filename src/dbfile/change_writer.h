#pragma once
// The one way records reach a data file: the record pass (screens and batch mode) and RESTORA
// (with and without a redo log) write through a ChangeWriter, which decides when bytes go to
// the data file and to the old-record file, and reports every failure of either:
// - a changed record's old line is added to the old-record file before the record is held;
// - held records are written half the data file at a time, at most 4 MB (one write per
//   read-ahead block), and only after every line before them is on the disk (a barrier: the
//   old-record file flushed and synced once for all of them);
// - lines that fail to reach the system take the records they cover with them: those are
//   dropped, never written, and nothing that failed is tried again;
// - at the end, however the run ends: the old-record file's end marker and the held records
//   (unless the old-record file failed) after their barrier, then the data file's sync.
// The old-record file's folder was synced when it was created, before any of this.

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "dbfile/database.h"
#include "dbfile/item_file.h"

namespace dbfile {

class ChangeWriter {
  public:
    // Both files are the run's and outlive the writer; without an old-record file nothing is
    // logged. A dry run writes nothing (and counts each record held as written).
    ChangeWriter(DataFile& data, std::optional<ItemFile>& log, bool dryRun);
    ChangeWriter(const ChangeWriter&) = delete;
    ChangeWriter& operator=(const ChangeWriter&) = delete;

    // Before the data file reads the record: once the held records fill the unit, they go out
    // at the end of a read-ahead block, so that each block is still one write.
    void BeforeReading(int16_t recordNumber);
    // The record's image before its change, as the old-record file's next line.
    void LogOldImage(int16_t recordNumber, std::string_view image);
    // The data file's record buffer, changed: held (with the unchanged bytes near it in the
    // read-ahead block) until the next barrier.
    void Hold(int16_t recordNumber);
    // Before the run waits for a person: the held records written behind their barrier and
    // the data file synced, so that a long wait puts none of the changes made so far at risk.
    void Settle();
    // The end of a run that went to its end or was quit: the held records, the old-record
    // file closed (end marker, sync), then the data file synced and closed. Raises the first
    // failure; the files are closed however it ends.
    void Finish();
    // The end of a run that a failure cut short: what Finish does, but after a failure of
    // the old-record file no held record is written and that file is closed as it stands.
    // Returns the first failure met meanwhile (none: null), for the caller to tell with the
    // one on its way out.
    std::exception_ptr FinishAfterFailure() noexcept;

    // The records held so far, and those of them whose bytes were handed to the data file
    // (after their old lines were synced); in a dry run every record held counts as written.
    long recordsHeld() const { return recordsHeld_; }
    long recordsWritten() const { return recordsWritten_; }

  private:
    void WriteHeld();
    void Drop();
    void CloseFiles() noexcept;
    // Runs send, which writes to the old-record file; when it fails, the lines are lost and
    // so are the records they cover.
    template <typename Send>
    void SendLines(Send send);

    DataFile& data_;
    std::optional<ItemFile>& log_;
    bool dryRun_ = false;
    bool logFailed_ = false;
    size_t unit_ = 0;  // the bytes of changed records written after one barrier
    long recordsHeld_ = 0;
    long recordsWritten_ = 0;
    std::exception_ptr laterFailure_;  // met while closing after a failure
};

// Raises the failure that cut a run short together with what came after it: a FileError keeps
// its code and gets, after its place, the failure met while finishing ("; then Disk full:
// writing PHONES.DTA") and the note ("; 340 changes found, none written"). Another failure
// is raised as it is, unless finishing met a FileError too: that one is raised then, naming
// the first.
[[noreturn]] void RaiseWithWhatFollowed(std::exception_ptr failure, std::exception_ptr later,
                                        const std::string& note);

}  // namespace dbfile
