/*
 * Passes each file operation to its POSIX call, through PosixFileOps for the pure virtual ones and
 * through the base class for the three that have defaults. The retry helpers call through the
 * FileOps reference they are given, so a replacement sees each attempt.
 */
#include "dbfile/file_ops.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace dbfile {

namespace {

struct PosixFileOps final : FileOps {
    int Open(const char* path, int flags, mode_t mode) override {
        // O_CLOEXEC is added to whatever the caller asks, so that a program started by exec does
        // not inherit the descriptor.
        return ::open(path, flags | O_CLOEXEC, mode);
    }
    ssize_t Pread(int fd, void* buffer, size_t size, off_t offset) override {
        return ::pread(fd, buffer, size, offset);
    }
    ssize_t Pwrite(int fd, const void* buffer, size_t size, off_t offset) override {
        return ::pwrite(fd, buffer, size, offset);
    }
    int Fsync(int fd) override { return ::fsync(fd); }
    off_t FileSize(int fd) override {
        struct stat status {};
        if (::fstat(fd, &status) != 0) return -1;
        return status.st_size;
    }
    int Close(int fd) override { return ::close(fd); }
    int Unlink(const char* path) override { return ::unlink(path); }
};

}  // namespace

int FileOps::Fstat(int fd, struct stat* status) {
    return ::fstat(fd, status);
}

int FileOps::Lstat(const char* path, struct stat* status) {
    return ::lstat(path, status);
}

int FileOps::Flock(int fd, int operation) {
    return ::flock(fd, operation);
}

int OpenUninterrupted(FileOps& ops, const char* path, int flags, mode_t mode) {
    int fd = -1;
    // errno counts only after a failure: a successful call may leave an old EINTR in it.
    do {
        fd = ops.Open(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

int FsyncUninterrupted(FileOps& ops, int fd) {
    int result = 0;
    do {
        result = ops.Fsync(fd);
    } while (result != 0 && errno == EINTR);
    return result;
}

FileOps& SystemFileOps() {
    // Built on the first call and shared by all callers; it holds no state of its own.
    static PosixFileOps ops;
    return ops;
}

}  // namespace dbfile
