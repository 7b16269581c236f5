#include "dbfile/change_writer.h"

#include <algorithm>

#include "dbfile/data_file.h"
#include "dbfile/file_error.h"
#include "dbfile/old_record.h"

namespace dbfile {
namespace {

// The changed records written after one barrier: half the data file, so that a run syncs
// the old-record file about twice whatever its size, but no more than a few MB held in
// memory (and a read-ahead block on top).
constexpr size_t kSmallestUnit = 64 * 1024;
constexpr size_t kLargestUnit = 4 * 1024 * 1024;

size_t BarrierUnit(const DataFile& data) {
    return std::clamp(static_cast<size_t>(std::max<off_t>(data.fileSize, 0)) / 2, kSmallestUnit,
                      kLargestUnit);
}

}  // namespace

ChangeWriter::ChangeWriter(DataFile& data, std::optional<ItemFile>& log, bool dryRun)
    : data_(data), log_(log), dryRun_(dryRun), unit_(BarrierUnit(data)) {
    // A unit goes out once a read-ahead block ends: it holds at most a block more. Memory
    // that is reserved but never held in is never touched, and costs nothing.
    if (!dryRun_) ReserveHeldBytes(data_, unit_);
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
    SendLines([&] { AppendOldRecord(*log_, recordNumber, image); });
}

void ChangeWriter::BeforeReading(int16_t recordNumber) {
    if (HeldBytes(data_) >= unit_ && !ReadAheadHolds(data_, recordNumber)) WriteHeld();
}

void ChangeWriter::Hold(int16_t recordNumber) {
    ++recordsHeld_;
    if (dryRun_) {
        ++recordsWritten_;
        return;
    }
    WriteRecord(data_, recordNumber);
}

void ChangeWriter::Drop() {
    DiscardHeldWrites(data_);
}

// The lines, then the records they cover, which the data file joins into one write per
// read-ahead block; whatever fails, none is held afterwards, so nothing is written twice or
// retried.
void ChangeWriter::WriteHeld() {
    if (HeldBytes(data_) == 0) return;
    struct DropAtExit {
        ChangeWriter& writer;
        ~DropAtExit() { writer.Drop(); }
    } dropAtExit{*this};
    // The barrier: the lines on the disk before any record they cover is written. Once per
    // unit, never per record; a failed sync is not tried again, as a second one would
    // succeed whatever the first lost.
    if (log_) SendLines([this] { SyncItemFile(*log_); });
    FlushDataFile(data_, recordsWritten_);
}

void ChangeWriter::Settle() {
    if (dryRun_ || HeldBytes(data_) == 0) return;
    WriteHeld();
    SyncDataFile(data_);
}

// The end marker goes before the last block's barrier, so that one sync covers both; the
// data file is synced only after the old-record file.
void ChangeWriter::Finish() {
    try {
        if (log_) WriteEndMarker(*log_);
        WriteHeld();
        if (log_) CloseItemFile(*log_);
        CloseDataFile(data_);
    } catch (...) {
        CloseFiles();
        throw;
    }
}

// Whatever is still open is closed; a failure met meanwhile is kept for the report, the first
// one only.
void ChangeWriter::CloseFiles() noexcept {
    const auto keep = [this] {
        if (!laterFailure_) laterFailure_ = std::current_exception();
    };
    if (log_) {
        try {
            // After its write or sync failed, nothing more is sent to it or synced.
            if (logFailed_) {
                AbandonItemFile(*log_);
            } else {
                CloseItemFile(*log_);
            }
        } catch (...) {
            keep();
        }
    }
    try {
        DiscardHeldWrites(data_);
        CloseDataFile(data_);
    } catch (...) {
        keep();
    }
}

std::exception_ptr ChangeWriter::FinishAfterFailure() noexcept {
    if (!logFailed_) {
        try {
            Finish();
        } catch (...) {
            // Before any failure met while the files were closed after it.
            laterFailure_ = std::current_exception();
        }
    }
    CloseFiles();
    return laterFailure_;
}

namespace {

// The file error a failure is; none for any other failure.
std::optional<FileError> FileErrorOf(const std::exception_ptr& failure) {
    if (!failure) return std::nullopt;
    try {
        std::rethrow_exception(failure);
    } catch (const FileError& error) {
        return error;
    } catch (...) {
        return std::nullopt;
    }
}

std::string WhatOf(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "a failure";
    }
}

}  // namespace

void RaiseWithWhatFollowed(std::exception_ptr failure, std::exception_ptr later,
                           const std::string& note) {
    const std::optional<FileError> first = FileErrorOf(failure);
    const std::optional<FileError> then = FileErrorOf(later);
    if (first) {
        if (!then && note.empty()) std::rethrow_exception(failure);
        throw FileError(
            first->code(),
            first->place() + (then ? "; then " + std::string(then->what()) : "") + note);
    }
    // A failure that is no file error (a pattern that gave up, out of memory) is told as it
    // is, unless finishing met a file error: that one is raised, naming it.
    if (then) throw FileError(then->code(), then->place() + "; after " + WhatOf(failure) + note);
    std::rethrow_exception(failure);
}

}  // namespace dbfile
