#include "console/console.h"
#include "dbfile/file_error.h"
#include "dbfile/old_record.h"
#include "undo/restora.h"
#include "undo/restore_line.h"

namespace undo {

RestoreSummary RestoreRecords(const std::string& databaseName, const std::string& oldRecordFileName,
                              const dbfile::FieldTable& fields, dbfile::FileOps& ops,
                              ImageLengths lengths) {
    dbfile::DataFile data = dbfile::OpenDataFile(databaseName, fields, ops);
    dbfile::CountRecords(data);  // only for its refusal of more than 32,767 records
    const dbfile::View image = dbfile::RecordImageView(data, fields);
    LogToRestore log = OpenLogToRestore(oldRecordFileName, data, lengths, ops);
    // A restore cut short (a quit or a failure) leaves the closing to the data file's
    // destructor, which flushes and syncs what was written without hiding why it ended.
    while (!dbfile::AtEndOfOldRecords(log.file)) {
        try {
            console::Poll();
        } catch (QuitRequested& quit) {
            quit.restoring = true;
            quit.recordsWritten = log.linesRead;
            throw;
        }
        const dbfile::OldRecordLine line = ReadLineToRestore(log, ops);
        dbfile::ReadRecord(data, line.recordNumber);
        dbfile::StoreView(data, image, line.image);  // left-aligned, padded with blanks or cut
        dbfile::WriteRecord(data, line.recordNumber);
    }
    dbfile::CloseItemFile(log.file);
    dbfile::CloseDataFile(data);
    return {log.linesRead, log.otherLengths};
}

}  // namespace undo
