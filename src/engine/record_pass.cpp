#include "engine/record_pass.h"

#include <algorithm>

#include "console/console.h"
#include "dbfile/file_error.h"
#include "dbfile/old_record.h"
#include "engine/find_text.h"

namespace engine {
namespace {

// A pass stopped by the limit half-way would leave records changed and the rest not, so the
// whole run is refused before anything is written.
void RefuseRecordsPastTheLimit(const dbfile::DataFile& file, int16_t recordCount) {
    if (recordCount == 0) return;
    const off_t lastStart = static_cast<off_t>(recordCount - 1) * file.recordLength;
    if (lastStart < dbfile::kRecordStartLimit) return;
    throw dbfile::FileError(dbfile::error::kIllegalFunctionCall,
                            "opening " + file.name + ": its last record, " +
                                std::to_string(recordCount) + ", begins at byte " +
                                std::to_string(lastStart) + ", not before byte " +
                                std::to_string(dbfile::kRecordStartLimit));
}

bool EndsInsideLastRecord(const dbfile::DataFile& file, int16_t recordCount) {
    return static_cast<off_t>(recordCount) * file.recordLength > file.fileSize;
}

void SizeWorkBuffers(RecordPass& pass) {
    size_t longestField = 0;
    for (const dbfile::FieldDef& field : pass.fields->fields) {
        longestField = std::max(longestField, static_cast<size_t>(std::max<int>(field.length, 0)));
    }
    size_t longestReplace = 0;
    for (const SearchEntry& entry : pass.list->entries) {
        longestReplace = std::max(longestReplace, entry.replaceText.size());
    }
    // A result is made no longer than its field, but for the end of the last replace text.
    pass.newFieldText.reserve(longestField + longestReplace + 1);
    pass.fieldBefore.reserve(longestField);
}

// Changed records held back until the read-ahead block that holds them is done with, so
// that the block's old-record lines reach the system in one write before any of its records
// does, and its records go out in as few writes as the data file can join them into.
class HeldRecords {
  public:
    explicit HeldRecords(const RecordPass& pass) {
        recordLength_ = pass.dataFile.record.size();
        if (pass.dryRun || recordLength_ == 0) return;
        // A block read ahead holds its whole records and perhaps one cut by the file's end.
        capacity_ = kHeldBytes / recordLength_ + 1;
        images_.reserve(capacity_ * recordLength_);
        numbers_.reserve(capacity_);
    }

    bool Full() const { return numbers_.size() >= capacity_; }

    void Hold(const std::string& record, int16_t recordNumber) {
        images_.append(record);
        numbers_.push_back(recordNumber);
    }

    // Lines that never reached the system must not be followed by their records.
    void Drop() {
        images_.clear();
        numbers_.clear();
    }

    // The block's lines, then its records; whatever fails, none is held afterwards, so
    // nothing is written twice or retried.
    void Write(RecordPass& pass) {
        if (numbers_.empty()) return;
        struct DropAtExit {
            HeldRecords& held;
            ~DropAtExit() { held.Drop(); }
        } dropAtExit{*this};
        if (pass.oldRecordFile) dbfile::FlushItemFile(*pass.oldRecordFile);
        for (size_t i = 0; i < numbers_.size(); ++i) {
            std::copy_n(images_.data() + i * recordLength_, recordLength_,
                        pass.dataFile.record.data());
            dbfile::WriteRecord(pass.dataFile, numbers_[i]);
        }
    }

  private:
    static constexpr size_t kHeldBytes = 256 * 1024;  // the data file's read-ahead block
    size_t recordLength_ = 0;
    size_t capacity_ = 0;
    std::string images_;
    std::vector<int16_t> numbers_;
};

// Sends lines to the old-record file; when they are lost, so are the records they cover.
template <typename Send>
void SendLines(HeldRecords& held, Send send) {
    try {
        send();
    } catch (...) {
        held.Drop();
        throw;
    }
}

// Ties the end of a pass to the writing order: while the pass runs, the data file hands the
// old-record lines to the system before any of its own bytes; when the pass is cut short (a
// quit or a failure), the lines and then the records still pending are written and synced.
class PassEnd {
  public:
    PassEnd(RecordPass& pass, HeldRecords& held) : pass_(pass), held_(held) {
        if (pass_.oldRecordFile) {
            dbfile::ItemFile& log = *pass_.oldRecordFile;
            pass_.dataFile.beforeWrite = [&log, &held] {
                SendLines(held, [&log] { dbfile::FlushItemFile(log); });
            };
        }
    }
    PassEnd(const PassEnd&) = delete;
    PassEnd& operator=(const PassEnd&) = delete;

    void Finish() {
        held_.Write(pass_);
        if (pass_.oldRecordFile) dbfile::SyncItemFile(*pass_.oldRecordFile);
        if (pass_.dataFile.fd >= 0) {
            dbfile::SyncDataFile(pass_.dataFile);
            dbfile::CloseDataFile(pass_.dataFile);
        }
        finished_ = true;
    }

    ~PassEnd() {
        if (!finished_) SaveWhatIsSafe();
        pass_.dataFile.beforeWrite = nullptr;
    }

  private:
    void SaveWhatIsSafe() noexcept {
        try {
            if (pass_.oldRecordFile) dbfile::SyncItemFile(*pass_.oldRecordFile);
        } catch (...) {
            // Lines that did not reach the system must not be followed by their records.
            held_.Drop();
            pass_.dataFile.pendingWrite.clear();
        }
        try {
            held_.Write(pass_);
        } catch (...) {
            // The failure already on its way out is the one to report.
        }
        try {
            if (pass_.dataFile.fd >= 0) dbfile::SyncDataFile(pass_.dataFile);
        } catch (...) {
            // The failure already on its way out is the one to report.
        }
    }

    RecordPass& pass_;
    HeldRecords& held_;
    bool finished_ = false;
};

void HandleRecord(RecordPass& pass, HeldRecords& held, int16_t recordNumber) {
    // Written while the block still holds the unchanged bytes between them.
    if (!dbfile::ReadAheadHolds(pass.dataFile, recordNumber)) held.Write(pass);
    dbfile::ReadRecord(pass.dataFile, recordNumber);
    pass.currentRecord = recordNumber;
    if (pass.showProgress) ShowRecordRead(pass.progress, recordNumber);
    if (pass.observer) pass.observer->RecordRead(recordNumber);
    if (dbfile::ReadView(pass.dataFile, pass.firstByte)[0] == dbfile::kDeletedMark) return;

    const MatchResult match = pass.patterns ? FindFirstPatternMatch(pass) : FindFirstMatch(pass);
    if (match.entryIndex == 0) return;
    if (pass.logging) {
        const std::string_view image = dbfile::ReadView(pass.dataFile, pass.image);
        // The undo would misread such an image and corrupt the record, or could not make the
        // file short again after the incomplete last record was written back whole.
        const bool incomplete = pass.lastRecordIncomplete && recordNumber == pass.recordCount;
        if (incomplete || !dbfile::ImageCanBeLogged(image)) {
            ++pass.recordsNotUndoable;
            return;
        }
        if (pass.oldRecordFile) {
            SendLines(held,
                      [&] { dbfile::AppendOldRecord(*pass.oldRecordFile, recordNumber, image); });
        }
    }

    const SearchEntry& entry = pass.list->entries[match.entryIndex - 1];
    const dbfile::View field = pass.fieldViews[entry.fieldNumber - 1];
    if (pass.observer) pass.fieldBefore.assign(dbfile::ReadView(pass.dataFile, field));
    ApplyReplacement(pass, match);
    ++pass.recordsChanged;
    if (pass.showProgress) ShowChanged(pass.progress, pass.recordsChanged);
    if (pass.observer) {
        pass.observer->RecordChanged(recordNumber, entry, pass.fieldBefore,
                                     dbfile::ReadView(pass.dataFile, field));
    }
    if (pass.dryRun) return;
    held.Hold(pass.dataFile.record, recordNumber);
    if (held.Full()) held.Write(pass);
}

}  // namespace

void OpenPassDataFile(RecordPass& pass, const std::string& databaseName,
                      const dbfile::FieldTable& fields, dbfile::FileOps& ops) {
    pass.recordCount = 0;
    pass.lastRecordIncomplete = false;
    if (pass.dryRun && !dbfile::DataFileExists(databaseName)) return;
    pass.dataFile = dbfile::OpenDataFile(databaseName, fields, ops);
    pass.recordCount = dbfile::CountRecords(pass.dataFile);
    RefuseRecordsPastTheLimit(pass.dataFile, pass.recordCount);
    pass.lastRecordIncomplete = EndsInsideLastRecord(pass.dataFile, pass.recordCount);
    pass.firstByte = dbfile::FirstByteView(pass.dataFile);
    pass.fieldViews = dbfile::FieldViews(pass.dataFile, fields);
}

mode_t CreatedFilePermissions(const RecordPass& pass) {
    return pass.dataFile.fd >= 0 ? pass.dataFile.permissions : 0666;
}

void Prepare(RecordPass& pass, const std::string& databaseName, const dbfile::FieldTable& fields,
             const SearchList& list, const std::string& oldRecordFileName, dbfile::FileOps& ops) {
    pass.fields = &fields;
    pass.list = &list;
    pass.currentRecord = 0;
    pass.recordsChanged = 0;
    pass.recordsNotUndoable = 0;
    if (pass.dataFile.fd < 0) OpenPassDataFile(pass, databaseName, fields, ops);
    pass.logging = !oldRecordFileName.empty();
    if (pass.logging) {
        if (!pass.dryRun) {
            pass.oldRecordFile =
                dbfile::CreateOldRecordFile(oldRecordFileName, ops, CreatedFilePermissions(pass));
        }
        if (pass.dataFile.fd >= 0) pass.image = dbfile::RecordImageView(pass.dataFile, fields);
    }
    SizeWorkBuffers(pass);
    if (pass.showProgress) {
        Paint(pass.progress, pass.recordCount, databaseName, fields.fieldCount,
              static_cast<int16_t>(list.entries.size()));
    }
}

void Run(RecordPass& pass) {
    HeldRecords held(pass);
    PassEnd end(pass, held);
    for (int recordNumber = 1; recordNumber <= pass.recordCount; ++recordNumber) {
        console::Poll();
        HandleRecord(pass, held, static_cast<int16_t>(recordNumber));
    }
    end.Finish();
    if (pass.showProgress) console::Flush();
}

void CloseRemainingFiles(RecordPass& pass) {
    if (pass.dataFile.fd >= 0) dbfile::CloseDataFile(pass.dataFile);
    if (pass.oldRecordFile && pass.oldRecordFile->mode != dbfile::ItemFile::Mode::kClosed) {
        dbfile::CloseItemFile(*pass.oldRecordFile);
    }
}

namespace {

size_t FindSearchText(const SearchEntry& entry, std::string_view field) {
    return IsCaseFree(entry.caseFlag) ? FindCaseFree(field, entry.searchText)
                                      : FindExact(field, entry.searchText);
}

// Every occurrence from the first on, left to right, none overlapping the one before; an
// empty search text is found before every byte and after the last. Only the field's length
// of the result is made: the rest would be cut.
void ReplaceEveryOccurrence(const SearchEntry& entry, std::string_view field, size_t found,
                            std::string& text) {
    const size_t step = entry.searchText.size();
    const auto keep = [&](std::string_view bytes) {
        text.append(bytes.substr(0, field.size() - text.size()));
    };
    text.clear();
    size_t copied = 0;
    while (true) {
        keep(field.substr(copied, found - copied));
        keep(entry.replaceText);
        copied = found + step;
        if (step == 0) {
            if (copied == field.size()) break;
            keep(field.substr(copied++, 1));
        }
        if (text.size() == field.size()) return;
        const size_t next = FindSearchText(entry, field.substr(copied));
        if (next == std::string_view::npos) break;
        found = copied + next;
    }
    keep(field.substr(copied));
}

// The first entry, in list order, whose field of the current record holds its search text by
// find (entry index, entry, field) -> 0-based position or npos; a template so that the plain
// search of the record loop stays as direct as it was.
template <typename Find>
MatchResult FindFirstEntry(const RecordPass& pass, const Find& find) {
    const std::vector<SearchEntry>& entries = pass.list->entries;
    for (size_t index = 0; index < entries.size(); ++index) {
        const SearchEntry& entry = entries[index];
        if (entry.fieldNumber < 1 || entry.fieldNumber > static_cast<int>(pass.fieldViews.size())) {
            continue;  // a field the database does not have never matches
        }
        const std::string_view field =
            dbfile::ReadView(pass.dataFile, pass.fieldViews[entry.fieldNumber - 1]);
        if (field.empty()) continue;
        const size_t found = find(index, entry, field);
        if (found != std::string_view::npos) {
            return {static_cast<int16_t>(index + 1), static_cast<int16_t>(found + 1)};
        }
    }
    return {};
}

}  // namespace

MatchResult FindFirstPatternMatch(const RecordPass& pass) {
    return FindFirstEntry(pass, [&pass](size_t index, const SearchEntry&, std::string_view field) {
        return pass.patterns->Find(index, WithoutTrailingBlanks(field));
    });
}

MatchResult FindFirstMatch(const RecordPass& pass) {
    return FindFirstEntry(pass, [](size_t, const SearchEntry& entry, std::string_view field) {
        return IsCaseFree(entry.caseFlag) ? FindCaseFree(field, entry.searchText)
                                          : FindExact(field, entry.searchText);
    });
}

void ApplyReplacement(RecordPass& pass, MatchResult match) {
    const SearchEntry& entry = pass.list->entries[match.entryIndex - 1];
    const dbfile::View view = pass.fieldViews[entry.fieldNumber - 1];
    const std::string_view field = dbfile::ReadView(pass.dataFile, view);
    if (pass.patterns) {
        pass.patterns->Replace(static_cast<size_t>(match.entryIndex - 1),
                               WithoutTrailingBlanks(field), pass.everyOccurrence,
                               static_cast<size_t>(view.length), pass.newFieldText);
        dbfile::StoreView(pass.dataFile, view, pass.newFieldText);
        return;
    }
    if (pass.everyOccurrence) {
        ReplaceEveryOccurrence(entry, field, static_cast<size_t>(match.position - 1),
                               pass.newFieldText);
        dbfile::StoreView(pass.dataFile, view, pass.newFieldText);
        return;
    }
    const size_t before = static_cast<size_t>(match.position - 1);
    const size_t rest = std::min(field.size(), before + entry.searchText.size());
    pass.newFieldText.assign(field.substr(0, before));
    pass.newFieldText.append(entry.replaceText);
    pass.newFieldText.append(field.substr(rest));
    dbfile::StoreView(pass.dataFile, view, pass.newFieldText);
}

}  // namespace engine
