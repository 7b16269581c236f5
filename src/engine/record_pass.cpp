#include "engine/record_pass.h"

#include <algorithm>
#include <optional>

#include "console/quit.h"
#include "dbfile/change_writer.h"
#include "dbfile/dos_name.h"
#include "dbfile/file_error.h"
#include "dbfile/folder_sync.h"
#include "dbfile/item_file.h"
#include "dbfile/old_record.h"
#include "dbfile/same_file.h"
#include "engine/entry_matcher.h"
#include "engine/find_text.h"

namespace engine {
namespace {

using dbfile::ChangeWriter;

struct MatchResult {
    int16_t entryIndex = 0;  // 1-based; 0 when no entry matched
    int16_t position = 0;    // 1-based position of the search text in the field
};

// Everything one pass holds while it runs.
struct Pass {
    explicit Pass(const PassSettings& settings)
        : settings(settings),
          fields(*settings.fields),
          list(*settings.list),
          logging(!settings.oldRecordFileName.empty()) {}

    const PassSettings& settings;
    const dbfile::FieldTable& fields;
    const SearchList& list;
    // An old-record file was named: a record changes only when its image can be logged.
    const bool logging;
    std::optional<EntryMatcher> matcher;  // once the fields' places in the record are known
    dbfile::DataFile dataFile;
    std::optional<dbfile::ItemFile> oldRecordFile;
    dbfile::View firstByte;
    std::vector<dbfile::View> fieldViews;
    dbfile::View image;
    // The data file ends inside its last counted record; writing that record back would make
    // the file longer, which no undo can take back.
    bool lastRecordIncomplete = false;
    PassTotals totals;
    // Work buffers, sized once before the first record so that no record allocates.
    std::string newFieldText;
    std::string fieldBefore;
    std::string recordAsRead;  // a record whose change is put to the caller first
};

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

void SizeWorkBuffers(Pass& pass) {
    size_t longestField = 0;
    for (const dbfile::FieldDef& field : pass.fields.fields) {
        longestField = std::max(longestField, static_cast<size_t>(std::max<int>(field.length, 0)));
    }
    size_t longestReplace = 0;
    for (const SearchEntry& entry : pass.list.entries) {
        longestReplace = std::max(longestReplace, entry.replaceText.size());
    }
    // A result is made no longer than its field and the look past it for a cut, but for the
    // end of the last replace text.
    pass.newFieldText.reserve(longestField + kCutLookAhead + longestReplace + 1);
    pass.fieldBefore.reserve(longestField);
    if (pass.settings.askBeforeEachChange) pass.recordAsRead.reserve(pass.dataFile.record.size());
}

// The permission bits for the files a run creates: the data file's, or 0666 without one
// (both less the umask when the file is created).
mode_t CreatedFilePermissions(const Pass& pass) {
    return pass.dataFile.fd.open() ? pass.dataFile.permissions : 0666;
}

// Refuses the run before anything is written for what can be seen by name: an output that is an
// input, an old-record file that must be kept.
void RefuseUnsafeNames(const Pass& pass, dbfile::FileOps& ops) {
    const PassSettings& settings = pass.settings;
    dbfile::RefuseOutputThatIsAnInput({settings.databaseName, settings.searchTextFiles,
                                       settings.saveFileName, settings.oldRecordFileName});
    if (!settings.saveFileName.empty() && pass.logging)
        dbfile::RefuseOldRecordFileThatMustBeKept(settings.oldRecordFileName, ops);
}

// The data file opened and locked when it exists (its lock is held to the end), so that a
// database in use by another program is refused before the old-record file is created.
void OpenDataFileIfThere(Pass& pass, dbfile::FileOps& ops) {
    const PassSettings& settings = pass.settings;
    // A dry run reads only, under a shared lock: data one may not write can be previewed.
    pass.dataFile = settings.dryRun
                        ? dbfile::OpenDataFileToPreview(settings.databaseName, pass.fields, ops)
                        : dbfile::OpenExistingDataFile(settings.databaseName, pass.fields, ops);
}

// Written and synced as it is closed; its name made durable too.
void WriteSaveFile(const Pass& pass, dbfile::FileOps& ops, mode_t permissions) {
    const PassSettings& settings = pass.settings;
    if (settings.saveFileName.empty()) return;
    WriteSearchTextSaveFile(settings.saveFileName, pass.list, ops, permissions);
    dbfile::SyncFolderOf(ops,
                         dbfile::ResolveDosName(settings.saveFileName, dbfile::NameUse::kCreate),
                         settings.saveFileName);
}

// Creates the data file when it is missing (a dry run creates nothing and sees no records,
// but what stands under the name is refused as a run that writes would refuse it), counts its
// records and binds the views.
void OpenAndCountDataFile(Pass& pass, dbfile::FileOps& ops) {
    const PassSettings& settings = pass.settings;
    if (!pass.dataFile.fd.open()) {
        if (settings.dryRun && !dbfile::DataFileExists(settings.databaseName)) return;
        pass.dataFile = dbfile::OpenDataFile(settings.databaseName, pass.fields, ops);
    }
    const int16_t recordCount = dbfile::CountRecords(pass.dataFile);
    RefuseRecordsPastTheLimit(pass.dataFile, recordCount);
    pass.totals.recordCount = recordCount;
    pass.lastRecordIncomplete = EndsInsideLastRecord(pass.dataFile, recordCount);
    pass.firstByte = dbfile::FirstByteView(pass.dataFile);
    pass.fieldViews = dbfile::FieldViews(pass.dataFile, pass.fields);
    if (pass.logging) pass.image = dbfile::RecordImageView(pass.dataFile, pass.fields);
}

// The opening order. Entries typed on the pairs form are kept whatever the data file does: their
// save file is written right after the checks by name, before the data file is opened. Any
// other save file is written once the data file is locked, so that a database in use writes
// nothing; both come before the data file is created or counted, which may fail (an
// overflowing count).
void OpenPassFiles(Pass& pass, dbfile::FileOps& ops) {
    const PassSettings& settings = pass.settings;
    RefuseUnsafeNames(pass, ops);
    if (settings.entriesTyped) {
        WriteSaveFile(pass, ops, dbfile::DataFilePermissions(settings.databaseName));
        OpenDataFileIfThere(pass, ops);
    } else {
        OpenDataFileIfThere(pass, ops);
        WriteSaveFile(pass, ops, CreatedFilePermissions(pass));
    }
    OpenAndCountDataFile(pass, ops);
    pass.matcher.emplace(pass.list, settings.patterns, pass.fieldViews,
                         settings.searchEntriesInTurn ? Scanning::kNever : Scanning::kWhereCheaper);
    if (pass.logging && !settings.dryRun) {
        pass.oldRecordFile = dbfile::CreateOldRecordFile(settings.oldRecordFileName, ops,
                                                         CreatedFilePermissions(pass));
    }
    SizeWorkBuffers(pass);
}

size_t FindSearchText(const SearchEntry& entry, std::string_view field) {
    return IsCaseFree(entry.caseFlag) ? FindCaseFree(field, entry.searchText)
                                      : FindExact(field, entry.searchText);
}

// Every occurrence from the first on, left to right, none overlapping the one before; an
// empty search text is found before every byte and after the last. Only the first longest
// bytes of the result are made: the rest would be cut.
void ReplaceEveryOccurrence(const SearchEntry& entry, std::string_view field, size_t found,
                            size_t longest, std::string& text) {
    const size_t step = entry.searchText.size();
    const auto keep = [&](std::string_view bytes) {
        text.append(bytes.substr(0, longest - text.size()));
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
        if (text.size() == longest) return;
        const size_t next = FindSearchText(entry, field.substr(copied));
        if (next == std::string_view::npos) break;
        found = copied + next;
    }
    keep(field.substr(copied));
}

// The first entry, in list order from the 0-based index first on, whose field of the current
// record holds its search text: valueOf(field) is what the entries match against,
// find(entry index, value) where the entry's text is found in it (0-based) or npos.
template <typename ValueOf, typename Find>
MatchResult FindFirstEntry(Pass& pass, size_t first, const ValueOf& valueOf, const Find& find) {
    const auto fieldValue = [&pass, &valueOf](int16_t fieldNumber) {
        std::optional<std::string_view> value;
        // A field the database does not have never matches, nor does an empty one.
        if (fieldNumber > static_cast<int>(pass.fieldViews.size())) return value;
        const std::string_view field =
            dbfile::ReadView(pass.dataFile, pass.fieldViews[fieldNumber - 1]);
        if (!field.empty()) value = valueOf(field);
        return value;
    };
    const EntryMatch match = pass.matcher->FindFirst(pass.dataFile.record, fieldValue, find, first);
    if (match.index == std::string_view::npos) return {};
    return {static_cast<int16_t>(match.index + 1), static_cast<int16_t>(match.position + 1)};
}

// The first entry from first on whose search text, a pattern of the settings' patterns,
// matches its field's value without its trailing blanks.
MatchResult FindFirstPatternMatch(Pass& pass, size_t first) {
    PatternList& patterns = *pass.settings.patterns;
    return FindFirstEntry(
        pass, first, [](std::string_view field) { return WithoutTrailingBlanks(field); },
        [&patterns](size_t index, std::string_view value) { return patterns.Find(index, value); });
}

// The first entry from first on whose plain search text occurs in its field.
MatchResult FindFirstMatch(Pass& pass, size_t first) {
    const std::vector<SearchEntry>& entries = pass.list.entries;
    return FindFirstEntry(
        pass, first, [](std::string_view field) { return field; },
        [&entries](size_t index, std::string_view field) {
            return FindSearchText(entries[index], field);
        });
}

// The new value, made into pass.newFieldText: in full for one plain occurrence, else up to
// kCutLookAhead bytes past the field, so that a cut can be told without making a result of
// any length.
void MakeNewValue(Pass& pass, MatchResult match, std::string_view field) {
    const SearchEntry& entry = pass.list.entries[match.entryIndex - 1];
    const size_t longest = field.size() + kCutLookAhead;
    if (pass.settings.patterns) {
        pass.settings.patterns->Replace(static_cast<size_t>(match.entryIndex - 1),
                                        WithoutTrailingBlanks(field), pass.settings.everyOccurrence,
                                        longest, pass.newFieldText);
    } else if (pass.settings.everyOccurrence) {
        ReplaceEveryOccurrence(entry, field, static_cast<size_t>(match.position - 1), longest,
                               pass.newFieldText);
    } else {
        const size_t before = static_cast<size_t>(match.position - 1);
        const size_t rest = std::min(field.size(), before + entry.searchText.size());
        pass.newFieldText.assign(field.substr(0, before));
        pass.newFieldText.append(entry.replaceText);
        pass.newFieldText.append(field.substr(rest));
    }
}

void ApplyReplacement(Pass& pass, MatchResult match) {
    const SearchEntry& entry = pass.list.entries[match.entryIndex - 1];
    const dbfile::View view = pass.fieldViews[entry.fieldNumber - 1];
    MakeNewValue(pass, match, dbfile::ReadView(pass.dataFile, view));
    // Blanks past the field are only the padding the field had; anything else is lost.
    const size_t length = static_cast<size_t>(view.length);
    if (pass.newFieldText.size() > length &&
        pass.newFieldText.find_first_not_of(' ', length) != std::string::npos) {
        ++pass.totals.changesCut;
    }
    dbfile::StoreView(pass.dataFile, view, pass.newFieldText);
}

// The first entry from the 0-based index first on that matches the current record.
MatchResult FindMatch(Pass& pass, size_t first) {
    return pass.settings.patterns ? FindFirstPatternMatch(pass, first)
                                  : FindFirstMatch(pass, first);
}

// Applies the matching entry to the record buffer and tells the change; the record's first
// change counts it as changed.
void ApplyAndTell(Pass& pass, PassEvents& events, MatchResult match, bool firstChange) {
    const SearchEntry& entry = pass.list.entries[match.entryIndex - 1];
    const dbfile::View field = pass.fieldViews[entry.fieldNumber - 1];
    pass.fieldBefore.assign(dbfile::ReadView(pass.dataFile, field));
    ApplyReplacement(pass, match);
    if (firstChange) ++pass.totals.recordsFound;
    events.RecordChanged(pass.totals, entry, pass.fieldBefore,
                         dbfile::ReadView(pass.dataFile, field));
}

// Every entry after the one applied that matches, each searched in the record as the ones
// before it left it. A quit between two matches of one of them leaves the record unwritten,
// so it is no longer counted.
void ApplyLaterEntries(Pass& pass, PassEvents& events, MatchResult applied) {
    try {
        for (MatchResult match = FindMatch(pass, static_cast<size_t>(applied.entryIndex));
             match.entryIndex != 0;
             match = FindMatch(pass, static_cast<size_t>(match.entryIndex))) {
            ApplyAndTell(pass, events, match, false);
        }
    } catch (...) {
        --pass.totals.recordsFound;
        throw;
    }
}

// Whether the record's old image can go to the old-record file; counted when it cannot.
bool CanBeUndone(Pass& pass, int16_t recordNumber) {
    if (!pass.logging) return true;
    // The undo would misread such an image and corrupt the record, or could not make the
    // file short again after the incomplete last record was written back whole.
    const bool incomplete = pass.lastRecordIncomplete && recordNumber == pass.totals.recordCount;
    if (incomplete || !dbfile::ImageCanBeLogged(dbfile::ReadView(pass.dataFile, pass.image))) {
        ++pass.totals.recordsNotUndoable;
        return false;
    }
    return true;
}

// The records whose bytes the writer has handed to the data file since it was last asked: the
// count of records changed moves on, and the caller is told.
void TellWritten(Pass& pass, const ChangeWriter& writer, PassEvents& events) {
    const auto written = static_cast<int16_t>(writer.recordsWritten());
    if (written == pass.totals.recordsChanged) return;
    pass.totals.recordsChanged = written;
    events.ChangesWritten(pass.totals);
}

// The record as it was read, with the counts of its change taken back.
void LeaveAsRead(Pass& pass, const PassTotals& before) {
    pass.dataFile.record.assign(pass.recordAsRead);
    pass.totals.recordsFound = before.recordsFound;
    pass.totals.changesCut = before.changesCut;
}

// The record's whole change is made in the buffer and told, then put to the caller before
// anything of it is logged: accepted, its old image is logged from the record as read and the
// record held, as without asking; declined (or a quit, or a failure on the way), the record is
// left as it was read and nothing of it is counted.
void MakeAcceptedChange(Pass& pass, ChangeWriter& writer, PassEvents& events, int16_t recordNumber,
                        MatchResult match) {
    pass.recordAsRead.assign(pass.dataFile.record);
    const PassTotals before = pass.totals;
    try {
        ApplyAndTell(pass, events, match, true);
        if (pass.settings.everyEntry) ApplyLaterEntries(pass, events, match);
        if (!events.ChangeAccepted(pass.totals, [&writer] { writer.Settle(); })) {
            LeaveAsRead(pass, before);
            return;
        }
        if (pass.logging) {
            writer.LogOldImage(recordNumber, std::string_view(pass.recordAsRead)
                                                 .substr(static_cast<size_t>(pass.image.offset),
                                                         static_cast<size_t>(pass.image.length)));
        }
    } catch (...) {
        LeaveAsRead(pass, before);
        throw;
    }
    writer.Hold(recordNumber);
}

void HandleRecord(Pass& pass, ChangeWriter& writer, PassEvents& events, int16_t recordNumber) {
    writer.BeforeReading(recordNumber);
    TellWritten(pass, writer, events);
    dbfile::ReadRecord(pass.dataFile, recordNumber);
    pass.totals.recordsRead = recordNumber;
    events.RecordRead(pass.totals);
    if (dbfile::ReadView(pass.dataFile, pass.firstByte)[0] == dbfile::kDeletedMark) return;

    const MatchResult match = FindMatch(pass, 0);
    if (match.entryIndex == 0) return;
    if (!CanBeUndone(pass, recordNumber)) return;
    if (pass.settings.askBeforeEachChange) {
        MakeAcceptedChange(pass, writer, events, recordNumber, match);
        TellWritten(pass, writer, events);
        return;
    }
    if (pass.logging) {
        writer.LogOldImage(recordNumber, dbfile::ReadView(pass.dataFile, pass.image));
    }

    ApplyAndTell(pass, events, match, true);
    if (pass.settings.everyEntry) ApplyLaterEntries(pass, events, match);
    writer.Hold(recordNumber);
    TellWritten(pass, writer, events);
}

void RunRecords(Pass& pass, ChangeWriter& writer, PassEvents& events) {
    for (int recordNumber = 1; recordNumber <= pass.totals.recordCount; ++recordNumber) {
        events.BeforeRecord(pass.totals);
        HandleRecord(pass, writer, events, static_cast<int16_t>(recordNumber));
    }
}

// While every occurrence of a pattern is replaced, a quit can come between two matches of one
// long value; the patterns outlive the pass, the hook into its events does not.
class PollingBetweenMatches {
  public:
    PollingBetweenMatches(PatternList* patterns, PassEvents& events) : patterns_(patterns) {
        if (patterns_) patterns_->SetBetweenMatches([&events] { events.BetweenMatches(); });
    }
    ~PollingBetweenMatches() {
        if (patterns_) patterns_->SetBetweenMatches(nullptr);
    }
    PollingBetweenMatches(const PollingBetweenMatches&) = delete;
    PollingBetweenMatches& operator=(const PollingBetweenMatches&) = delete;

  private:
    PatternList* patterns_;
};

PassTotals& TotalsAtEnd(Pass& pass) {
    pass.totals.resultBufferBytes = pass.newFieldText.capacity();
    return pass.totals;
}

// A pass that ran to its last record or was quit: a failure of the end (a write or a sync)
// is reported instead of the quit.
void EndPass(Pass& pass, ChangeWriter& writer, PassEvents& events) {
    try {
        writer.Finish();
    } catch (...) {
        TellWritten(pass, writer, events);
        events.Ended(TotalsAtEnd(pass));
        throw;
    }
    TellWritten(pass, writer, events);
    events.Ended(TotalsAtEnd(pass));
}

// A pass that a failure cut short: the failure, told with any the end met after it.
[[noreturn]] void EndFailedPass(Pass& pass, ChangeWriter& writer, PassEvents& events) {
    const std::exception_ptr failure = std::current_exception();
    const std::exception_ptr later = writer.FinishAfterFailure();
    TellWritten(pass, writer, events);
    events.Ended(TotalsAtEnd(pass));
    dbfile::RaiseWithWhatFollowed(failure, later, "");
}

}  // namespace

std::string UnwrittenChangesNote(const PassTotals& totals) {
    const int found = totals.recordsFound;
    const int written = totals.recordsChanged;
    if (found <= written) return {};
    return "; " + std::to_string(found) + (found == 1 ? " change" : " changes") + " found, " +
           (written == 0 ? std::string("none") : std::to_string(written)) + " written";
}

PassTotals RunPass(const PassSettings& settings, PassEvents& events, dbfile::FileOps& ops) {
    Pass pass(settings);
    OpenPassFiles(pass, ops);
    ChangeWriter writer(pass.dataFile, pass.oldRecordFile, settings.dryRun);
    events.Started(settings, pass.totals);
    const PollingBetweenMatches polling(settings.patterns, events);
    try {
        RunRecords(pass, writer, events);
    } catch (const console::Quit&) {
        // A quit between two records: the pass ends as at its last record.
        EndPass(pass, writer, events);
        throw;
    } catch (...) {
        EndFailedPass(pass, writer, events);
    }
    EndPass(pass, writer, events);
    return pass.totals;
}

}  // namespace engine
