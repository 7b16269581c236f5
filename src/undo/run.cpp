#include <unistd.h>

#include <iostream>
#include <string_view>

#include "console/console.h"
#include "console/shown_text.h"
#include "console/terminal.h"
#include "dbfile/file_error.h"
#include "package/version.h"
#include "undo/restora.h"

namespace undo {
namespace {

void ArmQuit() {
    console::ArmFunctionKey(console::FunctionKey::kF10, [] {
        console::SetColours(2, 0);
        console::Clear();
        throw QuitRequested{};
    });
}

void PrintUsage(std::ostream& out, bool ansiColours) {
    ShowUsage();
    out << console::RenderRows(console::CurrentScreen(), 1, kUsageLastRow, ansiColours);
    out.flush();
}

// Options with no names after them, or among the names a word that looks like an option but
// is none, an option out of its place, or --help and --version beside other words. Taken as
// a name it would open a file nobody meant. Empty when every word is a name.
std::string RefusedOption(const RestoraOptions& options) {
    const std::vector<std::string>& tail = options.words;
    if (tail.empty()) return "the database and old-record file names are missing";
    for (const std::string& word : tail) {
        if (!word.starts_with("--")) continue;
        if (word == "--help" || word == "--version") return word + " goes alone";
        if (word == "--dry-run" || word == "--force") return word + " goes before the names";
        return "unknown option '" + word + "'";
    }
    return {};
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

int RunTail(const std::vector<std::string>& tail, std::ostream& out, std::ostream& err,
            bool ansiColours, dbfile::FileOps& ops) {
    try {
        ArmQuit();
        if (tail.empty()) {
            PrintUsage(out, ansiColours);
            return 0;
        }
        if (tail == std::vector<std::string>{"--help"}) {
            out << HelpText();
            return 0;
        }
        if (tail == std::vector<std::string>{"--version"}) {
            out << package::VersionText("restora", kVersionText);
            return 0;
        }
        const RestoraOptions options = ReadOptions(tail);
        if (const std::string problem = RefusedOption(options); !problem.empty()) {
            err << WrongArgumentsText(problem);
            return 2;
        }
        const std::vector<std::string> words = SplitCommandTail(options.words);
        const std::string databaseName = words.empty() ? std::string() : words[0];
        const std::string oldRecordFileName = words.size() > 1 ? words[1] : std::string();
        const dbfile::FieldTable fields = dbfile::ReadHeader(databaseName, ops);
        if (options.dryRun) {
            PreviewRestore(databaseName, oldRecordFileName, fields, out, ops, options.lengths);
        } else {
            RestoreRecords(databaseName, oldRecordFileName, fields, ops, options.lengths);
        }
        return 0;
    } catch (const QuitRequested& quit) {
        err.clear();  // a write the quit signal cut short does not keep this one back
        if (quit.restoring) err << InterruptedText(quit.recordsWritten);
        return console::QuitStatus();
    } catch (const dbfile::FileError& failure) {
        err << console::ShownText(failure.what()) << '\n';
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
    } catch (const std::exception& failure) {
        std::cerr << "restora: " << console::ShownText(failure.what()) << '\n';
        return 1;
    }
}

}  // namespace undo
