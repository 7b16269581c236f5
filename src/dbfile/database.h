#pragma once
// The database: NAME.HDR lists the fields, NAME.DTA holds records of TL + 1 bytes.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dbfile/descriptor.h"
#include "dbfile/file_ops.h"

namespace dbfile {

inline constexpr int kMaxFields = 48;
inline constexpr char kDeletedMark = '\\';
inline constexpr off_t kRecordStartLimit = 8388608;  // a record must begin before this byte

struct FieldDef {
    std::string name;    // upper-cased a..z, every other byte as read
    int16_t length = 0;  // bytes the field takes in each record
};

struct FieldTable {
    std::vector<FieldDef> fields;  // fields[0] is field 1
    int16_t fieldCount = 0;
    int16_t totalLength = 0;  // TL
};

// Reads NAME.HDR. More than 48 fields is refused with error kOverflow.
FieldTable ReadHeader(const std::string& databaseName, FileOps& ops = SystemFileOps());

// A fixed run of bytes of the record buffer.
struct View {
    int offset = 0;
    int length = 0;
};

// The open data file with its one record buffer. Move-only; closing it (the destructor)
// only closes the descriptor: records are written through a ChangeWriter, which sends, syncs
// and reports (see data_file.h for the writing side it uses).
// Reads are served from a large read-ahead block. Records written are held until they are
// sent: records that lie next to each other, or a few KB apart within the read-ahead block,
// are sent in one positioned write that carries the unchanged bytes between them.
struct DataFile {
    std::string record;  // the record buffer, recordLength bytes

    // Implementation state; use the free functions below and in data_file.h.
    FileOps* ops = nullptr;
    Descriptor fd;
    std::string name;  // "PHONES.DTA" as the user gave it
    int recordLength = 0;
    off_t fileSize = 0;
    off_t sizeOnDisk = 0;       // as opened, grown by the writes sent since
    mode_t permissions = 0666;  // of the open file, for the files created beside it
    std::string readBlock;      // bytes of the file from readBlockStart
    off_t readBlockStart = 0;
    // The records held, in the order they were written: runs of adjacent (or nearly
    // adjacent) records, each sent in one positioned write. The last one still grows. Their
    // bytes lie one after the other in `held`, whose room is kept from one barrier to the
    // next, so that the memory is set up once for a run.
    struct HeldSpan {
        off_t start = 0;    // in the file
        size_t offset = 0;  // in held
        size_t size = 0;
        long records = 0;  // the records written into it
    };
    std::vector<HeldSpan> heldSpans;
    std::string held;
    bool lastSpanGrows = false;  // records may still join the last span
    bool readOnly = false;       // opened for a run that writes nothing: never synced
};

// Opens the data file, or creates it new when it does not exist, and locks it for as long as
// it is open (kDiskNotReady when another program holds the lock). Anything but a regular file is
// refused with kDeviceIoError.
DataFile OpenDataFile(const std::string& databaseName, const FieldTable& fields,
                      FileOps& ops = SystemFileOps());
// The same for a file that exists only: a missing one is left missing (the file returned is
// not open, fd -1), so that a run can take the lock before it writes other files and create
// the data file only after them.
DataFile OpenExistingDataFile(const std::string& databaseName, const FieldTable& fields,
                              FileOps& ops = SystemFileOps());
// The same for a run that writes nothing (a preview): the file is opened for reading only,
// with a shared lock, so that a database on a read-only medium or that the user may only read
// can be previewed, while a run that writes, holding the exclusive lock, still keeps it out
// (kDiskNotReady). A missing file is left missing (fd -1); a link to nowhere under the name is
// refused as a run that writes refuses it, which cannot create the file through it (kTooManyFiles).
DataFile OpenDataFileToPreview(const std::string& databaseName, const FieldTable& fields,
                               FileOps& ops = SystemFileOps());
// The permission bits (& 0666) of the data file as it stands, looked up by name without opening
// it, for a file created before it is opened; 0666 when there is none.
mode_t DataFilePermissions(const std::string& databaseName);
// Whether anything stands under the name NAME.DTA (a link to nowhere too), so that a run
// that writes nothing need not create it.
bool DataFileExists(const std::string& databaseName);
// NAME.DTA as a run that writes nothing sees it when it does not exist: a file of no records,
// whose every record reads as zeros.
DataFile AbsentDataFile(const std::string& databaseName, const FieldTable& fields,
                        FileOps& ops = SystemFileOps());
int16_t CountRecords(const DataFile& file);
void ReadRecord(DataFile& file, int recordNumber);
// Whether ReadRecord(recordNumber) is served by the read-ahead block, without a read.
bool ReadAheadHolds(const DataFile& file, int recordNumber);

// Binding raises kIllegalFunctionCall for a negative length, kFieldOverflow for a view past the
// record's end.
View BindView(const DataFile& file, int offset, int length);
View FirstByteView(const DataFile& file);
View RecordImageView(const DataFile& file, const FieldTable& fields);
std::vector<View> FieldViews(const DataFile& file, const FieldTable& fields);  // [0] = field 1

// Inline: the search reads several fields of every record through it.
inline std::string_view ReadView(const DataFile& file, View view) {
    return std::string_view(file.record)
        .substr(static_cast<size_t>(view.offset), static_cast<size_t>(view.length));
}
// Left-aligned: a shorter text padded with blanks, a longer one cut.
void StoreView(DataFile& file, View view, std::string_view text);

}  // namespace dbfile
