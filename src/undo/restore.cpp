#include "console/console.h"
#include "dbfile/file_error.h"
#include "dbfile/old_record.h"
#include "undo/restora.h"
#include "undo/restore_line.h"

namespace undo {

void RestoreRecords(const std::string& databaseName, const std::string& oldRecordFileName,
                    const dbfile::FieldTable& fields, dbfile::FileOps& ops, ImageLengths lengths) {
    dbfile::DataFile data = dbfile::OpenDataFile(databaseName, fields, ops);
    dbfile::CountRecords(data);  // only for its refusal of more than 32,767 records
    const dbfile::View image = dbfile::RecordImageView(data, fields);
    dbfile::ItemFile log = OpenLogToRestore(oldRecordFileName, ops);
    // A restore cut short (a quit or a failure) leaves the closing to the data file's
    // destructor, which flushes and syncs what was written without hiding why it ended.
    long linesRestored = 0;
    while (!dbfile::AtEndOfData(log)) {
        try {
            console::Poll();
        } catch (QuitRequested& quit) {
            quit.restoring = true;
            quit.recordsWritten = linesRestored;
            throw;
        }
        const dbfile::OldRecordLine line = ReadLineToRestore(log, linesRestored, data, lengths);
        dbfile::ReadRecord(data, line.recordNumber);
        dbfile::StoreView(data, image, line.image);
        dbfile::WriteRecord(data, line.recordNumber);
        ++linesRestored;
    }
    dbfile::CloseItemFile(log);
    dbfile::CloseDataFile(data);
}

}  // namespace undo
