#pragma once
// File operations that know what a power cut would leave: they pass every call to the real
// operations and keep, per file written, what is durable (its bytes at its last sync, its
// name once its folder was synced after it was created) and which 4 KB pages were written
// since. Before a chosen operation they take a snapshot, from which the files can be made as
// a power cut at that moment leaves them: each file as at its last sync plus any subset of
// the pages written since (a lost page reads as it was at the last sync, zeros past the
// synced end; the file reaches as far as its last kept page), and a file whose name was never
// made durable gone.
//
//   testsupport::PowerCutOps ops;
//   ops.SnapshotBefore(12);               // the 12th call from now
//   ... the code under test with `ops` ...
//   for each variant: testsupport::LeaveAsAfterPowerCut(*ops.snapshot(), kept);

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "dbfile/file_ops.h"

namespace testsupport {

inline constexpr size_t kPowerCutPage = 4096;

// One file at the moment of the snapshot.
struct FileAtCut {
    std::string path;
    std::string durable;     // its bytes at its last sync (or when first opened)
    std::string current;     // its bytes as the system holds them
    std::set<size_t> dirty;  // pages written since the last sync, in page numbers
    bool nameDurable = true;
};

struct PowerCutSnapshot {
    long operation = 0;  // the call before which it was taken
    std::vector<FileAtCut> files;
};

// Which of a file's dirty pages reached the disk.
using KeptPages = std::function<bool(const FileAtCut& file, size_t page)>;

// The file's bytes as the power cut leaves them, with the given pages kept.
std::string BytesAfterPowerCut(const FileAtCut& file, const KeptPages& kept);
// Writes every file of the snapshot as the power cut leaves it; a file whose name was not
// durable is removed.
void LeaveAsAfterPowerCut(const PowerCutSnapshot& snapshot, const KeptPages& kept);

class PowerCutOps : public dbfile::FileOps {
  public:
    explicit PowerCutOps(dbfile::FileOps& real = dbfile::SystemFileOps()) : real_(real) {}

    // A snapshot is taken just before the nth call from now (n = 1: the next one).
    void SnapshotBefore(long n) { snapshotAt_ = calls_ + n; }
    const std::optional<PowerCutSnapshot>& snapshot() const { return snapshot_; }
    long calls() const { return calls_; }
    long syncs() const { return syncs_; }

    int Open(const char* path, int flags, mode_t mode) override;
    ssize_t Pread(int fd, void* buffer, size_t size, off_t offset) override;
    ssize_t Pwrite(int fd, const void* buffer, size_t size, off_t offset) override;
    int Fsync(int fd) override;
    off_t FileSize(int fd) override;
    int Close(int fd) override;
    int Unlink(const char* path) override;
    int Fstat(int fd, struct stat* status) override;
    int Lstat(const char* path, struct stat* status) override;
    int Flock(int fd, int operation) override;

  private:
    struct Tracked {
        std::string durable;
        std::set<size_t> dirty;
        bool nameDurable = true;
    };
    void Count();
    Tracked& TrackedFor(const std::string& path);

    dbfile::FileOps& real_;
    long calls_ = 0;
    long syncs_ = 0;
    long snapshotAt_ = 0;
    std::optional<PowerCutSnapshot> snapshot_;
    std::map<int, std::string> openPaths_;  // descriptor -> path, folders included
    std::map<std::string, Tracked> files_;  // by path
};

}  // namespace testsupport
