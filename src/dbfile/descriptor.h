#pragma once
// A file descriptor that is one owner's alone: moved, it leaves none behind, and whatever
// still holds one when it is destroyed closes it. The open files of the programs keep theirs
// in one, so that the compiler moves them member by member and no member is forgotten.

#include <utility>

#include "dbfile/file_ops.h"

namespace dbfile {

class Descriptor {
  public:
    Descriptor() = default;
    Descriptor(FileOps& ops, int fd) noexcept : ops_(&ops), fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : ops_(other.ops_), fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            Close();
            ops_ = other.ops_;
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { Close(); }

    int get() const noexcept { return fd_; }
    bool open() const noexcept { return fd_ >= 0; }
    // Closes it now and holds none afterwards, whatever the close returns: what the system's
    // close returns (0 when none was held), errno set on failure.
    int Close() noexcept { return fd_ < 0 ? 0 : ops_->Close(std::exchange(fd_, -1)); }

  private:
    FileOps* ops_ = nullptr;
    int fd_ = -1;
};

}  // namespace dbfile
