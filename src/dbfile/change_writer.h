#pragma once
// The writing order of the record pass, the one place that decides when bytes go to the data
// file and to the old-record file:
// - a changed record's old line is added to the old-record file before the record is held;
// - held records are written half the data file at a time, at most 4 MB (one write per
//   read-ahead block), and only
//   after every line before them is on the disk (a barrier: the old-record file flushed and
//   synced once for all of them);
// - lines that fail to reach the system take the records they cover with them: those are
//   dropped, never written, and nothing that failed is tried again;
// - at the end, however the pass ends: the old-record file's end marker and the held records
//   (unless the old-record file failed) after their barrier, then the data file's sync.
// The old-record file's folder was synced when it was created, before any of this.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dbfile/database.h"
#include "dbfile/item_file.h"

namespace dbfile {

// Shared by the record pass and by a restore that keeps a redo log, whose old lines are the
// records' images before the restore writes them back.
class ChangeWriter {
  public:
    // Both files are the pass's and outlive the writer; without an old-record file nothing is
    // logged. A dry run writes nothing.
    ChangeWriter(dbfile::DataFile& data, std::optional<dbfile::ItemFile>& log, bool dryRun);
    ChangeWriter(const ChangeWriter&) = delete;
    ChangeWriter& operator=(const ChangeWriter&) = delete;

    // Before the data file reads the record: once the held records fill the unit, they go out
    // at the end of a read-ahead block, so that each block is still one write.
    void BeforeReading(int16_t recordNumber);
    // The record's image before its change, as the old-record file's next line.
    void LogOldImage(int16_t recordNumber, std::string_view image);
    // The data file's record buffer, changed: written to the data file, which holds it (with
    // the unchanged bytes near it in its read-ahead block) until the next barrier.
    void Hold(int16_t recordNumber);
    // The end of a pass that ran to its last record or was quit between two records: the
    // held records, the old-record file closed (end marker, sync), then the data file.
    void Finish();
    // The end of a pass that a failure cut short: what Finish does, but after a failure of
    // the old-record file no held record is written and that file is closed as it stands;
    // later failures are not reported (the first is on its way out).
    void FinishAfterFailure() noexcept;

  private:
    void WriteHeld();
    void Drop();
    // Runs send, which writes to the old-record file; when it fails, the lines are lost and
    // so are the records they cover.
    template <typename Send>
    void SendLines(Send send);

    dbfile::DataFile& data_;
    std::optional<dbfile::ItemFile>& log_;
    bool dryRun_ = false;
    bool logFailed_ = false;
    size_t unit_ = 0;  // the bytes of changed records written after one barrier
};

}  // namespace dbfile
