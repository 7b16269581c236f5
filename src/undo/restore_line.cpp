#include "undo/restore_line.h"

#include <string>

#include "dbfile/file_error.h"

namespace undo {
namespace {

std::string LinePlace(long lineNumber, const std::string& oldRecordFileName) {
    return "restoring line " + std::to_string(lineNumber) + " of " + oldRecordFileName;
}

// A line from another database or from a hand edit would put a damaged record in place.
void RefuseForeignLine(const dbfile::OldRecordLine& line, long lineNumber,
                       const std::string& oldRecordFileName, const dbfile::DataFile& data,
                       ImageLengths lengths) {
    if (!line.wholeNumber) {
        throw dbfile::FileError(
            dbfile::error::kIllegalFunctionCall,
            LinePlace(lineNumber, oldRecordFileName) + ": the record number is not a whole number");
    }
    const size_t imageLength = static_cast<size_t>(data.recordLength - 1);
    if (lengths == ImageLengths::kCutOrPad || line.image.size() == imageLength) return;
    throw dbfile::FileError(
        dbfile::error::kIllegalFunctionCall,
        LinePlace(lineNumber, oldRecordFileName) + ": the image of record " +
            std::to_string(line.recordNumber) + " is " + std::to_string(line.image.size()) +
            " bytes long, but the records of " + data.name + " are " +
            std::to_string(data.recordLength) + " bytes long and take images of " +
            std::to_string(imageLength) + " (restora --force writes it cut or padded)");
}

}  // namespace

dbfile::ItemFile OpenLogToRestore(const std::string& oldRecordFileName, dbfile::FileOps& ops) {
    // No second word, or an empty one, names no old-record file at all.
    if (oldRecordFileName.empty()) {
        throw dbfile::FileError(dbfile::error::kFileNotFound,
                                "opening the old-record file for reading (no name given)");
    }
    return dbfile::OpenItemFileForReading(oldRecordFileName, ops);
}

dbfile::OldRecordLine ReadLineToRestore(dbfile::ItemFile& log, long linesBefore,
                                        const dbfile::DataFile& data, ImageLengths lengths) {
    dbfile::OldRecordLine line;
    try {
        line = dbfile::ReadOldRecord(log);
    } catch (const dbfile::FileError& failure) {
        // The data ends inside this line: it was cut short while it was written (a crash or
        // a full disk), after every line before it had been written whole.
        if (failure.code() != dbfile::error::kInputPastEnd) throw;
        throw dbfile::FileError(
            failure.code(), failure.place() +
                                ": the last old record was cut short and not written back; the " +
                                std::to_string(linesBefore) + " before it were");
    }
    RefuseForeignLine(line, linesBefore + 1, log.name, data, lengths);
    return line;
}

}  // namespace undo
