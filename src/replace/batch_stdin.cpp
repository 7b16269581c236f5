#include "replace/batch_stdin.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "dbfile/dos_name.h"
#include "dbfile/file_error.h"
#include "replace/batch_entries.h"
#include "replace/batch_text.h"

namespace replace {
namespace {

int Refuse(int error) {
    errno = error;
    return -1;
}

std::string TooLongReport(const std::string& name) {
    return name + " goes on for more than " + GroupDigits(static_cast<int>(kMostStreamBytes)) +
           " bytes before its entries end (at its end, at an end marker, byte 26, or with a "
           "101st entry); no search text file of 100 entries needs that many";
}

}  // namespace

SearchInput::SearchInput(int fd, bool stream, std::string name, std::function<void()> poll,
                         dbfile::Descriptor owned)
    : fd_(fd),
      owned_(std::move(owned)),
      stream_(stream),
      name_(std::move(name)),
      poll_(std::move(poll)) {}

ssize_t SearchInput::ReadSome(char* buffer, size_t size) {
    for (;;) {
        const ssize_t got = ::read(fd_, buffer, size);
        if (got >= 0 || errno != EINTR) return got;
        if (poll_) poll_();  // a quit signal ends the run here
    }
}

ssize_t SearchInput::Pread(int fd, void* buffer, size_t size, off_t offset) {
    if (fd != fd_ || offset != static_cast<off_t>(consumed_)) return Refuse(ESPIPE);
    char* bytes = static_cast<char*>(buffer);
    size_t wanted = size;
    if (stream_) {
        if (consumed_ >= kMostStreamBytes) {
            // At the limit: the stream is refused unless it ends right there.
            char probe = 0;
            const ssize_t got = ReadSome(&probe, 1);
            if (got <= 0) return got;
            throw EntryRefusedError(TooLongReport(name_));
        }
        wanted = std::min(size, kMostStreamBytes - consumed_);
    }
    const ssize_t got = ReadSome(bytes, wanted);
    if (got <= 0) return got;
    consumed_ += static_cast<size_t>(got);
    scan_.Take(std::string_view(bytes, static_cast<size_t>(got)));
    return got;
}

void SearchInput::ReadPastEndMarker() {
    if (!scan_.EndMarkerSeen()) return;  // the data ended at the file's end: all is read
    std::array<char, 64 * 1024> block{};
    for (;;) {
        size_t wanted = block.size();
        if (stream_) {
            const size_t looked = scan_.BytesAfterEndMarker();
            if (looked >= kMostStreamBytes) {
                char probe = 0;
                if (ReadSome(&probe, 1) > 0) scan_.NoteRestNotLookedAt();
                return;
            }
            wanted = std::min(wanted, kMostStreamBytes - looked);
        }
        const ssize_t got = ReadSome(block.data(), wanted);
        if (got <= 0) return;
        consumed_ += static_cast<size_t>(got);
        scan_.Take(std::string_view(block.data(), static_cast<size_t>(got)));
    }
}

int SearchInput::Open(const char*, int flags, mode_t) {
    if ((flags & O_ACCMODE) != O_RDONLY) return Refuse(EROFS);
    return fd_;
}

ssize_t SearchInput::Pwrite(int, const void*, size_t, off_t) {
    return Refuse(EBADF);
}

int SearchInput::Fsync(int) {
    return Refuse(EBADF);
}

off_t SearchInput::FileSize(int) {
    return Refuse(ESPIPE);  // a stream's size is known only once it is read
}

int SearchInput::Close(int fd) {
    return fd == fd_ ? 0 : Refuse(EBADF);  // closed by its owner, at the end
}

int SearchInput::Unlink(const char*) {
    return Refuse(EROFS);
}

int SearchInput::Fstat(int fd, struct stat* status) {
    if (fd != fd_) return Refuse(EBADF);
    *status = {};
    status->st_mode = S_IFREG | 0444;
    return 0;
}

int SearchInput::Flock(int fd, int) {
    return fd == fd_ ? 0 : Refuse(EBADF);
}

namespace {

// open(2) again for as long as a signal cuts it short, poll running between.
int OpenPolling(const std::string& path, int flags, const std::function<void()>& poll) {
    for (;;) {
        const int fd = ::open(path.c_str(), flags | O_NOCTTY | O_CLOEXEC);
        if (fd >= 0 || errno != EINTR) return fd;
        if (poll) poll();
    }
}

bool IsStream(int fd) {
    struct stat status {};
    return ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode);
}

}  // namespace

std::unique_ptr<SearchInput> OpenSearchInput(const std::string& given, int standardInput,
                                             const std::function<void()>& poll) {
    if (given == kStandardInputName) {
        return std::make_unique<SearchInput>(standardInput, IsStream(standardInput),
                                             std::string(kStandardInputShown), poll);
    }
    const std::string path = dbfile::ResolveDosName(given, dbfile::NameUse::kExisting);
    const std::string place = "opening " + given + " for reading";
    const auto raise = [&place](int err) {
        dbfile::RaiseSystemError(err, dbfile::SystemOperation::kOpenForReading, place);
    };
    // A FIFO is opened to wait for the program that writes to it: opened without waiting, it
    // would read as empty until then, and closed again it could cost that program its output.
    // Anything else is opened without waiting, so that a device cannot hold the open.
    struct stat named {};
    const bool fifo = ::stat(path.c_str(), &named) == 0 && S_ISFIFO(named.st_mode);
    dbfile::FileOps& ops = dbfile::SystemFileOps();
    dbfile::Descriptor file(ops, OpenPolling(path, fifo ? O_RDONLY : O_RDONLY | O_NONBLOCK, poll));
    if (!file.open()) raise(errno);
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) raise(errno);
    if (::isatty(file.get()) == 1) {
        throw EntryRefusedError("--search " + given +
                                " is a terminal, where batch mode reads no entries; send them "
                                "through a pipe or name a file");
    }
    if (S_ISDIR(status.st_mode))
        throw dbfile::FileError(dbfile::error::kDeviceIoError, place + " (" + kFolderReason + ")");
    // A stream's reads wait for its bytes.
    if (!S_ISREG(status.st_mode))
        ::fcntl(file.get(), F_SETFL, ::fcntl(file.get(), F_GETFL) & ~O_NONBLOCK);
    const int fd = file.get();
    return std::make_unique<SearchInput>(fd, !S_ISREG(status.st_mode), given, poll,
                                         std::move(file));
}

}  // namespace replace
