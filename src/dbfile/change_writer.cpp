#include "dbfile/change_writer.h"

#include <algorithm>

#include "dbfile/old_record.h"

namespace dbfile {
namespace {

// The changed records written after one barrier: half the data file, so that a pass syncs
// the old-record file about twice whatever its size, but no more than a few MB held in
// memory (and a read-ahead block on top).
constexpr size_t kSmallestUnit = 64 * 1024;
constexpr size_t kLargestUnit = 4 * 1024 * 1024;

size_t BarrierUnit(const dbfile::DataFile& data) {
    return std::clamp(static_cast<size_t>(std::max<off_t>(data.fileSize, 0)) / 2, kSmallestUnit,
                      kLargestUnit);
}

}  // namespace

ChangeWriter::ChangeWriter(dbfile::DataFile& data, std::optional<dbfile::ItemFile>& log,
                           bool dryRun)
    : data_(data), log_(log), dryRun_(dryRun), unit_(BarrierUnit(data)) {
    data_.holdWrites = true;
}

template <typename Send>
void ChangeWriter::SendLines(Send send) {
    try {
        send();
    } catch (...) {
        logFailed_ = true;
        Drop();
        throw;
    }
}

void ChangeWriter::LogOldImage(int16_t recordNumber, std::string_view image) {
    if (!log_) return;
    SendLines([&] { dbfile::AppendOldRecord(*log_, recordNumber, image); });
}

void ChangeWriter::BeforeReading(int16_t recordNumber) {
    if (dbfile::PendingBytes(data_) >= unit_ && !dbfile::ReadAheadHolds(data_, recordNumber))
        WriteHeld();
}

void ChangeWriter::Hold(int16_t recordNumber) {
    if (dryRun_) return;
    dbfile::WriteRecord(data_, recordNumber);
}

void ChangeWriter::Drop() {
    dbfile::DiscardPendingWrites(data_);
}

// The lines, then the records they cover, which the data file joins into one write per
// read-ahead block; whatever fails, none is held afterwards, so nothing is written twice or
// retried.
void ChangeWriter::WriteHeld() {
    if (dbfile::PendingBytes(data_) == 0) return;
    struct DropAtExit {
        ChangeWriter& writer;
        ~DropAtExit() { writer.Drop(); }
    } dropAtExit{*this};
    // The barrier: the lines on the disk before any record they cover is written. Once per
    // unit, never per record; a failed sync is not tried again, as a second one would
    // succeed whatever the first lost.
    if (log_) SendLines([this] { dbfile::SyncItemFile(*log_); });
    dbfile::FlushDataFile(data_);
}

// The end marker goes before the last block's barrier, so that one sync covers both; the
// data file is synced only after the old-record file.
void ChangeWriter::Finish() {
    if (log_) dbfile::WriteEndMarker(*log_);
    WriteHeld();
    if (log_) dbfile::CloseItemFile(*log_);
    dbfile::CloseDataFile(data_);
}

void ChangeWriter::FinishAfterFailure() noexcept {
    if (!logFailed_) {
        try {
            Finish();
            return;
        } catch (...) {
            // The failure already on its way out is the one to report.
        }
    }
    if (log_) {
        try {
            // After its write or sync failed, nothing more is sent to it or synced.
            if (logFailed_) {
                dbfile::AbandonItemFile(*log_);
            } else {
                dbfile::CloseItemFile(*log_);
            }
        } catch (...) {
            // As above.
        }
    }
    try {
        dbfile::CloseDataFile(data_);
    } catch (...) {
        // As above.
    }
}

}  // namespace dbfile
