#include "dbfile/old_record.h"

#include <string>

#include "dbfile/file_error.h"

namespace dbfile {

ItemFile CreateOldRecordFile(const std::string& name, FileOps& ops) {
    return OpenItemFileForWriting(name, ops);
}

void AppendOldRecord(ItemFile& file, int16_t recordNumber, std::string_view image) {
    WriteNumberAndTextLine(file, recordNumber, image);
}

OldRecordLine ReadOldRecord(ItemFile& file) {
    OldRecordLine line;
    line.recordNumber = ReadIntegerItem(file);
    const auto place = [&] {
        return "reading the image of record " + std::to_string(line.recordNumber) + " from " + file.name;
    };
    TextItem image;
    try {
        image = ReadTextItemDetailed(file);
    } catch (const FileError& failure) {
        throw FileError(failure.code(), place());
    }
    // An image cut short by the end of the data was not written whole; restoring it would
    // put a damaged record into the database.
    if (image.quoted && !image.closed) throw FileError(error::kInputPastEnd, place());
    line.image = std::move(image.text);
    return line;
}

bool ImageCanBeLogged(std::string_view image) {
    return image.size() <= 254 && image.find_first_of(std::string_view("\"\0\x1a", 3)) == std::string_view::npos;
}

}  // namespace dbfile
