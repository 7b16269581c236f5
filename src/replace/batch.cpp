#include "replace/batch.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <new>
#include <optional>
#include <ostream>
#include <span>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "console/change_line.h"
#include "console/console.h"
#include "console/out_of_memory.h"
#include "console/quit.h"
#include "console/shown_text.h"
#include "dbfile/dos_name.h"
#include "dbfile/file_error.h"
#include "dbfile/text.h"
#include "engine/record_pass.h"
#include "replace/batch_confirm.h"
#include "replace/batch_entries.h"
#include "replace/batch_failure.h"
#include "replace/batch_json.h"
#include "replace/batch_report.h"
#include "replace/batch_stdin.h"
#include "replace/batch_stream.h"
#include "replace/batch_text.h"
#include "replace/batch_warnings.h"

namespace replace {
namespace {

[[noreturn]] void ThrowQuit() {
    throw console::Quit{};
}

// What the summary and the report tell of the changes beyond the pass's own totals.
struct ChangeCounts {
    int sameText = 0;
    int cut = 0;
    std::vector<EntryTally> entries;  // one for each entry of the list
};

// How the changes are told on standard output.
struct ChangeOutput {
    const dbfile::FieldTable& fields;
    const engine::SearchList& list;
    std::ostream& out;
    bool preview = false;             // a dry run: a line for each change
    bool json = false;                // an object for each change, in a run or a dry run
    LineStream* jsonLines = nullptr;  // with json: where its lines go
    console::ChangeLook look = {};    // how a preview line looks
};

// The run's events of the pass: a quit polled for before each record, the progress line and
// each change as the run tells it; the totals as last told, for a run cut short.
class BatchEvents final : public engine::PassEvents {
  public:
    BatchEvents(const ChangeOutput& output, ProgressLine* progress, engine::PassTotals& totals,
                ChangeCounts& counts, ChangeQuestions* questions)
        : output_(output),
          progress_(progress),
          totals_(totals),
          counts_(counts),
          questions_(questions) {}

    void Started(const engine::PassSettings&, const engine::PassTotals& totals) override {
        totals_ = totals;
        // Room for every record at once, set up once: growing by doubling would take memory
        // anew and fault it in again at every step (room never used costs nothing).
        const auto records = static_cast<size_t>(std::max<int>(totals.recordCount, 0));
        heldRecords_.reserve(records);
        heldChanges_.reserve(records);
        // And for their JSON lines while the records wait for their barrier (a dry run tells
        // each change at once): about two values and their names for each record.
        if (output_.json && !output_.preview) {
            const size_t perRecord = 2 * static_cast<size_t>(output_.fields.totalLength) + 128;
            heldText_.reserve(std::min(records * perRecord, kMostHeldTextReserved));
        }
    }

    void BeforeRecord(const engine::PassTotals& totals) override {
        totals_ = totals;
        console::Poll();
    }

    void BetweenMatches() override { console::Poll(); }

    void RecordRead(const engine::PassTotals& totals) override {
        totals_ = totals;
        if (progress_) {
            std::function<void()> writeWaiting;
            if (!lines_.empty() || !waitingText_.view().empty())
                writeWaiting = [this] {
                    WriteLines();
                    output_.out.flush();
                };
            progress_->Update(totals.recordsRead, totals.recordCount, totals.recordsChanged,
                              writeWaiting);
        }
    }

    // A change is told, counted and shown only once its record is on the data file: until
    // then it is held, formatted, with its record.
    void RecordChanged(const engine::PassTotals& totals, const engine::SearchEntry& entry,
                       std::string_view before, std::string_view after) override {
        totals_ = totals;
        const size_t index = static_cast<size_t>(&entry - output_.list.entries.data());
        console::FieldChange change;
        change.field = output_.fields.fields[entry.fieldNumber - 1].name;
        change.before = before;
        change.after = after;
        change.entry = static_cast<int>(index + 1);
        // Still a change, as the pass counts it; but one a person wants to know of.
        change.sameText = before == after;
        change.cut = totals.changesCut != cutsSeen_;
        cutsSeen_ = totals.changesCut;
        if (totals.recordsFound != recordsSeen_) {
            recordsSeen_ = totals.recordsFound;
            heldRecords_.push_back({});
            heldRecords_.back().cutsBefore = cutsSeen_ - (change.cut ? 1 : 0);
        }
        if (questions_) questions_->Note(totals.recordsRead, change);
        HeldRecord& record = heldRecords_.back();
        ++record.changes;
        heldChanges_.push_back({index, change.sameText, change.cut});
        const size_t heldBefore = heldText_.size();
        if (output_.json) {
            console::AppendChangeJson(heldText_, totals.recordsRead, change);
        } else if (output_.preview) {
            console::AppendChangeText(heldText_, totals.recordsRead, std::span(&change, 1),
                                      output_.look);
            heldText_ += '\n';
        }
        record.textBytes += heldText_.size() - heldBefore;
    }

    void ChangesWritten(const engine::PassTotals& totals) override {
        totals_ = totals;
        const auto records = static_cast<size_t>(totals.recordsChanged - recordsWritten_);
        recordsWritten_ = totals.recordsChanged;
        size_t changes = 0;
        size_t textBytes = 0;
        for (size_t i = 0; i < records && i < heldRecords_.size(); ++i) {
            changes += heldRecords_[i].changes;
            textBytes += heldRecords_[i].textBytes;
        }
        heldRecords_.erase(heldRecords_.begin(),
                           heldRecords_.begin() +
                               static_cast<std::ptrdiff_t>(std::min(records, heldRecords_.size())));
        for (size_t i = 0; i < changes; ++i) Count(heldChanges_[i]);
        heldChanges_.erase(heldChanges_.begin(),
                           heldChanges_.begin() + static_cast<std::ptrdiff_t>(changes));
        Show(std::string_view(heldText_).substr(0, textBytes));
        heldText_.erase(0, textBytes);
    }

    // With --confirm: the question, once the record's whole change has been told. A record
    // declined is never written, so what was held of it is dropped.
    bool ChangeAccepted(const engine::PassTotals& totals,
                        const std::function<void()>& settle) override {
        totals_ = totals;
        if (!questions_) return true;
        if (progress_ && questions_->WillAsk()) progress_->Erase();
        switch (questions_->Ask(totals.recordsRead, settle)) {
            case ChangeQuestions::Outcome::kQuit:
                ThrowQuit();
            case ChangeQuestions::Outcome::kDeclined:
                DropLastRecord();
                return false;
            case ChangeQuestions::Outcome::kAccepted:
                break;
        }
        return true;
    }

    void Ended(const engine::PassTotals& totals) override {
        totals_ = totals;
        if (progress_ && (!lines_.empty() || !waitingText_.view().empty())) progress_->Erase();
        WriteLines();
    }

  private:
    // A run's JSON lines are megabytes: they go out in blocks, not a write for each line.
    static constexpr size_t kLinesToWriteAtOnce = 64 * 1024;
    static constexpr size_t kMostHeldTextReserved = 64 * 1024 * 1024;
    // Lines waiting below the progress line, at most a tenth of a second of the pass's.
    static constexpr size_t kMostWaiting = 4 * 1024 * 1024;

    void WriteLines() {
        if (output_.jsonLines) {
            output_.jsonLines->Write(lines_);
        } else {
            output_.out.write(lines_.data(), static_cast<std::streamsize>(lines_.size()));
        }
        lines_.clear();
        output_.out << waitingText_.view();
        waitingText_.str({});
    }

    // The lines of changes written, as one block.
    void Show(std::string_view text) {
        if (text.empty()) return;
        // Beside a progress line on the cursor's row the lines wait for its next drawing,
        // which comes below them; beside a pinned line they go at once.
        const bool waiting = progress_ && progress_->Shown();
        if (output_.json && !waiting && lines_.empty() &&
            (text.size() >= kLinesToWriteAtOnce || progress_)) {
            // Nothing before them waits: written from where they were held, as a barrier's
            // megabytes copied once more would be taken and faulted in once more.
            output_.jsonLines->Write(text);
        } else if (output_.json) {
            lines_ += text;
            if (!waiting && (lines_.size() >= kLinesToWriteAtOnce || progress_)) WriteLines();
        } else {
            std::ostream& to = waiting ? waitingText_ : output_.out;
            to.write(text.data(), static_cast<std::streamsize>(text.size()));
        }
        // Never more than kMostWaiting: written at once, with the progress line drawn again
        // below it as it stood, so that it stays in sight.
        if (waiting && lines_.size() + waitingText_.view().size() >= kMostWaiting) {
            progress_->Erase();
            WriteLines();
            output_.out.flush();
            progress_->DrawAgain();
        }
        // On the progress line's terminal the line must be there before that line comes back.
        if (progress_) output_.out.flush();
    }

    struct HeldChange {
        size_t entry = 0;  // 0-based
        bool sameText = false;
        bool cut = false;
    };
    // A record changed, not yet written: its changes and the bytes of their lines.
    struct HeldRecord {
        size_t changes = 0;
        size_t textBytes = 0;
        int cutsBefore = 0;  // the pass's changes cut before the record's first change
    };

    // The record told last, as the pass takes it back: its changes, their lines and their
    // counts.
    void DropLastRecord() {
        if (heldRecords_.empty()) return;
        const HeldRecord record = heldRecords_.back();
        heldRecords_.pop_back();
        heldChanges_.resize(heldChanges_.size() - record.changes);
        heldText_.resize(heldText_.size() - record.textBytes);
        --recordsSeen_;
        cutsSeen_ = record.cutsBefore;
    }

    void Count(const HeldChange& change) {
        if (change.sameText) ++counts_.sameText;
        if (change.cut) ++counts_.cut;
        EntryTally& tally = counts_.entries[change.entry];
        ++tally.recordsChanged;
        if (change.cut) ++tally.cut;
    }

    const ChangeOutput& output_;
    ProgressLine* progress_;
    engine::PassTotals& totals_;
    ChangeCounts& counts_;
    std::string lines_;                    // JSON lines not yet written
    std::ostringstream waitingText_;       // preview lines waiting for the progress line's drawing
    std::vector<HeldChange> heldChanges_;  // of the records held, in the order told
    std::vector<HeldRecord> heldRecords_;
    std::string heldText_;  // their lines
    int recordsSeen_ = 0;   // the pass's records found when it last told a change
    int cutsSeen_ = 0;      // the pass's changes cut then
    int recordsWritten_ = 0;
    ChangeQuestions* questions_;  // with --confirm
};

// Everything one run holds, for the whole run.
struct BatchRun {
    const BatchOptions& options;
    const BatchStreams& streams;
    dbfile::FieldTable fields;
    engine::SearchList list;
    std::vector<std::string> places;              // where each entry was read, as messages name it
    std::vector<EntryOrigin> origins;             // what --report echoes of each entry
    std::optional<engine::PatternList> patterns;  // with --regex
    engine::PassTotals totals;
    ChangeCounts counts;
    std::optional<ProgressLine> progress;
    std::optional<ChangeQuestions> questions;  // with --confirm
    std::optional<LineStream> jsonLines;       // with --json
};

// "PHONES.HDR", "phones.dta": a database name given with an extension of its own files.
bool EndsInDatabaseExtension(const std::string& name) {
    if (name.size() < 4) return false;
    const std::string extension = dbfile::UpperAscii(name.substr(name.size() - 4));
    return extension == ".HDR" || extension == ".DTA";
}

// A name given in a form it cannot have, told as a wrong argument.
struct WrongNameError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The header read, with what a person needs to set right a failure that the bare report
// leaves a puzzle: a header whose lines end in LF alone; a database named with its
// extension is a wrong argument. Its failures are marked as the header's, so that a search
// text file is never told as one however it is named.
dbfile::FieldTable ReadHeaderTellingWhy(const std::string& databaseName) {
    try {
        return dbfile::ReadHeader(databaseName);
    } catch (const dbfile::FileError& failure) {
        if (failure.code() == dbfile::error::kFileNotFound &&
            EndsInDatabaseExtension(databaseName)) {
            throw WrongNameError(
                "--database takes the database's name without its extension: "
                "--database " +
                databaseName.substr(0, databaseName.size() - 4));
        }
        const dbfile::FileError header = AsHeaderFailure(failure);
        if (failure.code() == dbfile::error::kFileNotFound ||
            !HoldsLoneLineFeed(databaseName + ".HDR"))
            throw header;
        throw dbfile::FileError(header.code(), header.place() +
                                                   " (its lines end in LF alone, where CR LF is "
                                                   "needed)");
    }
}

std::string FailureReport(const dbfile::FileError& failure) {
    return "swapwright: " + PlainFailureText(failure);
}

double SteadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// "S.TXT", "A.TXT and standard input": the search text files as messages name them.
std::string SearchFileNames(const BatchOptions& options) {
    std::string names;
    for (size_t i = 0; i < options.searchFiles.size(); ++i) {
        const std::string& name = options.searchFiles[i];
        if (i > 0) names += i + 1 == options.searchFiles.size() ? " and " : ", ";
        names += name == kStandardInputName ? std::string(kStandardInputShown) : name;
    }
    return names;
}

void RunSteps(BatchRun& run, const std::vector<EntryItems>& entryTexts) {
    const BatchOptions& options = run.options;
    run.fields = ReadHeaderTellingWhy(options.databaseName);
    BatchSearchList built =
        BuildBatchSearchList(options, entryTexts, run.fields, {run.streams.inputFd, console::Poll});
    run.list = std::move(built.list);
    run.places = std::move(built.places);
    run.origins = std::move(built.origins);
    std::vector<std::string> warnings = std::move(built.warnings);
    for (std::string& warning : EntryTextWarnings(options)) warnings.push_back(std::move(warning));
    for (const std::string& warning : warnings)
        run.streams.err << "swapwright: warning: " << console::ShownText(warning) << '\n';
    // Only files give none: an --entry is an entry. What a file holds after its end marker
    // was warned of just now.
    if (run.list.entries.empty()) {
        throw EntryRefusedError("no entries in " + SearchFileNames(options) +
                                " (an entry is four items: field name, case flag, search text "
                                "and replace text, separated by commas)");
    }
    if (options.regex) run.patterns.emplace(run.list, run.places);
    engine::PassSettings settings;
    settings.databaseName = options.databaseName;
    settings.fields = &run.fields;
    settings.list = &run.list;
    settings.patterns = run.patterns ? &*run.patterns : nullptr;
    settings.everyOccurrence = options.everyOccurrence;
    settings.everyEntry = options.everyEntry;
    // Standard input is no file that an output could be.
    for (const std::string& name : options.searchFiles)
        if (name != kStandardInputName) settings.searchTextFiles.push_back(name);
    settings.saveFileName = options.saveFileName;
    settings.oldRecordFileName = options.oldRecordFileName;
    settings.dryRun = options.dryRun;
    settings.askBeforeEachChange = options.confirm;
    // The questions show how far the pass has come; a progress line drawn while one waits
    // would only come between them.
    if (run.streams.progressOnErr && !options.confirm) {
        ProgressLook look = run.streams.progressLook;
        look.preview = options.dryRun;
        run.progress.emplace(run.streams.err, run.streams.clock ? run.streams.clock : SteadySeconds,
                             look);
    }
    run.counts.entries.assign(run.list.entries.size(), {});
    ChangeOutput output{run.fields, run.list, run.streams.out, options.dryRun, options.json};
    if (options.json) output.jsonLines = &*run.jsonLines;
    output.look.colour = run.streams.colour && !options.json;  // JSON is for programs
    if (options.confirm) run.questions.emplace(run.streams.out, output.look, ThrowQuit);
    BatchEvents events(output, run.progress ? &*run.progress : nullptr, run.totals, run.counts,
                       run.questions ? &*run.questions : nullptr);
    run.totals = engine::RunPass(
        settings, events, run.streams.fileOps ? *run.streams.fileOps : dbfile::SystemFileOps());
}

void FinishProgress(BatchRun& run) {
    if (run.progress) {
        run.progress->Finish(run.totals.recordsRead, run.totals.recordCount,
                             run.totals.recordsChanged);
    }
}

SummaryFigures Figures(const BatchRun& run) {
    SummaryFigures figures;
    figures.recordsRead = run.totals.recordsRead;
    figures.recordsChanged = run.totals.recordsChanged;
    figures.recordsNotUndoable = run.totals.recordsNotUndoable;
    figures.sameText = run.counts.sameText;
    figures.cut = run.counts.cut;
    figures.oldRecordFileName = run.options.oldRecordFileName;
    figures.preview = run.options.dryRun;
    if (run.questions) {
        figures.asked = true;
        figures.declined = run.questions->counts().declined;
        figures.notAsked = run.questions->counts().notAsked;
    }
    return figures;
}

std::string Summary(const BatchRun& run) {
    return console::ShownText(SummaryText(Figures(run)));
}

// What the run tells at its end: the report (with --report), then the summary; an entry that
// changed nothing is warned of unless the report shows it.
void WriteEnd(BatchRun& run) {
    const BatchOptions& options = run.options;
    std::ostream& out = run.streams.out;
    if (options.report) {
        if (options.json) {
            for (size_t i = 0; i < run.list.entries.size(); ++i)
                run.jsonLines->Write(EntryJson(static_cast<int>(i + 1), run.list.entries[i],
                                               run.counts.entries[i], &run.origins[i]));
        } else {
            // Its texts are glyphs already, as preview values are.
            out << ReportLines(run.list, run.counts.entries, options.dryRun, run.origins);
        }
    } else if (!options.quiet) {
        // After what went to standard output before it, wherever both streams go.
        out.flush();
        for (const std::string& warning :
             UnchangedEntryWarningLines(run.list, run.places, run.counts.entries, options.dryRun))
            run.streams.err << "swapwright: warning: " << console::ShownText(warning) << '\n';
    }
    if (options.quiet) return;
    if (options.json) {
        run.jsonLines->Write(SummaryJson(Figures(run)));
    } else {
        out << Summary(run) << '\n';
    }
}

// A run cut short must not read as a finished one: its summary goes where failures go and
// says up to which record the pass got.
void WriteInterruptedSummary(BatchRun& run) {
    run.streams.err.clear();  // a write the quit signal cut short does not keep this one back
    run.streams.err << "swapwright: interrupted after record " << run.totals.recordsRead << "; "
                    << Summary(run) << '\n';
    // The JSON stream ends with its summary too, saying that the run was cut short.
    if (run.options.json && !run.options.quiet && run.jsonLines) {
        SummaryFigures figures = Figures(run);
        figures.interrupted = true;
        run.jsonLines->Write(SummaryJson(figures));
    }
}

int EndWithReport(BatchRun& run, const std::string& report) {
    FinishProgress(run);
    run.streams.err << console::ShownText(report) << '\n';
    return 1;
}

int RunInSession(const BatchOptions& options, const std::vector<EntryItems>& entryTexts,
                 const BatchStreams& streams) {
    BatchRun run{options, streams, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}};
    if (options.json) run.jsonLines.emplace(streams.out, streams.outFd);
    console::ArmFunctionKey(console::FunctionKey::kF10, ThrowQuit);
    bool interrupted = false;
    try {
        try {
            RunSteps(run, entryTexts);
        } catch (const console::Quit&) {
            // A quit between two records ends the run as the last record read left it.
            interrupted = true;
        }
    } catch (const dbfile::FileError& failure) {
        return EndWithReport(run,
                             FailureReport(failure) + engine::UnwrittenChangesNote(run.totals));
    } catch (const WrongNameError& failure) {
        FinishProgress(run);
        run.streams.err << WrongArgumentsText(failure.what());
        return 2;
    } catch (const SearchTextError& failure) {
        return EndWithReport(run, std::string("swapwright: ") + failure.what());
    } catch (const engine::PatternMatchError& failure) {
        // Which record, so that the value the pattern gave up on can be looked at.
        return EndWithReport(run, "swapwright: matching record " +
                                      std::to_string(run.totals.recordsRead) + " of " +
                                      options.databaseName + ".DTA: " + failure.what());
    } catch (const engine::PatternCompileError& failure) {
        // Refused like a wrong argument: nothing has been opened for writing yet.
        EndWithReport(run, std::string("swapwright: ") + failure.what());
        return 2;
    } catch (const EntryRefusedError& failure) {
        EndWithReport(run, std::string("swapwright: ") + failure.what());
        return 2;
    }
    FinishProgress(run);
    if (interrupted) {
        WriteInterruptedSummary(run);
        // The quit may have cut a write to standard output short; the status tells the quit.
        streams.out.flush();
        return console::QuitStatus();
    }
    WriteEnd(run);
    // A quit signal that came after the last polling point (during the final sync, or the
    // last record) is not dropped: the summary says what was done, the status tells the quit.
    if (const int quit = console::QuitStatusAtEnd(); quit != 0) {
        streams.out.flush();
        return quit;
    }
    return FinishOutput(streams.out, streams.err, 0);
}

bool ReadsStandardInput(const BatchOptions& options) {
    for (const std::string& name : options.searchFiles)
        if (name == kStandardInputName) return true;
    return false;
}

// The old-record file is the only undo of an earlier run: a script replaces it only when it
// says so. A name that cannot be a file name is reported where the file is created.
bool ReplacesAnOldRecordFile(const BatchOptions& options) {
    if (options.oldRecordFileName.empty() || options.force) return false;
    try {
        return dbfile::DosNameExists(options.oldRecordFileName);
    } catch (const dbfile::FileError&) {
        return false;
    }
}

}  // namespace

int FinishOutput(std::ostream& out, std::ostream& err, int status) {
    out.flush();
    if (out) return status;
    err << "swapwright: cannot write to standard output\n";
    return 1;
}

int RunBatch(const BatchOptions& options, const console::BackendFactory& makeBackend,
             const BatchStreams& streams) {
    std::vector<EntryItems> entryTexts;
    try {
        entryTexts = ReadEntryTexts(options);
    } catch (const EntryArgumentError& failure) {
        streams.err << WrongArgumentsText(failure.what());
        return 2;
    } catch (const SearchTextError& failure) {
        streams.err << "swapwright: " << console::ShownText(failure.what()) << '\n';
        return 1;
    }
    if (options.confirm) {
        if (const std::string refusal = ConfirmRefusal(streams.inputFd, streams.outputIsTerminal);
            !refusal.empty()) {
            streams.err << WrongArgumentsText(refusal);
            return 2;
        }
    }
    // A person who typed the entries on the terminal would have nothing left to press F10
    // with.
    if (ReadsStandardInput(options) && ::isatty(streams.inputFd) == 1) {
        streams.err << WrongArgumentsText(
            "--search - reads the entries from standard input, which is a terminal here; "
            "send them through a pipe or name the file");
        return 2;
    }
    if (ReplacesAnOldRecordFile(options)) {
        streams.err << "swapwright: " << console::ShownText(options.oldRecordFileName)
                    << " exists; remove it or give --force\n";
        return 2;
    }
    try {
        console::Session session(makeBackend());
        return RunInSession(options, entryTexts, streams);
    } catch (const std::bad_alloc&) {
        console::ReportOutOfMemory("swapwright");  // a message built now could fail again
        return 1;
    } catch (const dbfile::FileError& failure) {
        streams.err << console::ShownText(FailureReport(failure)) << '\n';
        return 1;
    } catch (const std::exception& failure) {
        streams.err << "swapwright: " << console::ShownText(failure.what()) << '\n';
        return 1;
    }
}

}  // namespace replace
