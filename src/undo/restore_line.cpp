#include "undo/restore_line.h"

#include <optional>
#include <string>

#include "dbfile/file_error.h"

namespace undo {
namespace {

// The one length every image of the file has, or none when they differ. A line that cannot
// be read ends the look; the restore meets it again in its turn.
std::optional<size_t> OneImageLength(const LogToRestore& log, size_t firstLength,
                                     dbfile::FileOps& ops) {
    dbfile::ItemFile file = OpenLogToRestore(log.name, ops);
    try {
        while (!dbfile::AtEndOfOldRecords(file)) {
            if (dbfile::ReadOldRecord(file, log.imageLength).image.size() != firstLength) {
                return std::nullopt;
            }
        }
    } catch (const dbfile::FileError&) {
    }
    return firstLength;
}

// Images of one and the same other length come from another database's log: padded or cut,
// each would put a damaged record in place. An editor's stripped blanks vary from line to
// line.
void RefuseAnotherDatabasesLog(const LogToRestore& log, size_t firstLength, dbfile::FileOps& ops) {
    if (OneImageLength(log, firstLength, ops) != firstLength) return;
    throw dbfile::FileError(
        dbfile::error::kIllegalFunctionCall,
        "restoring line 1 of " + log.name + ": every image in it is " +
            std::to_string(firstLength) + " bytes long, but the records of " + log.dataName +
            " are " + std::to_string(log.imageLength + 1) + " bytes long and take images of " +
            std::to_string(log.imageLength) +
            ": it is the log of another database (restora --force writes them cut or padded)");
}

void NoteLength(LogToRestore& log, size_t length) {
    if (length == log.imageLength) return;
    OtherLengths& other = log.otherLengths;
    if (other.lines++ == 0) {
        other.firstLine = log.linesRead;
        other.firstLength = length;
    }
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

LogToRestore OpenLogToRestore(const std::string& oldRecordFileName, const dbfile::DataFile& data,
                              ImageLengths lengths, dbfile::FileOps& ops) {
    LogToRestore log;
    log.file = OpenLogToRestore(oldRecordFileName, ops);
    log.name = oldRecordFileName;
    log.dataName = data.name;
    log.imageLength = static_cast<size_t>(data.recordLength - 1);
    log.lengths = lengths;
    log.otherLengths.imageLength = log.imageLength;
    return log;
}

dbfile::OldRecordLine ReadLineToRestore(LogToRestore& log, dbfile::FileOps& ops) {
    dbfile::OldRecordLine line;
    try {
        line = dbfile::ReadOldRecord(log.file, log.imageLength);
    } catch (const dbfile::FileError& failure) {
        // The data ends inside this line: it was cut short while it was written (a crash or
        // a full disk), after every line before it had been written whole.
        if (failure.code() != dbfile::error::kInputPastEnd) throw;
        throw dbfile::FileError(
            failure.code(), failure.place() +
                                ": the last old record was cut short and not written back; the " +
                                std::to_string(log.linesRead) + " before it were");
    }
    ++log.linesRead;
    const size_t length = line.image.size();
    if (log.linesRead == 1 && length != log.imageLength &&
        log.lengths == ImageLengths::kRefuseAnotherDatabasesLog) {
        RefuseAnotherDatabasesLog(log, length, ops);
    }
    NoteLength(log, length);
    return line;
}

}  // namespace undo
