#include <optional>

#include "console/console.h"
#include "dbfile/file_error.h"
#include "dbfile/old_record.h"
#include "undo/redo_log.h"
#include "undo/restora.h"
#include "undo/restore_line.h"

namespace undo {

RestoreSummary RestoreRecords(const std::string& databaseName, const std::string& oldRecordFileName,
                              const dbfile::FieldTable& fields, dbfile::FileOps& ops,
                              ImageLengths lengths, const std::string& redoLogName) {
    dbfile::DataFile data = dbfile::OpenDataFile(databaseName, fields, ops);
    dbfile::CountRecords(data);  // only for its refusal of more than 32,767 records
    const dbfile::View image = dbfile::RecordImageView(data, fields);
    LogToRestore log = OpenLogToRestore(oldRecordFileName, data, lengths, ops);
    std::optional<RedoLog> redo;
    if (!redoLogName.empty()) redo.emplace(redoLogName, data, fields, ops);
    // A restore cut short (a quit or a failure) leaves the closing to the data file's
    // destructor, which flushes and syncs what was written without hiding why it ended; a
    // redo log's writer ends it first, so that no record goes out before its line.
    long linesLeft = 0;  // lines of records the redo log could not give back
    try {
        while (!dbfile::AtEndOfOldRecords(log.file)) {
            try {
                console::Poll();
            } catch (QuitRequested& quit) {
                quit.restoring = true;
                quit.recordsWritten = log.linesRead - linesLeft;
                throw;
            }
            const dbfile::OldRecordLine line = ReadLineToRestore(log, ops);
            if (redo) redo->BeforeReading(line.recordNumber);
            dbfile::ReadRecord(data, line.recordNumber);
            if (redo && !redo->LogCurrentImage(line.recordNumber)) {
                ++linesLeft;
                continue;
            }
            dbfile::StoreView(data, image, line.image);  // left-aligned, padded or cut
            if (redo) {
                redo->Hold(line.recordNumber);
            } else {
                dbfile::WriteRecord(data, line.recordNumber);
            }
        }
    } catch (const QuitRequested&) {
        if (redo) redo->Finish();
        throw;
    } catch (...) {
        if (redo) redo->FinishAfterFailure();
        throw;
    }
    dbfile::CloseItemFile(log.file);
    if (redo) redo->Finish();
    dbfile::CloseDataFile(data);
    RestoreSummary summary{log.linesRead, log.otherLengths};
    if (redo) summary.left = {redo->recordsLeft(), redo->firstLeft()};
    return summary;
}

}  // namespace undo
