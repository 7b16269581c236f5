#include "replace/driver.h"

#include <langinfo.h>
#include <locale.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <new>
#include <ostream>
#include <string_view>

#include "console/console.h"
#include "console/out_of_memory.h"
#include "console/quit.h"
#include "console/shown_text.h"
#include "console/terminal.h"
#include "dbfile/file_error.h"
#include "engine/progress.h"
#include "engine/record_pass.h"
#include "engine/search_list.h"
#include "forms/form.h"
#include "package/version.h"
#include "replace/batch.h"
#include "replace/batch_options.h"
#include "replace/file_names_form.h"
#include "replace/pairs_form.h"
#include "replace/program.h"
#include "replace/title_screens.h"

namespace replace {
namespace {

using console::FunctionKey;

// Whether the environment's locale (LC_ALL, LC_CTYPE, LANG) has UTF-8 characters, asked
// without changing the program's own locale.
bool LocaleIsUtf8() {
    const locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    if (locale == static_cast<locale_t>(nullptr)) return false;
    const bool utf8 = std::string_view(nl_langinfo_l(CODESET, locale)) == "UTF-8";
    freelocale(locale);
    return utf8;
}

// Everything one run holds, for the whole run.
struct Program {
    forms::Forms forms;
    HelpNesting helpNesting;
    FileNames names;
    dbfile::FieldTable fields;
    engine::SearchList list;
    engine::ScreenProgress progress;  // the pass's screen, with its totals as last told
};

void ArmProgramKeys(Program& program) {
    console::ArmFunctionKey(FunctionKey::kF9, [&program] { program.forms.state.continueFlag = 1; });
    console::ArmFunctionKey(FunctionKey::kF10, [] { QuitProgram(); });
    console::ArmFunctionKey(FunctionKey::kF1, {});
}

void UnbindHelp() {
    console::ArmFunctionKey(FunctionKey::kF1, {});
}

// The message line made ready for the error trap's text: blanked, cursor at its start,
// colours 12/0.
void PrepareErrorLine() {
    console::Beep();
    console::Locate(25, 1);
    console::Write(std::string(79, ' '));
    console::Locate(25, 1);
    console::SetColours(console::colour::kError);
}

std::string AskForDatabaseName(const std::string& databaseName) {
    PrepareErrorLine();
    console::Write("Database '" + databaseName + "' not found. Enter database name: ");
    console::SetColours(console::colour::kNormal);
    return console::ReadLine();
}

// A header file that does not exist is asked for again under another name, as often as it
// takes; every other failure goes on to the error trap.
dbfile::FieldTable ReadHeaderAskingForName(FileNames& names) {
    for (;;) {
        try {
            return dbfile::ReadHeader(names.databaseName);
        } catch (const dbfile::FileError& failure) {
            if (failure.code() != dbfile::error::kFileNotFound) throw;
        }
        names.databaseName = AskForDatabaseName(names.databaseName);
        // A quit pressed while the line was typed ends the program before the next try.
        console::Poll();
    }
}

FileNames TakeFileNames(Program& program) {
    DefineFileNamesForm(program.forms.table);
    forms::BuildCellMap(program.forms);
    BindFileNamesHelp(program.forms, program.helpNesting);
    FileNames names = RunFileNamesForm(program.forms);
    UnbindHelp();
    return names;
}

engine::SearchList SearchListFromPairsForm(Program& program) {
    DefinePairsForm(program.forms.table);
    forms::BuildCellMap(program.forms);
    BindFieldNamesHelp(program.forms, program.helpNesting);
    RunPairsForm(program.forms);
    UnbindHelp();
    return engine::BuildSearchListFromRows(PairsRows(program.forms.table), program.fields);
}

// The save file records the entries of the pairs form; a search text file makes none.
bool WritesSaveFile(const FileNames& names) {
    return names.searchTextFileName.empty() && !names.saveFileName.empty();
}

// The pass over the names the forms took; the save file holds the entries of the pairs form.
engine::PassSettings PassSettingsFor(const Program& program) {
    const FileNames& names = program.names;
    engine::PassSettings settings;
    settings.databaseName = names.databaseName;
    settings.fields = &program.fields;
    settings.list = &program.list;
    if (!names.searchTextFileName.empty())
        settings.searchTextFiles.push_back(names.searchTextFileName);
    if (WritesSaveFile(names)) {
        settings.saveFileName = names.saveFileName;
        settings.entriesTyped = true;
    }
    settings.oldRecordFileName = names.oldRecordFileName;
    return settings;
}

engine::SearchList TakeSearchList(Program& program) {
    if (!program.names.searchTextFileName.empty()) {
        return engine::ReadSearchTextFile(program.names.searchTextFileName, program.fields);
    }
    return SearchListFromPairsForm(program);
}

void ShowCompletionMessage(int16_t recordsNotUndoable) {
    console::Locate(22, 13);
    console::SetColours(console::colour::kNotice);
    console::WriteLine("<< JOB IS COMPLETED. PRESS F10 TO RETURN TO SYSTEM >>");
    if (recordsNotUndoable > 0) {
        console::Locate(23, 13);
        console::SetColours(console::colour::kError);
        console::Write("Records left unchanged (no undo possible): " +
                       std::to_string(recordsNotUndoable));
    }
    console::SetColours(console::colour::kNormal);
}

void RunSteps(Program& program, dbfile::FileOps& ops) {
    ArmProgramKeys(program);
    ShowTitleScreen(program.forms.state);
    ShowIntroductionScreen(program.forms.state);
    program.names = TakeFileNames(program);
    program.fields = ReadHeaderAskingForName(program.names);
    program.forms.fields = &program.fields;
    program.list = TakeSearchList(program);
    const engine::PassTotals totals =
        engine::RunPass(PassSettingsFor(program), program.progress, ops);
    ShowCompletionMessage(totals.recordsNotUndoable);
    console::WaitUntil([] { return false; });
}

// The report on a new line: the line end on row 25 scrolls rows 1 to 24 up and leaves the
// cursor on row 24, where the report is written; row 25 stays blank.
void ReportFailure(const std::string& report) {
    PrepareErrorLine();
    console::WriteLine();
    console::Write(report);
    console::SetColours(console::colour::kNormal);
}

// The failure's report, and after a failure of the pass what it changed but never wrote.
RunOutcome EndWithReport(const dbfile::FileError& failure, const engine::PassTotals& totals) {
    const std::string report = failure.what() + engine::UnwrittenChangesNote(totals);
    ReportFailure(report);
    console::Flush();
    return {1, report};
}

}  // namespace

RunOutcome RunSwapwright() {
    return RunSwapwright(dbfile::SystemFileOps());
}

RunOutcome RunSwapwright(dbfile::FileOps& ops) {
    Program program;
    try {
        try {
            RunSteps(program, ops);
        } catch (const console::Quit&) {
            console::Flush();
            return {console::QuitStatus(), ""};
        }
    } catch (const dbfile::FileError& failure) {
        return EndWithReport(failure, program.progress.totals());
    }
    return {0, ""};
}

int ProgramMain(std::span<const std::string> arguments, const console::BackendFactory& makeBackend,
                std::ostream& out, std::ostream& err) {
    const Command command = ParseCommand(arguments);
    switch (command.kind) {
        case Command::Kind::kScreens:
            break;
        case Command::Kind::kHelp:
            out << HelpText();
            return FinishOutput(out, err, 0);
        case Command::Kind::kVersion:
            out << package::VersionText("swapwright", kVersionText);
            return FinishOutput(out, err, 0);
        case Command::Kind::kWrong:
            err << WrongArgumentsText(command.problem);
            return 2;
        case Command::Kind::kBatch: {
            // The progress line only where a person watches it.
            const bool progressOnErr =
                !command.batch.quiet && &err == &std::cerr && ::isatty(STDERR_FILENO) == 1;
            BatchOptions options = command.batch;
            options.commandLineUtf8 = &out == &std::cout && LocaleIsUtf8();
            BatchStreams streams{out, err, progressOnErr};
            if (&out == &std::cout) streams.outFd = STDOUT_FILENO;
            streams.progressLook.sharesTerminal =
                &out == &std::cout && ::isatty(STDOUT_FILENO) == 1;
            streams.progressLook.columns = [] { return console::TerminalColumns(STDERR_FILENO); };
            // A dumb terminal, or one not named, may take no scroll region.
            if (const char* term = std::getenv("TERM");
                term != nullptr && *term != '\0' && std::string_view(term) != "dumb")
                streams.progressLook.rows = [] { return console::TerminalRows(STDERR_FILENO); };
            streams.colour =
                UsesColour(options.colour, &out == &std::cout && ::isatty(STDOUT_FILENO) == 1,
                           std::getenv("NO_COLOR"), std::getenv("TERM"));
            streams.outputIsTerminal = &out == &std::cout && ::isatty(STDOUT_FILENO) == 1;
            return RunBatch(
                options,
                options.confirm ? console::MakeAnsweringBackend : console::MakeCommandLineBackend,
                streams);
        }
    }
    RunOutcome outcome;
    try {
        console::Session session(makeBackend());
        outcome = RunSwapwright();
    } catch (const std::bad_alloc&) {
        console::ReportOutOfMemory("swapwright");  // a message built now could fail again
        return 1;
    } catch (const std::exception& failure) {
        err << "swapwright: " << console::ShownText(failure.what()) << '\n';
        return 1;
    }
    if (!outcome.report.empty())
        err << "swapwright: " << console::ShownText(outcome.report) << '\n';
    return outcome.exitStatus;
}

int ProgramMain(std::span<const std::string> arguments, const console::BackendFactory& makeBackend,
                std::ostream& err) {
    return ProgramMain(arguments, makeBackend, std::cout, err);
}

}  // namespace replace
