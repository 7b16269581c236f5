#pragma once
// All file I/O of the programs goes through this small table of operations, so that a test
// implementation can fail the Nth read, write, open or sync. Each call returns what the
// POSIX call returns and leaves errno set on failure.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

namespace dbfile {

struct FileOps {
    virtual ~FileOps() = default;
    virtual int Open(const char* path, int flags, mode_t mode) = 0;
    virtual ssize_t Pread(int fd, void* buffer, size_t size, off_t offset) = 0;
    virtual ssize_t Pwrite(int fd, const void* buffer, size_t size, off_t offset) = 0;
    virtual int Fsync(int fd) = 0;
    virtual off_t FileSize(int fd) = 0;  // -1 with errno on failure
    virtual int Close(int fd) = 0;
    virtual int Unlink(const char* path) = 0;
    // These three are the system's calls unless replaced, so that a test implementation
    // need replace only the calls it watches.
    virtual int Fstat(int fd, struct stat* status);
    virtual int Lstat(const char* path, struct stat* status);
    virtual int Flock(int fd, int operation);
};

// Open and Fsync, called again for as long as a signal interrupts them (EINTR).
int OpenUninterrupted(FileOps& ops, const char* path, int flags, mode_t mode);
int FsyncUninterrupted(FileOps& ops, int fd);

// The real operations of the system.
FileOps& SystemFileOps();

}  // namespace dbfile
