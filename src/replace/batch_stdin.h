#pragma once
// "--search -": the search text file read whole from standard input (a pipe or a file), then
// served to the item layer as the bytes of a regular file, so that it is read, refused and
// named by the same rules as a file on disk.

#include <string>

#include "dbfile/file_ops.h"

namespace replace {

// Reads fd to its end. A failure raises a FileError that names standard input.
std::string ReadWholeInput(int fd);

// File operations whose every open gives the one file of the bytes held: a regular file that
// can be read and locked, and never written, synced or removed.
class HeldBytesFileOps final : public dbfile::FileOps {
  public:
    explicit HeldBytesFileOps(std::string bytes) : bytes_(std::move(bytes)) {}

    const std::string& bytes() const { return bytes_; }

    int Open(const char* path, int flags, mode_t mode) override;
    ssize_t Pread(int fd, void* buffer, size_t size, off_t offset) override;
    ssize_t Pwrite(int fd, const void* buffer, size_t size, off_t offset) override;
    int Fsync(int fd) override;
    off_t FileSize(int fd) override;
    int Close(int fd) override;
    int Unlink(const char* path) override;
    int Fstat(int fd, struct stat* status) override;
    int Flock(int fd, int operation) override;

  private:
    std::string bytes_;
};

}  // namespace replace
