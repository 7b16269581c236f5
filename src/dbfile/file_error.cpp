/*
 * Turns a code, or the errno of a failed system call, into the exception thrown for it.
 * RaiseSystemError picks the code through CodeForErrno, adds the strerror text to the place unless
 * that would repeat the table's message, and throws a FileError. The constructor builds the full
 * report once, so what() only hands out a pointer to a string the exception owns.
 */
#include "dbfile/file_error.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace dbfile {

namespace {

struct CodeMessage {
    int code;
    std::string_view message;
};

// ErrorMessage searches from the top, so the order of the rows is free, but a code without a row
// gives a report that begins with ": ".
constexpr CodeMessage kMessages[] = {
    {error::kIllegalFunctionCall, "Illegal function call"},
    {error::kOverflow, "Overflow"},
    {error::kFieldOverflow, "FIELD overflow"},
    {error::kBadFileNumber, "Bad file number"},
    {error::kFileNotFound, "File not found"},
    {error::kBadFileMode, "Bad file mode"},
    {error::kDeviceIoError, "Device I/O Error"},
    {error::kDiskFull, "Disk full"},
    {error::kInputPastEnd, "Input past end"},
    {error::kBadRecordNumber, "Bad record number"},
    {error::kTooManyFiles, "Too many files"},
    {error::kDiskWriteProtect, "Disk Write Protect"},
    {error::kDiskNotReady, "Disk not Ready"},
    {error::kDiskMediaError, "Disk Media Error"},
};

std::string Report(int code, const std::string& place) {
    std::string report(ErrorMessage(code));
    if (!place.empty()) report += ": " + place;
    return report;
}

bool IsNoSpace(int err) {
    return err == ENOSPC || err == EDQUOT;
}

// The system's reason adds nothing when it only restates the message of the code.
bool ReasonSaysMore(int err, int code) {
    // With errno 0 there is no system reason to quote.
    if (err == 0) return false;
    if (code == error::kFileNotFound && err == ENOENT) return false;
    if (code == error::kDiskFull && IsNoSpace(err)) return false;
    if (code == error::kDiskWriteProtect && err == EROFS) return false;
    return true;
}

}  // namespace

std::string_view ErrorMessage(int code) {
    for (const CodeMessage& entry : kMessages) {
        if (entry.code == code) return entry.message;
    }
    return {};
}

// Members are initialized in the order the class declares them: place_ must stay ahead of report_,
// which is built from it.
FileError::FileError(int code, std::string place)
    : code_(code), place_(std::move(place)), report_(Report(code_, place_)) {}

int CodeForErrno(int err, SystemOperation operation) {
    // The same errno gives a different code for each operation: EACCES is 57 when opening to read,
    // 67 when creating and 72 when transferring.
    switch (operation) {
        case SystemOperation::kOpenForReading:
            return err == ENOENT ? error::kFileNotFound : error::kDeviceIoError;
        case SystemOperation::kCreate:
            if (err == EROFS) return error::kDiskWriteProtect;
            if (IsNoSpace(err)) return error::kDiskFull;
            return error::kTooManyFiles;
        case SystemOperation::kTransfer:
            if (IsNoSpace(err)) return error::kDiskFull;
            if (err == EROFS) return error::kDiskWriteProtect;
            // errno 0 stands for a short transfer that could not be completed.
            if (err == EIO || err == 0) return error::kDeviceIoError;
            return error::kDiskMediaError;
    }
    return error::kDiskMediaError;
}

void RaiseSystemError(int err, SystemOperation operation, const std::string& place) {
    const int code = CodeForErrno(err, operation);
    // ENOSPC while writing A.TXT reports "Disk full: writing A.TXT", while EACCES in a create
    // keeps its reason in parentheses.
    if (!ReasonSaysMore(err, code)) throw FileError(code, place);
    throw FileError(code, place + " (" + std::strerror(err) + ")");
}

}  // namespace dbfile
