#include "dbfile/old_record.h"

#include <cstring>
#include <string>

#include "dbfile/dos_name.h"
#include "dbfile/file_access.h"
#include "dbfile/file_error.h"

namespace dbfile {

ItemFile CreateOldRecordFile(const std::string& name, FileOps& ops, mode_t permissions) {
    return OpenItemFileForWriting(name, ops, permissions);
}

void RefuseOldRecordFileThatMustBeKept(const std::string& name, FileOps& ops) {
    RefuseToReplace(ops, ResolveDosName(name, NameUse::kCreate), name);
}

void AppendOldRecord(ItemFile& file, int16_t recordNumber, std::string_view image) {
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

// Three library scans, each many bytes at a time, cost less than a check of every byte.
bool ImageCanBeLogged(std::string_view image) {
    if (image.size() > 254) return false;
    for (const char unfit : {'"', '\0', kEndMarker}) {
        if (std::memchr(image.data(), unfit, image.size()) != nullptr) return false;
    }
    return true;
}

}  // namespace dbfile
