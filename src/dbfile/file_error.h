#pragma once
// The one failure type of every file operation: a code and a message from a fixed table,
// plus the place (operation and file as the user gave it, with the system's reason).

#include <exception>
#include <string>
#include <string_view>

namespace dbfile {

namespace error {
inline constexpr int kIllegalFunctionCall = 5;
inline constexpr int kOverflow = 6;
inline constexpr int kFieldOverflow = 50;
inline constexpr int kBadFileNumber = 52;
inline constexpr int kFileNotFound = 53;
inline constexpr int kBadFileMode = 54;
inline constexpr int kDeviceIoError = 57;
inline constexpr int kDiskFull = 61;
inline constexpr int kInputPastEnd = 62;
inline constexpr int kBadRecordNumber = 63;
inline constexpr int kTooManyFiles = 67;
inline constexpr int kDiskWriteProtect = 70;
inline constexpr int kDiskNotReady = 71;
inline constexpr int kDiskMediaError = 72;
}  // namespace error

// The fixed message of a code ("File not found" for 53); empty for a code not in the table.
std::string_view ErrorMessage(int code);

class FileError : public std::exception {
  public:
    FileError(int code, std::string place);
    int code() const noexcept { return code_; }
    std::string_view message() const noexcept { return ErrorMessage(code_); }
    // Where it arose, e.g. "opening PHONES.HDR for reading".
    const std::string& place() const noexcept { return place_; }
    // "File not found: opening PHONES.HDR for reading"
    const char* what() const noexcept override { return report_.c_str(); }

  private:
    int code_;
    std::string place_;
    std::string report_;
};

// Maps errno of a failed system call to a file error code, by the kind of operation.
enum class SystemOperation { kOpenForReading, kCreate, kTransfer };
int CodeForErrno(int err, SystemOperation operation);

// Raises the error for a failed system call; the place gets the system's reason appended
// where it says more than the message, as in "creating PHONES.OLD (Permission denied)".
[[noreturn]] void RaiseSystemError(int err, SystemOperation operation, const std::string& place);

}  // namespace dbfile
