#include "engine/change_writer.h"

#include <algorithm>

#include "dbfile/old_record.h"

namespace engine {
namespace {

constexpr size_t kHeldBytes = 256 * 1024;  // the data file's read-ahead block

}  // namespace

ChangeWriter::ChangeWriter(dbfile::DataFile& data, std::optional<dbfile::ItemFile>& log,
                           bool dryRun)
    : data_(data), log_(log), dryRun_(dryRun) {
    recordLength_ = data.record.size();
    if (dryRun || recordLength_ == 0) return;
    // A block read ahead holds its whole records and perhaps one cut by the file's end.
    capacity_ = kHeldBytes / recordLength_ + 1;
    images_.reserve(capacity_ * recordLength_);
    numbers_.reserve(capacity_);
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

void ChangeWriter::BeforeReading(int16_t recordNumber) {
    if (!dbfile::ReadAheadHolds(data_, recordNumber)) WriteHeld();
}

void ChangeWriter::LogOldImage(int16_t recordNumber, std::string_view image) {
    if (!log_) return;
    SendLines([&] { dbfile::AppendOldRecord(*log_, recordNumber, image); });
}

void ChangeWriter::Hold(int16_t recordNumber) {
    if (dryRun_) return;
    images_.append(data_.record);
    numbers_.push_back(recordNumber);
    if (numbers_.size() >= capacity_) WriteHeld();
}

void ChangeWriter::Drop() {
    images_.clear();
    numbers_.clear();
}

// The block's lines, then its records, joined by the data file into as few writes as it
// can; whatever fails, none is held afterwards, so nothing is written twice or retried.
void ChangeWriter::WriteHeld() {
    if (numbers_.empty()) return;
    struct DropAtExit {
        ChangeWriter& writer;
        ~DropAtExit() { writer.Drop(); }
    } dropAtExit{*this};
    if (log_) SendLines([this] { dbfile::FlushItemFile(*log_); });
    for (size_t i = 0; i < numbers_.size(); ++i) {
        std::copy_n(images_.data() + i * recordLength_, recordLength_, data_.record.data());
        dbfile::WriteRecord(data_, numbers_[i]);
    }
    dbfile::FlushDataFile(data_);
}

void ChangeWriter::Finish() {
    WriteHeld();
    if (log_) dbfile::CloseItemFile(*log_);
    dbfile::CloseDataFile(data_);
}

void ChangeWriter::FinishAfterFailure() noexcept {
    try {
        if (!logFailed_) WriteHeld();
    } catch (...) {
        // The failure already on its way out is the one to report.
    }
    if (log_) {
        try {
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

}  // namespace engine
