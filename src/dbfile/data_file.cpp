#include "dbfile/data_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string_view>
#include <utility>

#include "dbfile/database.h"
#include "dbfile/dos_name.h"
#include "dbfile/file_access.h"
#include "dbfile/file_error.h"

namespace dbfile {

namespace {

constexpr off_t kReadBlock = 256 * 1024;
// The longest run of held records sent in one write.
constexpr size_t kSpanLimit = 256 * 1024;
// Rewriting a few KB of unchanged bytes costs less than a system call of its own.
constexpr off_t kCarriedGapLimit = 4 * 1024;

std::string RecordPlace(const char* operation, int recordNumber, const DataFile& file) {
    return std::string(operation) + " record " + std::to_string(recordNumber) + " of " + file.name;
}

// The byte where the record begins; raises kBadRecordNumber for record 0 and kIllegalFunctionCall
// for one that cannot be.
off_t RecordStart(const DataFile& file, int recordNumber, const char* operation) {
    if (recordNumber == 0)
        throw FileError(error::kBadRecordNumber, RecordPlace(operation, recordNumber, file));
    const off_t start = static_cast<off_t>(recordNumber - 1) * file.recordLength;
    if (recordNumber < 0 || start >= kRecordStartLimit) {
        throw FileError(error::kIllegalFunctionCall, RecordPlace(operation, recordNumber, file));
    }
    return start;
}

off_t BlockEnd(const DataFile& file) {
    return file.readBlockStart + static_cast<off_t>(file.readBlock.size());
}

// A block that reaches the end of the file also answers for the bytes after it, as zeros.
bool BlockHolds(const DataFile& file, off_t start) {
    const off_t end = start + file.recordLength;
    return start >= file.readBlockStart &&
           (end <= BlockEnd(file) || BlockEnd(file) >= file.fileSize) && start <= BlockEnd(file);
}

off_t SpanEnd(const DataFile::HeldSpan& span) {
    return span.start + static_cast<off_t>(span.size);
}

std::string_view SpanBytes(const DataFile& file, const DataFile::HeldSpan& span) {
    return std::string_view(file.held).substr(span.offset, span.size);
}

// Held spans that the block read covers: the block holds the records as they were written.
void OverlayHeldSpans(DataFile& file) {
    for (const DataFile::HeldSpan& span : file.heldSpans) {
        const off_t from = std::max(span.start, file.readBlockStart);
        const off_t to = std::min(SpanEnd(span), BlockEnd(file));
        if (from >= to) continue;
        std::memcpy(file.readBlock.data() + (from - file.readBlockStart),
                    SpanBytes(file, span).data() + (from - span.start),
                    static_cast<size_t>(to - from));
    }
}

// The block as the file will be once the held records are sent: what is on the disk, zeros
// past its end up to records held beyond it, and the held records laid over both.
void FillBlock(DataFile& file, off_t start) {
    // A held run is not carried on over bytes read anew.
    file.lastSpanGrows = false;
    const off_t wanted =
        std::clamp<off_t>(file.fileSize - start, 0, std::max<off_t>(kReadBlock, file.recordLength));
    const off_t onDisk = std::clamp<off_t>(file.sizeOnDisk - start, 0, wanted);
    file.readBlock.resize(static_cast<size_t>(onDisk));
    file.readBlockStart = start;
    size_t got = 0;
    while (got < file.readBlock.size()) {
        const ssize_t count =
            file.ops->Pread(file.fd.get(), file.readBlock.data() + got, file.readBlock.size() - got,
                            start + static_cast<off_t>(got));
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) {
            const int err = errno;
            file.readBlock.clear();
            RaiseSystemError(err, SystemOperation::kTransfer, "reading " + file.name);
        }
        if (count == 0) break;  // shorter than when it was opened: ReadRecord refuses it
        got += static_cast<size_t>(count);
    }
    file.readBlock.resize(got == file.readBlock.size() ? static_cast<size_t>(wanted) : got);
    OverlayHeldSpans(file);
}

// Keeps the read-ahead block equal to the file as the records written make it.
void PatchBlock(DataFile& file, off_t start) {
    const off_t from = std::max(start, file.readBlockStart);
    const off_t to = std::min(start + file.recordLength, BlockEnd(file));
    if (from >= to) return;
    std::memcpy(file.readBlock.data() + (from - file.readBlockStart),
                file.record.data() + (from - start), static_cast<size_t>(to - from));
}

// A record that starts where the growing run ends, or a few KB after it, joins that run; the
// unchanged bytes between go with it as the read-ahead block holds them, which is as the file
// will be once the held records are sent (the block is patched with every record written).
bool JoinsSpan(const DataFile& file, const DataFile::HeldSpan& span, off_t start) {
    const off_t spanEnd = SpanEnd(span);
    const off_t gap = start - spanEnd;
    if (gap < 0 || gap > kCarriedGapLimit) return false;
    if (span.size + static_cast<size_t>(gap) + file.record.size() > kSpanLimit) return false;
    return gap == 0 || (spanEnd >= file.readBlockStart && start <= BlockEnd(file));
}

// The held bytes grow by what the record adds to a run (the last run's bytes end the held
// ones), or by a run of its own.
void HoldAt(DataFile& file, off_t start) {
    if (file.lastSpanGrows) {
        DataFile::HeldSpan& span = file.heldSpans.back();
        const off_t spanEnd = SpanEnd(span);
        if (start >= span.start && start + file.recordLength <= spanEnd) {
            std::memcpy(file.held.data() + span.offset + static_cast<size_t>(start - span.start),
                        file.record.data(), file.record.size());
            ++span.records;
            return;
        }
        if (JoinsSpan(file, span, start)) {
            if (start > spanEnd) {
                file.held.append(file.readBlock, static_cast<size_t>(spanEnd - file.readBlockStart),
                                 static_cast<size_t>(start - spanEnd));
            }
            file.held += file.record;
            ++span.records;
            span.size = file.held.size() - span.offset;
            return;
        }
    }
    file.heldSpans.push_back({start, file.held.size(), file.record.size(), 1});
    file.held += file.record;
    file.lastSpanGrows = true;
}

enum class WhenMissing { kCreate, kLeave };
enum class Access { kReadWrite, kRead };

// An existing file is opened as it is; a missing one is created new, never through a
// symbolic link, or left missing (-1).
int OpenOrCreate(FileOps& ops, const std::string& path, const std::string& place,
                 WhenMissing whenMissing) {
    int fd = OpenUninterrupted(ops, path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY, 0);
    if (fd < 0 && errno == ENOENT) {
        if (whenMissing == WhenMissing::kLeave) return -1;
        fd = OpenUninterrupted(ops, path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY,
                               0666);
    }
    if (fd < 0) RaiseSystemError(errno, SystemOperation::kCreate, place);
    return fd;
}

// An existing file opened to read only; a missing one is left missing (-1). Something that
// stands under the name and cannot be opened, a link to nowhere, is what a run that writes
// could not create the file through.
int OpenToRead(FileOps& ops, const std::string& path, const std::string& place) {
    const int fd = OpenUninterrupted(ops, path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY, 0);
    if (fd >= 0) return fd;
    if (errno != ENOENT) RaiseSystemError(errno, SystemOperation::kOpenForReading, place);
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return -1;
    RaiseSystemError(EEXIST, SystemOperation::kCreate, place);
}

void Release(DataFile& file) {
    file.readBlock.clear();
    DiscardHeldWrites(file);
}

DataFile OpenLocked(const std::string& databaseName, const FieldTable& fields, FileOps& ops,
                    WhenMissing whenMissing, Access access = Access::kReadWrite) {
    DataFile file;
    file.name = databaseName + ".DTA";
    file.ops = &ops;
    const int recordLength = fields.totalLength + 1;
    const std::string place = "opening " + file.name;
    // A record of no bytes or fewer cannot be read, written or counted.
    if (recordLength < 1)
        throw FileError(error::kIllegalFunctionCall,
                        place + " with records of " + std::to_string(recordLength) + " bytes");
    const std::string path = ResolveDosName(file.name, NameUse::kCreate);
    const bool reading = access == Access::kRead;
    const int fd =
        reading ? OpenToRead(ops, path, place) : OpenOrCreate(ops, path, place, whenMissing);
    if (fd < 0) return file;
    try {
        file.permissions =
            RequireRegularFile(
                ops, fd, error::kDeviceIoError,
                reading ? SystemOperation::kOpenForReading : SystemOperation::kCreate, place) &
            0666;
        LockFile(ops, fd, file.name, reading ? LockKind::kShared : LockKind::kExclusive);
    } catch (...) {
        ops.Close(fd);
        throw;
    }
    file.fd = Descriptor(ops, fd);
    file.readOnly = reading;
    file.fileSize = ops.FileSize(fd);
    if (file.fileSize < 0)
        RaiseSystemError(errno, SystemOperation::kTransfer, "reading " + file.name);
    file.sizeOnDisk = file.fileSize;
    file.recordLength = recordLength;
    file.record.assign(static_cast<size_t>(recordLength), '\0');
    file.readBlock.reserve(static_cast<size_t>(std::max<off_t>(kReadBlock, recordLength)));
    return file;
}

}  // namespace

DataFile OpenDataFile(const std::string& databaseName, const FieldTable& fields, FileOps& ops) {
    return OpenLocked(databaseName, fields, ops, WhenMissing::kCreate);
}

DataFile OpenExistingDataFile(const std::string& databaseName, const FieldTable& fields,
                              FileOps& ops) {
    return OpenLocked(databaseName, fields, ops, WhenMissing::kLeave);
}

DataFile OpenDataFileToPreview(const std::string& databaseName, const FieldTable& fields,
                               FileOps& ops) {
    return OpenLocked(databaseName, fields, ops, WhenMissing::kLeave, Access::kRead);
}

mode_t DataFilePermissions(const std::string& databaseName) {
    std::string path;
    try {
        path = ResolveDosName(databaseName + ".DTA", NameUse::kCreate);
    } catch (const FileError&) {
        return 0666;  // the data file's opening tells what is wrong with the name
    }
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return 0666;
    return status.st_mode & 0666;
}

bool DataFileExists(const std::string& databaseName) {
    const std::string path = ResolveDosName(databaseName + ".DTA", NameUse::kExisting);
    // Whatever stands under the name, a link to nowhere too, is opened as a run that writes
    // would open it, so that it is refused the same way.
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 || errno != ENOENT;
}

DataFile AbsentDataFile(const std::string& databaseName, const FieldTable& fields, FileOps& ops) {
    DataFile file;
    file.name = databaseName + ".DTA";
    file.ops = &ops;
    file.recordLength = fields.totalLength + 1;
    if (file.recordLength < 1)
        throw FileError(error::kIllegalFunctionCall, "opening " + file.name + " with records of " +
                                                         std::to_string(file.recordLength) +
                                                         " bytes");
    file.record.assign(static_cast<size_t>(file.recordLength), '\0');
    return file;
}

int16_t CountRecords(const DataFile& file) {
    const double quotient = static_cast<double>(file.fileSize) / file.recordLength;
    if (quotient >= 32767.5)
        throw FileError(error::kOverflow, "counting the records of " + file.name);
    return static_cast<int16_t>(std::floor(quotient + 0.5));
}

void ReadRecord(DataFile& file, int recordNumber) {
    const off_t start = RecordStart(file, recordNumber, "reading");
    if (!BlockHolds(file, start)) FillBlock(file, start);
    const off_t available = std::clamp<off_t>(BlockEnd(file) - start, 0, file.recordLength);
    // Another program cut the file short: its missing records must not read as blanks.
    if (available < std::clamp<off_t>(file.fileSize - start, 0, file.recordLength)) {
        throw FileError(error::kDeviceIoError,
                        RecordPlace("reading", recordNumber, file) +
                            " (the file is shorter than when it was opened)");
    }
    std::memcpy(file.record.data(), file.readBlock.data() + (start - file.readBlockStart),
                static_cast<size_t>(available));
    std::fill(file.record.begin() + available, file.record.end(), '\0');
}

bool ReadAheadHolds(const DataFile& file, int recordNumber) {
    if (recordNumber < 1) return false;
    return BlockHolds(file, static_cast<off_t>(recordNumber - 1) * file.recordLength);
}

void WriteRecord(DataFile& file, int recordNumber) {
    const off_t start = RecordStart(file, recordNumber, "writing");
    HoldAt(file, start);
    PatchBlock(file, start);
    file.fileSize = std::max(file.fileSize, start + file.recordLength);
}

namespace {

// Another program cut the file short after its records were read: written back past the
// cut, they would make it long again, with zeros where the records between them were.
void RefuseWritingPastACut(DataFile& file, off_t start, size_t size) {
    const off_t onDisk = file.ops->FileSize(file.fd.get());
    if (onDisk < 0) RaiseSystemError(errno, SystemOperation::kTransfer, "writing " + file.name);
    const off_t end = start + static_cast<off_t>(size);
    if (onDisk >= file.sizeOnDisk || end <= onDisk) return;
    const int firstMissing = static_cast<int>(std::max(start, onDisk) / file.recordLength) + 1;
    throw FileError(error::kDeviceIoError, RecordPlace("writing", firstMissing, file) +
                                               " (the file is shorter than when it was opened)");
}

void SendSpan(DataFile& file, off_t start, std::string_view bytes) {
    RefuseWritingPastACut(file, start, bytes.size());
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t wrote =
            file.ops->Pwrite(file.fd.get(), bytes.data() + sent, bytes.size() - sent,
                             start + static_cast<off_t>(sent));
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            RaiseSystemError(wrote < 0 ? errno : 0, SystemOperation::kTransfer,
                             "writing " + file.name);
        }
        sent += static_cast<size_t>(wrote);
    }
    file.sizeOnDisk = std::max(file.sizeOnDisk, start + static_cast<off_t>(sent));
}

}  // namespace

// Whatever fails, none is kept: nothing is retried.
void FlushDataFile(DataFile& file, long& recordsSent) {
    if (file.heldSpans.empty()) return;
    struct DiscardAtExit {
        DataFile& file;
        ~DiscardAtExit() { DiscardHeldWrites(file); }
    } discardAtExit{file};
    for (const DataFile::HeldSpan& span : file.heldSpans) {
        SendSpan(file, span.start, SpanBytes(file, span));
        recordsSent += span.records;
    }
}

void FlushDataFile(DataFile& file) {
    long sent = 0;
    FlushDataFile(file, sent);
}

size_t HeldBytes(const DataFile& file) {
    return file.held.size();
}

void ReserveHeldBytes(DataFile& file, size_t bytes) {
    file.held.reserve(bytes + static_cast<size_t>(std::max<off_t>(kReadBlock, file.recordLength)));
}

// The room of the held bytes stays for the next records held.
void DiscardHeldWrites(DataFile& file) {
    file.heldSpans.clear();
    file.held.clear();
    file.lastSpanGrows = false;
}

void SyncDataFile(DataFile& file) {
    FlushDataFile(file);
    if (file.readOnly) return;  // nothing was written through it
    if (FsyncUninterrupted(*file.ops, file.fd.get()) != 0)
        RaiseSystemError(errno, SystemOperation::kTransfer, "writing " + file.name);
}

void CloseDataFile(DataFile& file) {
    if (!file.fd.open()) return;
    struct CloseAtExit {
        DataFile& file;
        ~CloseAtExit() {
            file.fd.Close();
            Release(file);
        }
    } closeAtExit{file};
    SyncDataFile(file);
}

}  // namespace dbfile
