#pragma once
// RESTORA: writes the record images of an old-record file back into the database.

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "dbfile/database.h"
#include "dbfile/file_ops.h"

namespace undo {

inline constexpr int kMaxWords = 10;
inline constexpr const char* kVersionText = "1.0e";

// The command tail: on Linux the program's arguments after its name, each one a word as it
// stands (an empty argument is an empty word; a blank inside an argument does not split it).
std::vector<std::string> ReadCommandTail(int argc, const char* const* argv);
// Word 1 is the database name, word 2 the old-record file; at most 10 words are kept.
std::vector<std::string> SplitCommandTail(const std::vector<std::string>& tail);

// What a restore does with an image that is not as long as the database's record images.
enum class ImageLengths {
    // Write it left-aligned, padded with blanks or cut, unless every image of the file has
    // one and the same other length: that file is the log of another database, and nothing
    // of it is written (error kIllegalFunctionCall).
    kRefuseAnotherDatabasesLog,
    kCutOrPad,  // --force: write every image left-aligned, padded with blanks or cut
};

enum class Request { kRestore, kHelp, kVersion };

// What the words ask for. A word that begins with "-" is an option wherever it stands, up to
// a word "--"; every other word is a name.
struct RestoraOptions {
    Request request = Request::kRestore;  // -h, --help, -V or --version anywhere: the first
    bool dryRun = false;                  // -n, --dry-run: list what would be written back
    bool quiet = false;                   // -q, --quiet: no summary line
    bool json = false;                    // --json, with --dry-run: JSON objects a line
    ImageLengths lengths = ImageLengths::kRefuseAnotherDatabasesLog;  // --force: kCutOrPad
    std::vector<std::string> names;  // the database, the old-record file, any further names
    std::string unknownOption;       // the first word that looks like an option but is none
    std::string redoLogName;         // --old FILE: the redo log of the restore
    std::string wrongOption;         // what is wrong with the words of an option, if anything
};
RestoraOptions ReadOptions(const std::vector<std::string>& tail);

// The lines of a restore whose image was not as long as the database's record images.
struct OtherLengths {
    long lines = 0;
    long firstLine = 0;  // the line number in the file of the first of them
    size_t firstLength = 0;
    size_t imageLength = 0;  // the database's: TL
};

// The records a restore with a redo log left as they were: the redo log could not have
// given them back.
struct LeftUnrestored {
    long records = 0;
    int16_t first = 0;  // the record number of the first of them
};

// What a restore, or its preview, went through.
struct RestoreSummary {
    long lines = 0;            // the old-record lines read (and written back, or that would be)
    long written = 0;          // a restore: the records written back to the data file
    bool interrupted = false;  // a restore: a quit ended it before its last line
    OtherLengths otherLengths;
    LeftUnrestored left = {};  // with a redo log only
};

// Standard error's text for wrong arguments: the problem, then where to find help.
std::string WrongArgumentsText(std::string_view problem);

// Draws the usage screen into the console's screen model (rows 1 to 16).
void ShowUsage();
inline constexpr int kUsageLastRow = 16;
// The text of --help, each line ended.
std::string HelpText();

// Writes back every line of the old-record file, in file order, polling the console before
// each one; an image of another length is stored padded with blanks or cut. Unless lengths
// is kCutOrPad, a file whose images all have one and the same other length stops it with
// error kIllegalFunctionCall before anything is written. A last line cut short (its image ended by
// the end of the data before its closing quote, and shorter than TL) stops it with error
// kInputPastEnd saying how many lines before it were written back. A quit (F10 or a quit
// signal) between two lines ends it as its last line does, and the summary says so. Records go
// to the data file through a change writer, which writes and syncs what was held however this
// ends; a failure is raised with any failure of that end and, when records read were never
// written back, how many. With a redo log name, each record's image as it stands is first logged
// to that file, created new, as the old-record file of a pass is (see RedoLog); a record it could
// not give back is left as it is and counted.
RestoreSummary RestoreRecords(const std::string& databaseName, const std::string& oldRecordFileName,
                              const dbfile::FieldTable& fields,
                              dbfile::FileOps& ops = dbfile::SystemFileOps(),
                              ImageLengths lengths = ImageLengths::kRefuseAnotherDatabasesLog,
                              const std::string& redoLogName = {});

// Reads the old-record file as RestoreRecords does, in the same order and with the same
// failures, and writes nothing: a missing data file is not created but read as empty. Prints
// on out one line per record that the restore would change, naming every field whose value
// would change, then (unless quiet) "would restore N records, M already as in the log"; N
// counts every line of the file, M those whose image the record already holds when its turn
// comes.
struct PreviewOptions {
    ImageLengths lengths = ImageLengths::kRefuseAnotherDatabasesLog;
    bool quiet = false;
    // One JSON object a line, as swapwright --json writes them: a change for each field that
    // would change, then the summary.
    bool json = false;
};
RestoreSummary PreviewRestore(const std::string& databaseName, const std::string& oldRecordFileName,
                              const dbfile::FieldTable& fields, std::ostream& out,
                              dbfile::FileOps& ops = dbfile::SystemFileOps(),
                              PreviewOptions options = {});

// A whole run over the command tail, inside an existing console Session: the usage screen
// (printed to out, with colours when ansiColours), or the restore. Returns the exit status:
// 0 for success, the usage screen or F10; 128 + the signal's number after a quit signal; 1
// for a failure reported on err, or output that out could not take; 2 for a word beginning
// with "-" that is no option, or no names, reported on err before anything is opened.
// -h, --help, -V or --version anywhere prints the help text or the version. Every message on
// err begins with "restora: ".
int RunRestora(const std::vector<std::string>& tail, std::ostream& out, std::ostream& err,
               bool ansiColours, dbfile::FileOps& ops = dbfile::SystemFileOps());

// main: a command-line console on the terminal, then RunRestora on the real streams.
int RestoraMain(int argc, const char* const* argv);

}  // namespace undo
