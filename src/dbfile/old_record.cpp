#include "dbfile/old_record.h"

#include <cstring>
#include <string>

#include "dbfile/dos_name.h"
#include "dbfile/file_access.h"
#include "dbfile/file_error.h"
#include "dbfile/folder_sync.h"

namespace dbfile {

namespace {

// What the system may lose of a file's newest bytes at a power cut is whole pages of this
// size; a line that does not cross their boundaries is lost whole or kept whole.
constexpr off_t kPageSize = 4096;

// The bytes of the line "number,"image"" and its CR LF.
size_t LineLength(int16_t recordNumber, std::string_view image) {
    return std::to_string(recordNumber).size() + image.size() + 5;
}

}  // namespace

ItemFile CreateOldRecordFile(const std::string& name, FileOps& ops, mode_t permissions) {
    ItemFile file = OpenItemFileForWriting(name, ops, permissions);
    SyncFolderOf(ops, ResolveDosName(name, NameUse::kCreate), name);
    return file;
}

void RefuseOldRecordFileThatMustBeKept(const std::string& name, FileOps& ops) {
    RefuseToReplace(ops, ResolveDosName(name, NameUse::kCreate), name);
}

// A page lost at a power cut, before one that was kept, reads as zeros, which the reader
// passes over: were a line to begin in the lost page and end in the kept one, its end would
// read as a whole line with another record's number ("3946" cut to "46"). So a line that
// would cross a page boundary begins at it instead, after NULs; a line longer than a page
// (none is: an image has at most 254 bytes) begins at a boundary.
void AppendOldRecord(ItemFile& file, int16_t recordNumber, std::string_view image) {
    const off_t length = static_cast<off_t>(LineLength(recordNumber, image));
    const off_t inPage = WrittenSize(file) % kPageSize;
    if (inPage != 0 && (inPage + length > kPageSize)) {
        WritePadding(file, static_cast<size_t>(kPageSize - inPage));
    }
    WriteNumberAndTextLine(file, recordNumber, image);
}

OldRecordLine ReadOldRecord(ItemFile& file, size_t wholeLength) {
    OldRecordLine line;
    line.recordNumber = ReadIntegerItem(file);
    const auto place = [&] {
        return "reading the image of record " + std::to_string(line.recordNumber) + " from " +
               file.name;
    };
    TextItem image;
    try {
        image = ReadTextItemDetailed(file);
    } catch (const FileError& failure) {
        // A system's failure to read the file keeps its own place and reason.
        if (failure.code() != error::kInputPastEnd) throw;
        throw FileError(failure.code(), place());
    }
    // An image cut short by the end of the data was not written whole; restoring it would
    // put a damaged record into the database. One that holds all its bytes lacks only the
    // quote.
    if (image.quoted && !image.closed && image.text.size() != wholeLength) {
        throw FileError(error::kInputPastEnd, place());
    }
    line.image = std::move(image.text);
    return line;
}

bool AtEndOfOldRecords(ItemFile& file) {
    PassOverNuls(file);
    return AtEndOfData(file);
}

// Three library scans, each many bytes at a time, cost less than a check of every byte.
bool ImageCanBeLogged(std::string_view image) {
    if (image.size() > 254) return false;
    for (const char unfit : {'"', '\0', kEndMarker}) {
        if (std::memchr(image.data(), unfit, image.size()) != nullptr) return false;
    }
    return true;
}

}  // namespace dbfile
