#include "undo/restore_line.h"

#include <optional>
#include <string>
#include <string_view>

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

// Whether the rest of the data is nothing but blanks, tabs, NULs and line ends, at least one
// of them a line end (what an editor leaves after the last line, which the reader takes for
// the start of one more): then whether those line ends are LFs alone. None otherwise. The
// first test stops at the next line's first digit.
std::optional<bool> LineEndsAlone(std::string_view rest) {
    if (rest.find_first_not_of(std::string_view("\r\n \t\0", 5)) != std::string_view::npos)
        return std::nullopt;
    if (rest.find_first_of("\r\n") == std::string_view::npos) return std::nullopt;
    return rest.find('\r') == std::string_view::npos;
}

// A file whose lines end in LF alone is read whole (an LF counts as a blank before a record
// number), but its last LF begins an old record of no number and no image.
std::string AfterTheLastLinePlace(const LogToRestore& log, bool lineFeedsAlone) {
    const std::string count = std::to_string(log.linesRead);
    std::string place = "reading " + log.name + " after its last old record: ";
    place += lineFeedsAlone ? "its lines end in LF alone, not CR LF, and the LF after the last "
                              "line was read as the start of one more"
                            : "the file goes on with an empty line, read as the start of one more";
    if (log.linesRead == 0) return place + "; it holds no old record";
    const char* done = log.preview ? "; nothing was written" : " and written back";
    place += log.linesRead == 1 ? "; its one old record was read whole" + std::string(done)
                                : "; all " + count + " old records were read whole" + done;
    return place;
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
    // Looked at before the line is read, which passes over it: when the data ends right
    // after what is held, that was all that was left.
    const std::string_view held = dbfile::UnreadHeldData(log.file);
    const size_t heldEnd = dbfile::DataOffset(log.file) + held.size();
    const std::optional<bool> lineFeedsAlone = LineEndsAlone(held);
    try {
        line = dbfile::ReadOldRecord(log.file, log.imageLength);
    } catch (const dbfile::FileError& failure) {
        if (failure.code() != dbfile::error::kInputPastEnd) throw;
        if (lineFeedsAlone && dbfile::DataOffset(log.file) == heldEnd) {
            throw dbfile::FileError(failure.code(), AfterTheLastLinePlace(log, *lineFeedsAlone));
        }
        // The data ends inside this line: it was cut short while it was written (a crash or
        // a full disk), after every line before it had been written whole.
        throw dbfile::FileError(
            failure.code(), failure.place() +
                                ": the last old record was cut short and not written back; the " +
                                std::to_string(log.linesRead) +
                                (log.linesRead == 1 ? " before it was" : " before it were"));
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
