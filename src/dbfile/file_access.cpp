#include "dbfile/file_access.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace dbfile {

namespace {

// Closes the descriptor when a refusal leaves the function that opened it.
struct CloseOnExit {
    FileOps& ops;
    int fd;
    ~CloseOnExit() { ops.Close(fd); }
};

void Remove(FileOps& ops, const std::string& path, const std::string& place) {
    if (ops.Unlink(path.c_str()) != 0 && errno != ENOENT)
        RaiseSystemError(errno, SystemOperation::kCreate, place);
}

enum class OldFile { kRemove, kKeep };

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the name still stands for the open file: another run may have removed it and
// created its own log under the name between the look at the name and the lock. A name
// that has vanished meanwhile stands for nothing that could be removed.
bool NameStillStandsFor(FileOps& ops, int fd, const std::string& path, const std::string& place) {
    struct stat opened {};
    if (ops.Fstat(fd, &opened) != 0) RaiseSystemError(errno, SystemOperation::kCreate, place);
    struct stat named {};
    if (ops.Lstat(path.c_str(), &named) != 0) {
        if (errno == ENOENT) return false;
        RaiseSystemError(errno, SystemOperation::kCreate, place);
    }
    if (!SameFile(opened, named)) throw FileError(error::kTooManyFiles, place + kReplacedReason);
    return true;
}

// Removes what stands under the name of a file about to be created, unless it must be kept;
// with kKeep only refuses what must be kept. A regular file is removed only when its lock
// could be tested and taken, and only the very file that was tested: while this run holds
// its lock, no other run can take the name from it.
void RemoveOldFile(FileOps& ops, const std::string& path, const std::string& name,
                   const std::string& place, OldFile what) {
    struct stat status {};
    if (ops.Lstat(path.c_str(), &status) != 0) return;  // nothing there, or the create reports
    if (S_ISLNK(status.st_mode)) {
        // A link is no log of another run (runs create their files without links).
        if (what == OldFile::kRemove) Remove(ops, path, place);
        return;
    }
    if (!S_ISREG(status.st_mode)) throw FileError(error::kTooManyFiles, place + kNotRegularReason);
    const int fd =
        OpenUninterrupted(ops, path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY, 0);
    if (fd < 0) {
        // Vanished: nothing to remove, and the create refuses whatever reappears.
        if (errno == ENOENT) return;
        // Became a link since the look: another program is changing the name.
        if (errno == ELOOP) throw FileError(error::kTooManyFiles, place + kReplacedReason);
        // A file whose lock cannot be tested (another user's log) may be in use: kept.
        RaiseSystemError(errno, SystemOperation::kCreate, place);
    }
    CloseOnExit closeOnExit{ops, fd};
    RequireRegularFile(ops, fd, error::kTooManyFiles, SystemOperation::kCreate, place);
    LockFile(ops, fd, name);
    if (!NameStillStandsFor(ops, fd, path, place)) return;
    if (what == OldFile::kRemove) Remove(ops, path, place);
}

}  // namespace

mode_t RequireRegularFile(FileOps& ops, int fd, int code, SystemOperation operation,
                          const std::string& place) {
    struct stat status {};
    if (ops.Fstat(fd, &status) != 0) RaiseSystemError(errno, operation, place);
    if (!S_ISREG(status.st_mode)) throw FileError(code, place + kNotRegularReason);
    return status.st_mode;
}

int OpenRegularFileForReading(FileOps& ops, const std::string& path, const std::string& place) {
    const int fd = OpenUninterrupted(ops, path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY, 0);
    if (fd < 0) RaiseSystemError(errno, SystemOperation::kOpenForReading, place);
    try {
        RequireRegularFile(ops, fd, error::kDeviceIoError, SystemOperation::kOpenForReading, place);
    } catch (...) {
        ops.Close(fd);
        throw;
    }
    return fd;
}

void LockFile(FileOps& ops, int fd, const std::string& name, LockKind kind) {
    const int operation = kind == LockKind::kShared ? LOCK_SH : LOCK_EX;
    int result = 0;
    do {
        result = ops.Flock(fd, operation | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0) return;
    if (errno == EWOULDBLOCK)
        throw FileError(error::kDiskNotReady, name + " is in use by another program");
    throw FileError(error::kDiskNotReady, "locking " + name + " (" + std::strerror(errno) + ")");
}

int CreateNewFile(FileOps& ops, const std::string& path, const std::string& name,
                  mode_t permissions) {
    const std::string place = "creating " + name;
    RemoveOldFile(ops, path, name, place, OldFile::kRemove);
    const int fd = OpenUninterrupted(
        ops, path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY, permissions & 0666);
    if (fd < 0) RaiseSystemError(errno, SystemOperation::kCreate, place);
    try {
        LockFile(ops, fd, name);
    } catch (...) {
        ops.Close(fd);
        throw;
    }
    return fd;
}

void RefuseToReplace(FileOps& ops, const std::string& path, const std::string& name) {
    RemoveOldFile(ops, path, name, "creating " + name, OldFile::kKeep);
}

}  // namespace dbfile
