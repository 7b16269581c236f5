#pragma once
// File operations that fail on purpose: wraps the real operations and fails the Nth call of a
// chosen kind, once or from then on, with a chosen errno, to prove that every error path
// reports and leaves the files consistent.
//
//   testsupport::FaultFileOps ops;
//   ops.FailNth(testsupport::FaultKind::kWrite, 2, ENOSPC);  // the 2nd write from now fails
//   ... code under test with `ops` as its dbfile::FileOps ...
//   EXPECT_EQ(ops.injected(), 1);

#include <sys/types.h>

#include <functional>
#include <utility>

#include "dbfile/file_ops.h"

namespace testsupport {

// kOpen counts Open; kRead Pread; kWrite Pwrite; kSync Fsync; kAny every call, FileSize,
// Close, Unlink, Fstat, Lstat and Flock included.
enum class FaultKind { kOpen, kRead, kWrite, kSync, kAny };
enum class FaultRepeat { kOnce, kFromThenOn };

class FaultFileOps : public dbfile::FileOps {
  public:
    explicit FaultFileOps(dbfile::FileOps& real = dbfile::SystemFileOps()) : real_(real) {}

    // Arms one fault: the nth call of `kind` counted from now (n = 1 is the next one) fails
    // with errno `err`, and with kFromThenOn every later call of that kind fails too. A write
    // fault with err 0 transfers nothing and reports 0 bytes written (a short transfer).
    void FailNth(FaultKind kind, int n, int err, FaultRepeat repeat = FaultRepeat::kOnce);
    void Disarm();
    // Runs `action` with the path after every successful Unlink: another process acting
    // between the removal of a name and what the code under test does next.
    void AfterUnlink(std::function<void(const char* path)> action) {
        afterUnlink_ = std::move(action);
    }

    // Runs `action` with the path after every successful Lstat, and with the descriptor
    // after every successful Flock: another program changing the name between a look at it,
    // the lock and what follows.
    void AfterLstat(std::function<void(const char* path)> action) {
        afterLstat_ = std::move(action);
    }
    void AfterFlock(std::function<void(int fd)> action) { afterFlock_ = std::move(action); }

    int calls(FaultKind kind) const;  // calls of that kind since construction
    int injected() const { return injected_; }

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
    // Counts the call; true when it is to fail (errno is then set).
    bool ShouldFail(FaultKind kind);

    dbfile::FileOps& real_;
    int counts_[5] = {};
    bool armed_ = false;
    FaultKind kind_ = FaultKind::kAny;
    int failAt_ = 0;  // count of kind_ at which the fault fires
    int err_ = 0;
    FaultRepeat repeat_ = FaultRepeat::kOnce;
    int injected_ = 0;
    std::function<void(const char* path)> afterUnlink_;
    std::function<void(const char* path)> afterLstat_;
    std::function<void(int fd)> afterFlock_;
};

}  // namespace testsupport
