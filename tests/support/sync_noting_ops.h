#pragma once
// The system's file operations, noting the file each sync is for, in turn: "DB.OLD" for the
// old-record file, the folder's own name for a folder synced after a file was created in it.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "dbfile/file_ops.h"

namespace testsupport {

struct SyncNotingOps : dbfile::FileOps {
    dbfile::FileOps& real = dbfile::SystemFileOps();
    std::map<int, std::string> names;
    std::vector<std::string> syncs;

    int Open(const char* path, int flags, mode_t mode) override {
        const int fd = real.Open(path, flags, mode);
        if (fd >= 0) names[fd] = std::filesystem::path(path).lexically_normal().filename().string();
        return fd;
    }
    ssize_t Pread(int fd, void* b, size_t s, off_t o) override { return real.Pread(fd, b, s, o); }
    ssize_t Pwrite(int fd, const void* b, size_t s, off_t o) override {
        return real.Pwrite(fd, b, s, o);
    }
    int Fsync(int fd) override {
        syncs.push_back(names[fd]);
        return real.Fsync(fd);
    }
    off_t FileSize(int fd) override { return real.FileSize(fd); }
    int Close(int fd) override { return real.Close(fd); }
    int Unlink(const char* path) override { return real.Unlink(path); }
};

}  // namespace testsupport
