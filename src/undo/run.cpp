#include <unistd.h>

#include <iostream>
#include <new>
#include <string_view>

#include "console/console.h"
#include "console/out_of_memory.h"
#include "console/quit.h"
#include "console/shown_text.h"
#include "console/terminal.h"
#include "dbfile/dos_name.h"
#include "dbfile/file_error.h"
#include "dbfile/same_file.h"
#include "package/version.h"
#include "undo/restora.h"

namespace undo {
namespace {

constexpr int kNamesUsed = 2;  // the database and the old-record file

void ArmQuit() {
    console::ArmFunctionKey(console::FunctionKey::kF10, [] {
        console::SetColours(console::colour::kRestoreCleared);
        console::Clear();
        throw console::Quit{};
    });
}

void PrintUsage(std::ostream& out, bool ansiColours) {
    ShowUsage();
    out << console::RenderRows(console::CurrentScreen(), 1, kUsageLastRow, ansiColours);
    out.flush();
}

// A word that looks like an option but is none, or options with no names after them. Empty
// when the words can be run.
std::string RefusedWords(const RestoraOptions& options) {
    if (!options.unknownOption.empty()) return "unknown option '" + options.unknownOption + "'";
    if (!options.wrongOption.empty()) return options.wrongOption;
    if (options.dryRun && !options.redoLogName.empty()) {
        return "--dry-run writes no file: --old cannot go with it";
    }
    if (options.names.empty()) return "the database and old-record file names are missing";
    // A restore prints nothing; only its preview has something to tell a program.
    if (options.json && !options.dryRun) return "--json goes with --dry-run";
    return {};
}

// Names after the first two are ignored, as ever; a user who typed one learns so.
std::string IgnoredNamesText(const std::vector<std::string>& names) {
    std::string listed;
    for (size_t i = kNamesUsed; i < names.size(); ++i) {
        listed += (listed.empty() ? "'" : ", '") + console::ShownText(names[i]) + "'";
    }
    const bool one = names.size() == kNamesUsed + 1;
    return "restora: " + listed +
           (one ? " after the two names is ignored\n" : " after the two names are ignored\n");
}

// Images padded or cut: written back as the restore always did, but a user whose editor
// stripped blanks, or whose header changed, should know.
std::string OtherLengthsText(const std::string& databaseName, const OtherLengths& other,
                             bool preview) {
    const bool one = other.lines == 1;
    const std::string done =
        preview ? " would be filled with blanks or cut\n"
                : (one ? " was filled with blanks or cut\n" : " were filled with blanks or cut\n");
    return "restora: " + std::to_string(other.lines) +
           (one ? " old image was not the length of " : " old images were not the length of ") +
           console::ShownText(databaseName) + "'s records (" + (one ? "on" : "the first on") +
           " line " + std::to_string(other.firstLine) + ": " + std::to_string(other.firstLength) +
           " bytes for " + std::to_string(other.imageLength) + "); " + (one ? "it" : "they") + done;
}

// The data file as a quit left it: a script must not take it for restored.
std::string InterruptedText(long recordsWritten) {
    if (recordsWritten == 0) {
        return "restora: interrupted before any old record was written back; the database is "
               "unchanged\n";
    }
    return "restora: interrupted after writing back " + std::to_string(recordsWritten) +
           (recordsWritten == 1 ? " old record" : " old records") +
           "; the database is only partly restored\n";
}

// A quit signal that came once the work was done says that nothing was cut short. Only a run
// that left no record as it was may end by calling the database restored.
std::string LateQuitText(long recordsWritten, bool allWrittenBack) {
    return "restora: a quit signal came once the " +
           std::string(allWrittenBack ? "restore" : "run") + " was done (" +
           std::to_string(recordsWritten) + " old " + (recordsWritten == 1 ? "record" : "records") +
           " written back); " +
           (allWrittenBack ? "the database is restored\n" : "it cut nothing short\n");
}

// The redo log is the only undo of the restore, and one left by a restore cut short covers
// records that the next restore would find already restored: it is never replaced. A name
// that cannot be a file name is reported where the file is created.
bool RedoLogExists(const std::string& redoLogName) {
    if (redoLogName.empty()) return false;
    try {
        return dbfile::DosNameExists(redoLogName);
    } catch (const dbfile::FileError&) {
        return false;
    }
}

// Records that a restore with a redo log left as they were: the database is not restored.
std::string LeftUnrestoredText(const RestoraOptions& options, const LeftUnrestored& left) {
    const bool one = left.records == 1;
    return "restora: " + std::to_string(left.records) + (one ? " record was" : " records were") +
           " not written back, as " + console::ShownText(options.redoLogName) + " could not give " +
           (one ? "it" : "them") + " back (the first: record " + std::to_string(left.first) +
           "); the database is only partly restored\n";
}

int RunNames(const RestoraOptions& options, std::ostream& out, std::ostream& err,
             dbfile::FileOps& ops) {
    const std::vector<std::string> words = SplitCommandTail(options.names);
    if (options.names.size() > kNamesUsed) err << IgnoredNamesText(options.names);
    const std::string databaseName = words[0];
    const std::string oldRecordFileName = words.size() > 1 ? words[1] : std::string();
    const dbfile::FieldTable fields = dbfile::ReadHeader(databaseName, ops);
    // Read as a log, the database's own file would be written into itself.
    dbfile::RefuseOutputThatIsAnInput({databaseName, {}, {}, oldRecordFileName});
    if (!options.redoLogName.empty()) {
        dbfile::RefuseOutputThatIsAnInput(
            {databaseName, {}, {}, options.redoLogName, oldRecordFileName});
        if (RedoLogExists(options.redoLogName)) {
            err << "restora: " << console::ShownText(options.redoLogName)
                << " exists; remove it or give --old another name\n";
            return 2;
        }
    }
    const RestoreSummary done =
        options.dryRun ? PreviewRestore(databaseName, oldRecordFileName, fields, out, ops,
                                        {options.lengths, options.quiet, options.json})
                       : RestoreRecords(databaseName, oldRecordFileName, fields, ops,
                                        options.lengths, options.redoLogName);
    if (done.interrupted) {
        err.clear();  // a write the quit signal cut short does not keep this one back
        err << InterruptedText(done.written);
        return console::QuitStatus();
    }
    if (done.otherLengths.lines > 0) {
        err << OtherLengthsText(databaseName, done.otherLengths, options.dryRun);
    }
    const int status = console::QuitStatusAtEnd();
    const bool allWrittenBack = done.left.records == 0;
    if (!allWrittenBack) err << LeftUnrestoredText(options, done.left);
    if (status != 0 && !options.dryRun) err << LateQuitText(done.written, allWrittenBack);
    // Records left as they were are a failure, which outranks a quit that cut nothing short.
    return allWrittenBack ? status : 1;
}

int RunTail(const std::vector<std::string>& tail, std::ostream& out, std::ostream& err,
            bool ansiColours, dbfile::FileOps& ops) {
    try {
        ArmQuit();
        if (tail.empty()) {
            PrintUsage(out, ansiColours);
            return 0;
        }
        const RestoraOptions options = ReadOptions(tail);
        if (options.request == Request::kHelp) {
            out << HelpText();
            return 0;
        }
        if (options.request == Request::kVersion) {
            out << package::VersionText("restora", kVersionText);
            return 0;
        }
        if (const std::string problem = RefusedWords(options); !problem.empty()) {
            err << WrongArgumentsText(problem);
            return 2;
        }

        return RunNames(options, out, err, ops);
    } catch (const console::Quit&) {
        return console::QuitStatus();
    } catch (const dbfile::FileError& failure) {
        err << "restora: " << console::ShownText(failure.what()) << '\n';
        return 1;
    }
}

}  // namespace

int RunRestora(const std::vector<std::string>& tail, std::ostream& out, std::ostream& err,
               bool ansiColours, dbfile::FileOps& ops) {
    const int status = RunTail(tail, out, err, ansiColours, ops);
    // A script must learn that what was printed went nowhere (a full disk); after a quit
    // signal, which may itself have cut a write short, the status tells the quit.
    out.flush();
    if (out || console::QuitStatus() != 0) return status;
    err << "restora: cannot write to standard output\n";
    return 1;
}

int RestoraMain(int argc, const char* const* argv) {
    try {
        console::Session session(console::MakeCommandLineBackend());
        return RunRestora(ReadCommandTail(argc, argv), std::cout, std::cerr,
                          ::isatty(STDOUT_FILENO) == 1);
    } catch (const std::bad_alloc&) {
        console::ReportOutOfMemory("restora");  // a message built now could fail again
        return 1;
    } catch (const std::exception& failure) {
        std::cerr << "restora: " << console::ShownText(failure.what()) << '\n';
        return 1;
    }
}

}  // namespace undo
