/*
 * Logs a record's image before a restore overwrites it, and keeps the outcome by record number.
 * The caller reads the record into the shared data file buffer first, and stores the new image
 * only after a true result.
 */
#include "undo/redo_log.h"

#include "dbfile/old_record.h"

namespace undo {
namespace {

constexpr size_t kRecordNumbers = 32768;  // 1 to 32,767

}  // namespace

RedoLog::RedoLog(dbfile::DataFile& data, const dbfile::FieldTable& fields)
    : data_(data),
      image_(dbfile::RecordImageView(data, fields)),
      seen_(kRecordNumbers, Seen::kNot) {}

bool RedoLog::LogCurrentImage(int16_t recordNumber, dbfile::ChangeWriter& writer) {
    Seen& seen = seen_[static_cast<size_t>(recordNumber)];
    // A repeated record gets its first answer again, without a second log line or count.
    if (seen != Seen::kNot) return seen == Seen::kLogged;
    // With records of 20 bytes and a file of 50, record 2 ends at 40 and passes; record 3 ends at
    // 60 and is left.
    const bool pastTheEnd = static_cast<off_t>(recordNumber) * data_.recordLength > data_.fileSize;
    if (pastTheEnd || !dbfile::ImageCanBeLogged(dbfile::ReadView(data_, image_))) {
        seen = Seen::kLeft;
        if (recordsLeft_++ == 0) firstLeft_ = recordNumber;
        return false;
    }
    writer.LogOldImage(recordNumber, dbfile::ReadView(data_, image_));
    // Marked only after logging returns, so a throw leaves it unmarked.
    seen = Seen::kLogged;
    return true;
}

dbfile::ItemFile CreateRedoLog(const std::string& name, const dbfile::DataFile& data,
                               dbfile::FileOps& ops) {
    return dbfile::CreateOldRecordFile(name, ops, data.permissions);
}

}  // namespace undo
