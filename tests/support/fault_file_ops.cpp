/*
 * Each operation asks ShouldFail before touching the real file operations, so an injected failure
 * leaves the real call unmade, except in Close. ShouldFail counts the call, compares the count
 * with the armed fault and sets errno. The counts are shared by all operations and keep running
 * whether or not a fault is armed.
 */
#include "fault_file_ops.h"

#include <cerrno>

namespace testsupport {

namespace {

int Index(FaultKind kind) {
    return static_cast<int>(kind);
}

}  // namespace

void FaultFileOps::FailNth(FaultKind kind, int n, int err, FaultRepeat repeat) {
    armed_ = true;
    kind_ = kind;
    // Counts are never reset, so the target is absolute: after 3 writes, n = 2 gives failAt_ 5,
    // the second write from now.
    failAt_ = counts_[Index(kind)] + n;
    err_ = err;
    repeat_ = repeat;
}

void FaultFileOps::Disarm() {
    armed_ = false;
}

int FaultFileOps::calls(FaultKind kind) const {
    return counts_[Index(kind)];
}

bool FaultFileOps::ShouldFail(FaultKind kind) {
    // A kAny call is left to the next line alone; counting it here too would add it twice.
    if (kind != FaultKind::kAny) ++counts_[Index(kind)];
    const int count = ++counts_[Index(FaultKind::kAny)];
    if (!armed_ || (kind_ != kind && kind_ != FaultKind::kAny)) return false;
    const int seen = kind_ == FaultKind::kAny ? count : counts_[Index(kind)];
    // Comparing with less-than rather than equality lets kFromThenOn go on failing past the
    // target; kOnce stops because the next line disarms it.
    if (seen < failAt_) return false;
    if (repeat_ == FaultRepeat::kOnce) armed_ = false;
    ++injected_;
    errno = err_;
    return true;
}

int FaultFileOps::Open(const char* path, int flags, mode_t mode) {
    return ShouldFail(FaultKind::kOpen) ? -1 : real_.Open(path, flags, mode);
}

ssize_t FaultFileOps::Pread(int fd, void* buffer, size_t size, off_t offset) {
    return ShouldFail(FaultKind::kRead) ? -1 : real_.Pread(fd, buffer, size, offset);
}

ssize_t FaultFileOps::Pwrite(int fd, const void* buffer, size_t size, off_t offset) {
    // An errno of 0 stands for a write the system accepts but moves no byte of.
    if (ShouldFail(FaultKind::kWrite)) return err_ == 0 ? 0 : -1;
    return real_.Pwrite(fd, buffer, size, offset);
}

int FaultFileOps::Fsync(int fd) {
    return ShouldFail(FaultKind::kSync) ? -1 : real_.Fsync(fd);
}

off_t FaultFileOps::FileSize(int fd) {
    return ShouldFail(FaultKind::kAny) ? -1 : real_.FileSize(fd);
}

int FaultFileOps::Close(int fd) {
    // A close that fails still releases the descriptor, as close(2) does on Linux.
    if (ShouldFail(FaultKind::kAny)) {
        // The real close may change errno, so the injected value is saved and put back.
        const int err = errno;
        real_.Close(fd);
        errno = err;
        return -1;
    }
    return real_.Close(fd);
}

int FaultFileOps::Unlink(const char* path) {
    if (ShouldFail(FaultKind::kAny)) return -1;
    const int result = real_.Unlink(path);
    // The hook runs after the name is really gone and before the caller learns of it.
    if (result == 0 && afterUnlink_) afterUnlink_(path);
    return result;
}

int FaultFileOps::Fstat(int fd, struct stat* status) {
    return ShouldFail(FaultKind::kAny) ? -1 : real_.Fstat(fd, status);
}

int FaultFileOps::Lstat(const char* path, struct stat* status) {
    if (ShouldFail(FaultKind::kAny)) return -1;
    const int result = real_.Lstat(path, status);
    if (result == 0 && afterLstat_) afterLstat_(path);
    return result;
}

int FaultFileOps::Flock(int fd, int operation) {
    if (ShouldFail(FaultKind::kAny)) return -1;
    const int result = real_.Flock(fd, operation);
    if (result == 0 && afterFlock_) afterFlock_(fd);
    return result;
}

}  // namespace testsupport
