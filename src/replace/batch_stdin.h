#pragma once
// A search text file of batch mode, read once from its start and only as far as its entries
// and its warnings need: a regular file, or a stream that can be read only once (standard
// input for "--search -", a pipe, a FIFO, <(...), a device). It is served to the item layer as
// the one regular file of its operations, so that its entries are read, refused and named by
// the rules of a file on disk. Nothing of it is held but the block the item layer reads, and
// what the warnings tell of it is gathered from the bytes as they go by.

#include <sys/stat.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "dbfile/descriptor.h"
#include "dbfile/file_ops.h"
#include "replace/batch_warnings.h"

namespace replace {

// How far a stream is read. A search text file of 100 entries, each of four items of 255
// characters written in UTF-8, is about 300 KB; a stream that has not ended by this many
// bytes (its end marker, its end, or an entry past the hundredth) is refused, and of the bytes
// after its end marker no more than this many are looked at.
inline constexpr size_t kMostStreamBytes = 1 << 20;

class SearchInput final : public dbfile::FileOps {
  public:
    // Reads fd from where it stands; owned, when it holds fd, closes it at the end. name is
    // the file as messages name it. A stream is read no further than kMostStreamBytes. poll
    // runs when a signal cuts a read short (console::Poll, which throws the quit that a quit
    // signal asks for).
    SearchInput(int fd, bool stream, std::string name, std::function<void()> poll,
                dbfile::Descriptor owned = {});

    const std::string& name() const { return name_; }
    const SearchTextScan& scan() const { return scan_; }
    // Once the entries are read: reads on past the end marker, for the count of the lines
    // there, to the file's end (a stream's only up to kMostStreamBytes, the rest told of as
    // not looked at). A failure to read stops the count, unreported: the entries are read.
    void ReadPastEndMarker();

    // Every open for reading gives fd; Pread reads on from where the last read ended (at any
    // other offset it fails with ESPIPE); a lock is granted without a call, and the file
    // cannot be written, synced or removed.
    int Open(const char* path, int flags, mode_t mode) override;
    ssize_t Pread(int fd, void* buffer, size_t size, off_t offset) override;
    ssize_t Pwrite(int fd, const void* buffer, size_t size, off_t offset) override;
    int Fsync(int fd) override;
    off_t FileSize(int fd) override;
    int Close(int fd) override;
    int Unlink(const char* path) override;
    int Fstat(int fd, struct stat* status) override;
    int Flock(int fd, int operation) override;

  private:
    // What read() gives, called again after a signal once poll has run.
    ssize_t ReadSome(char* buffer, size_t size);

    int fd_;
    dbfile::Descriptor owned_;
    bool stream_;
    std::string name_;
    std::function<void()> poll_;
    size_t consumed_ = 0;  // bytes read so far
    SearchTextScan scan_;
};

// "--search -" reads the search text file from standard input; its messages name it so.
inline constexpr std::string_view kStandardInputName = "-";
inline constexpr std::string_view kStandardInputShown = "standard input";

// The file of "--search given": "-" is the descriptor standardInput (left open), any other
// name is resolved as batch mode resolves names and opened to read, failures as the item
// layer raises them, and a folder as a file that cannot be opened for reading, with the
// reason kFolderReason. A terminal is refused as a wrong argument (EntryRefusedError); a FIFO
// is waited for until a program opens it to write.
inline constexpr const char* kFolderReason = "a folder";
std::unique_ptr<SearchInput> OpenSearchInput(const std::string& given, int standardInput,
                                             const std::function<void()>& poll);

}  // namespace replace
