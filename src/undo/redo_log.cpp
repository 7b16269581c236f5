/*
 * Logs each record's present image once before a restore overwrites it, and leaves the writing
 * order to the change writer. For each record the caller runs BeforeReading, reads it, then
 * LogCurrentImage, and calls Hold only if that returned true.
 */
#include "undo/redo_log.h"

#include "dbfile/old_record.h"

namespace undo {
namespace {

constexpr size_t kRecordNumbers = 32768;  // 1 to 32,767

}  // namespace

RedoLog::RedoLog(const std::string& name, dbfile::DataFile& data, const dbfile::FieldTable& fields,
                 dbfile::FileOps& ops)
    : data_(data),
      image_(dbfile::RecordImageView(data, fields)),
      file_(dbfile::CreateOldRecordFile(name, ops, data.permissions)),
      writer_(data, file_, false),
      seen_(kRecordNumbers, Seen::kNot) {}

void RedoLog::BeforeReading(int16_t recordNumber) {
    writer_.BeforeReading(recordNumber);
}

bool RedoLog::LogCurrentImage(int16_t recordNumber) {
    Seen& seen = seen_[static_cast<size_t>(recordNumber)];
    // A repeated record gets its first answer again, so it is neither logged with its restored
    // image nor counted twice.
    if (seen != Seen::kNot) return seen == Seen::kLogged;
    // With 100-byte records and a 250-byte file, record 3 would end at 300 and is left.
    const bool pastTheEnd = static_cast<off_t>(recordNumber) * data_.recordLength > data_.fileSize;
    if (pastTheEnd || !dbfile::ImageCanBeLogged(dbfile::ReadView(data_, image_))) {
        seen = Seen::kLeft;
        if (recordsLeft_++ == 0) firstLeft_ = recordNumber;
        return false;
    }
    writer_.LogOldImage(recordNumber, dbfile::ReadView(data_, image_));
    seen = Seen::kLogged;
    return true;
}

void RedoLog::Hold(int16_t recordNumber) {
    writer_.Hold(recordNumber);
}

void RedoLog::Finish() {
    writer_.Finish();
}

void RedoLog::FinishAfterFailure() noexcept {
    writer_.FinishAfterFailure();
}

}  // namespace undo
