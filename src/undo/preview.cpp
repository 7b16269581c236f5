#include <map>
#include <nlohmann/json.hpp>
#include <ostream>
#include <vector>

#include "console/change_line.h"
#include "console/console.h"
#include "dbfile/file_error.h"
#include "dbfile/old_record.h"
#include "undo/restora.h"
#include "undo/restore_line.h"

namespace undo {
namespace {

// The record as the restore would leave it: the image stored over the fields as StoreView
// stores it, left-aligned and padded with blanks or cut, the record's last byte kept.
std::string Restored(std::string record, std::string_view image, size_t totalLength) {
    const size_t kept = std::min(image.size(), totalLength);
    record.replace(0, kept, image.substr(0, kept));
    record.replace(kept, totalLength - kept, totalLength - kept, ' ');
    return record;
}

// "record 2, NAME: "Bob" -> "Cy", CITY: ..." for the fields that differ, or with json a
// change object a line for each, as swapwright's preview and --json write them (without the
// entry a restore has not); empty when none differs.
std::string ChangeLine(int recordNumber, std::string_view now, std::string_view then,
                       const dbfile::FieldTable& fields, bool json) {
    std::vector<console::FieldChange> changes;
    size_t offset = 0;
    for (const dbfile::FieldDef& field : fields.fields) {
        const size_t length = static_cast<size_t>(std::max<int>(field.length, 0));
        console::FieldChange change;
        change.field = field.name;
        change.before = now.substr(offset, length);
        change.after = then.substr(offset, length);
        offset += length;
        if (change.before != change.after) changes.push_back(change);
    }
    std::string line;
    if (changes.empty()) return line;
    if (!json) return console::ChangeText(recordNumber, changes) + "\n";
    for (const console::FieldChange& change : changes)
        console::AppendChangeJson(line, recordNumber, change);
    return line;
}

}  // namespace

RestoreSummary PreviewRestore(const std::string& databaseName, const std::string& oldRecordFileName,
                              const dbfile::FieldTable& fields, std::ostream& out,
                              dbfile::FileOps& ops, PreviewOptions options) {
    // Read only, under a shared lock: data one may not write can be previewed.
    dbfile::DataFile data = dbfile::OpenDataFileToPreview(databaseName, fields, ops);
    if (!data.fd.open()) data = dbfile::AbsentDataFile(databaseName, fields, ops);
    dbfile::CountRecords(data);  // only for its refusal of more than 32,767 records
    const dbfile::View image = dbfile::RecordImageView(data, fields);
    LogToRestore log = OpenLogToRestore(oldRecordFileName, data, options.lengths, ops);
    log.preview = true;
    // Records the file lists more than once are seen as the lines before left them.
    std::map<int, std::string> restored;
    int alreadyRestored = 0;
    while (!dbfile::AtEndOfOldRecords(log.file)) {
        console::Poll();
        const dbfile::OldRecordLine line = ReadLineToRestore(log, ops);
        dbfile::ReadRecord(data, line.recordNumber);
        const auto earlier = restored.find(line.recordNumber);
        const std::string now = earlier != restored.end() ? earlier->second : data.record;
        std::string then = Restored(now, line.image, static_cast<size_t>(image.length));
        const std::string change = ChangeLine(line.recordNumber, now, then, fields, options.json);
        if (change.empty()) {
            ++alreadyRestored;
        } else {
            out << change;
        }
        restored.insert_or_assign(line.recordNumber, std::move(then));
    }
    dbfile::CloseItemFile(log.file);
    if (!options.quiet && options.json) {
        const nlohmann::ordered_json summary = {{"type", "summary"},
                                                {"recordsToRestore", log.linesRead},
                                                {"alreadyRestored", alreadyRestored},
                                                {"dryRun", true}};
        out << summary.dump() << '\n';
    } else if (!options.quiet) {
        out << "would restore " << log.linesRead
            << (log.linesRead == 1 ? " record, " : " records, ") << alreadyRestored
            << " already as in the log\n";
    }
    out.flush();
    RestoreSummary summary;
    summary.lines = log.linesRead;
    summary.otherLengths = log.otherLengths;
    return summary;
}

}  // namespace undo
