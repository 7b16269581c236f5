/*
 * Reads a descriptor to its end into a string and serves such a string through the file operations
 * interface. Every successful open gives the same made-up descriptor, and reads carry their own
 * offset, so there is no position to keep and closing changes nothing. Failures follow the system
 * calls: -1 with errno set.
 */
#include "replace/batch_stdin.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "dbfile/file_error.h"

namespace replace {
namespace {

// The descriptor the held file is opened as: never one the system gave, and never passed
// to the system.
constexpr int kHeldFd = 1 << 20;

int Refuse(int error) {
    errno = error;
    return -1;
}

}  // namespace

std::string ReadWholeInput(int fd) {
    std::string bytes;
    char block[64 * 1024];
    for (;;) {
        const ssize_t got = read(fd, block, sizeof block);
        if (got == 0) return bytes;
        if (got < 0) {
            // A signal interrupted the read before any byte came; nothing is lost by trying again.
            if (errno == EINTR) continue;
            throw dbfile::FileError(
                dbfile::error::kDeviceIoError,
                std::string("reading standard input (") + std::strerror(errno) + ")");
        }
        bytes.append(block, static_cast<size_t>(got));
    }
}

int HeldBytesFileOps::Open(const char*, int flags, mode_t) {
    // The path is ignored. Any access mode that could write is refused as on a read-only file
    // system.
    if ((flags & O_ACCMODE) != O_RDONLY) return Refuse(EROFS);
    return kHeldFd;
}

ssize_t HeldBytesFileOps::Pread(int fd, void* buffer, size_t size, off_t offset) {
    // A negative offset must be caught before the cast, which would make it huge and turn the
    // error into an end of file.
    if (fd != kHeldFd || offset < 0) return Refuse(EBADF);
    const size_t at = static_cast<size_t>(offset);
    if (at >= bytes_.size()) return 0;
    // Near the end the read is short: with 10 bytes held, 4 asked for at offset 8 give 2.
    const size_t count = std::min(size, bytes_.size() - at);
    std::memcpy(buffer, bytes_.data() + at, count);
    return static_cast<ssize_t>(count);
}

ssize_t HeldBytesFileOps::Pwrite(int, const void*, size_t, off_t) {
    return Refuse(EBADF);
}

int HeldBytesFileOps::Fsync(int) {
    return Refuse(EBADF);
}

off_t HeldBytesFileOps::FileSize(int fd) {
    if (fd != kHeldFd) return Refuse(EBADF);
    return static_cast<off_t>(bytes_.size());
}

int HeldBytesFileOps::Close(int fd) {
    return fd == kHeldFd ? 0 : Refuse(EBADF);
}

int HeldBytesFileOps::Unlink(const char*) {
    return Refuse(EROFS);
}

int HeldBytesFileOps::Fstat(int fd, struct stat* status) {
    if (fd != kHeldFd) return Refuse(EBADF);
    *status = {};
    // Regular file, readable by all and writable by none, in line with what Open allows.
    status->st_mode = S_IFREG | 0444;
    status->st_size = static_cast<off_t>(bytes_.size());
    return 0;
}

int HeldBytesFileOps::Flock(int fd, int) {
    return fd == kHeldFd ? 0 : Refuse(EBADF);
}

}  // namespace replace
