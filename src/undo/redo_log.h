#pragma once
// The undo of a restore (restora --old REDO.OLD): before each record is written back, its
// image as it stands goes to REDO.OLD in the old-record format, under the writing order of
// the record pass's old-record file (the change writer): the file created new and locked,
// each block's lines on the disk before the records they cover are written. Restoring
// REDO.OLD then redoes the run that the restore undid.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dbfile/change_writer.h"
#include "dbfile/database.h"
#include "dbfile/item_file.h"

namespace undo {

class RedoLog {
  public:
    // Creates the redo log with the data file's permission bits; the data file is open,
    // locked and counted, and outlives the log.
    RedoLog(const std::string& name, dbfile::DataFile& data, const dbfile::FieldTable& fields,
            dbfile::FileOps& ops);
    RedoLog(const RedoLog&) = delete;
    RedoLog& operator=(const RedoLog&) = delete;

    // Before the data file reads the record.
    void BeforeReading(int16_t recordNumber);
    // With the record read and not yet changed: logs its image, the first time the restore
    // meets it (a record listed twice is logged as it was before its first line). False when
    // the record must be left as it is, because the log could not give it back: its image
    // cannot be logged, or it ends past the data file's end (written back, it would make the
    // file longer).
    bool LogCurrentImage(int16_t recordNumber);
    // The record buffer, restored, to be written with its block.
    void Hold(int16_t recordNumber);
    // A restore that ran to its end or was quit between two lines: the held records after
    // their lines, the redo log closed (end marker, sync), then the data file.
    void Finish();
    // A restore cut short by a failure; see ChangeWriter::FinishAfterFailure.
    void FinishAfterFailure() noexcept;

    long recordsLeft() const { return recordsLeft_; }  // records LogCurrentImage refused
    int16_t firstLeft() const { return firstLeft_; }   // the first of them

  private:
    dbfile::DataFile& data_;
    dbfile::View image_;
    std::optional<dbfile::ItemFile> file_;
    dbfile::ChangeWriter writer_;
    enum class Seen : char { kNot, kLogged, kLeft };
    std::vector<Seen> seen_;  // by record number
    long recordsLeft_ = 0;
    int16_t firstLeft_ = 0;
};

}  // namespace undo
