#include <optional>

#include "console/console.h"
#include "console/quit.h"
#include "dbfile/change_writer.h"
#include "dbfile/file_error.h"
#include "dbfile/old_record.h"
#include "undo/redo_log.h"
#include "undo/restora.h"
#include "undo/restore_line.h"

namespace undo {
namespace {

// Lines read whose records never reached the data file (a failure at a barrier, or of the
// data file's write): said with the failure, which may leave the database as it was.
std::string UnwrittenNote(const dbfile::ChangeWriter& writer) {
    const long read = writer.recordsHeld();
    const long written = writer.recordsWritten();
    if (read == written) return {};
    return "; " + std::to_string(read) + (read == 1 ? " old record" : " old records") + " read, " +
           (written == 0 ? std::string("none") : std::to_string(written)) + " written back";
}

// Ends the writer of a restore that ran to its end or was quit; a failure of the end is
// raised with what it left unwritten.
void FinishWriting(dbfile::ChangeWriter& writer) {
    try {
        writer.Finish();
    } catch (...) {
        dbfile::RaiseWithWhatFollowed(std::current_exception(), nullptr, UnwrittenNote(writer));
    }
}

}  // namespace

RestoreSummary RestoreRecords(const std::string& databaseName, const std::string& oldRecordFileName,
                              const dbfile::FieldTable& fields, dbfile::FileOps& ops,
                              ImageLengths lengths, const std::string& redoLogName) {
    dbfile::DataFile data = dbfile::OpenDataFile(databaseName, fields, ops);
    dbfile::CountRecords(data);  // only for its refusal of more than 32,767 records
    const dbfile::View image = dbfile::RecordImageView(data, fields);
    LogToRestore log = OpenLogToRestore(oldRecordFileName, data, lengths, ops);
    std::optional<dbfile::ItemFile> redoFile;
    std::optional<RedoLog> redo;
    if (!redoLogName.empty()) {
        redoFile = CreateRedoLog(redoLogName, data, ops);
        redo.emplace(data, fields);
    }
    // Every record goes to the data file through the writer, which ends the files however the
    // restore ends: with a redo log, no record goes out before its line.
    dbfile::ChangeWriter writer(data, redoFile, false);
    RestoreSummary summary;
    try {
        while (!dbfile::AtEndOfOldRecords(log.file)) {
            console::Poll();
            const dbfile::OldRecordLine line = ReadLineToRestore(log, ops);
            writer.BeforeReading(line.recordNumber);
            dbfile::ReadRecord(data, line.recordNumber);
            if (redo && !redo->LogCurrentImage(line.recordNumber, writer)) continue;
            dbfile::StoreView(data, image, line.image);  // left-aligned, padded or cut
            writer.Hold(line.recordNumber);
        }
    } catch (const console::Quit&) {
        FinishWriting(writer);
        summary.interrupted = true;
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        const std::exception_ptr later = writer.FinishAfterFailure();
        dbfile::RaiseWithWhatFollowed(failure, later, UnwrittenNote(writer));
    }
    if (!summary.interrupted) {
        dbfile::CloseItemFile(log.file);
        FinishWriting(writer);
    }
    summary.lines = log.linesRead;
    summary.written = writer.recordsWritten();
    summary.otherLengths = log.otherLengths;
    if (redo) summary.left = {redo->recordsLeft(), redo->firstLeft()};
    return summary;
}

}  // namespace undo
