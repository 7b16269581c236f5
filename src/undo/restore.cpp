#include "console/console.h"
#include "dbfile/file_error.h"
#include "dbfile/old_record.h"
#include "undo/restora.h"

namespace undo {
namespace {

// Syncs what was written when the restore is cut short, without hiding why it was.
struct SyncOnUnwind {
    dbfile::DataFile& file;
    bool finished = false;
    ~SyncOnUnwind() {
        if (finished) return;
        try {
            dbfile::SyncDataFile(file);
        } catch (...) {
        }
    }
};

}  // namespace

void RestoreRecords(const std::string& databaseName, const std::string& oldRecordFileName,
                    const dbfile::FieldTable& fields, dbfile::FileOps& ops) {
    dbfile::DataFile data = dbfile::OpenDataFile(databaseName, fields, ops);
    dbfile::CountRecords(data);  // only for its refusal of more than 32,767 records
    const dbfile::View image = dbfile::RecordImageView(data, fields);
    // No second word, or an empty one, names no old-record file at all.
    if (oldRecordFileName.empty()) {
        throw dbfile::FileError(dbfile::error::kFileNotFound,
                                "opening the old-record file for reading (no name given)");
    }
    dbfile::ItemFile log = dbfile::OpenItemFileForReading(oldRecordFileName, ops);
    SyncOnUnwind sync{data};
    while (!dbfile::AtEndOfData(log)) {
        console::Poll();
        const dbfile::OldRecordLine line = dbfile::ReadOldRecord(log);
        dbfile::ReadRecord(data, line.recordNumber);
        dbfile::StoreView(data, image, line.image);
        dbfile::WriteRecord(data, line.recordNumber);
    }
    dbfile::CloseItemFile(log);
    dbfile::CloseDataFile(data);
    sync.finished = true;
}

}  // namespace undo
