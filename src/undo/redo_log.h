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

// Which records of a restore its redo log covers: each logged the first time the restore
// meets it, through the restore's change writer, which writes the redo log.
class RedoLog {
  public:
    // The data file is open, locked and counted, and outlives the log.
    RedoLog(dbfile::DataFile& data, const dbfile::FieldTable& fields);
    RedoLog(const RedoLog&) = delete;
    RedoLog& operator=(const RedoLog&) = delete;

    // With the record read and not yet changed: logs its image, the first time the restore
    // meets it (a record listed twice is logged as it was before its first line). False when
    // the record must be left as it is, because the log could not give it back: its image
    // cannot be logged, or it ends past the data file's end (written back, it would make the
    // file longer).
    bool LogCurrentImage(int16_t recordNumber, dbfile::ChangeWriter& writer);

    long recordsLeft() const { return recordsLeft_; }  // records LogCurrentImage refused
    int16_t firstLeft() const { return firstLeft_; }   // the first of them

  private:
    dbfile::DataFile& data_;
    dbfile::View image_;
    enum class Seen : char { kNot, kLogged, kLeft };
    std::vector<Seen> seen_;  // by record number
    long recordsLeft_ = 0;
    int16_t firstLeft_ = 0;
};

// Creates the redo log with the data file's permission bits, as the old-record file of a
// pass is created.
dbfile::ItemFile CreateRedoLog(const std::string& name, const dbfile::DataFile& data,
                               dbfile::FileOps& ops);

}  // namespace undo
