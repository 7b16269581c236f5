#pragma once
// RESTORA: writes the record images of an old-record file back into the database.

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

// What the words before the names ask for. An option is a word of its own and stands before
// the database name.
// What a restore does with an image that is not as long as the database's record images.
enum class ImageLengths {
    kMustMatch,  // stop before writing it (error 5): it comes from another database or an edit
    kCutOrPad,   // write it left-aligned, padded with blanks or cut
};

struct RestoraOptions {
    bool dryRun = false;  // --dry-run: list what would be written back, write nothing
    ImageLengths lengths = ImageLengths::kMustMatch;  // --force: kCutOrPad
    std::vector<std::string> words;  // the tail from the first word that is no option
};
RestoraOptions ReadOptions(const std::vector<std::string>& tail);

// Standard error's text for wrong arguments: the problem, then where to find help.
std::string WrongArgumentsText(std::string_view problem);

// Draws the usage screen into the console's screen model (rows 1 to 16).
void ShowUsage();
inline constexpr int kUsageLastRow = 16;
// The text of --help, each line ended.
std::string HelpText();

// Writes back every line of the old-record file, in file order, polling the console before
// each one. A line whose record number is not whole, or (unless lengths is kCutOrPad) whose
// image is not TL bytes long, stops it with error 5 before that line is written; a last line
// cut short stops it with error 62 saying how many lines before it were written back. The
// data file is flushed and synced however this ends.
void RestoreRecords(const std::string& databaseName, const std::string& oldRecordFileName,
                    const dbfile::FieldTable& fields,
                    dbfile::FileOps& ops = dbfile::SystemFileOps(),
                    ImageLengths lengths = ImageLengths::kMustMatch);

// Reads the old-record file as RestoreRecords does, in the same order and with the same
// failures, and writes nothing: a missing data file is not created but read as empty. Prints
// on out one line per record that the restore would change, naming every field whose value
// would change, then "would restore N records, M already as in the log"; N counts every line
// of the file, M those whose image the record already holds when its turn comes.
void PreviewRestore(const std::string& databaseName, const std::string& oldRecordFileName,
                    const dbfile::FieldTable& fields, std::ostream& out,
                    dbfile::FileOps& ops = dbfile::SystemFileOps(),
                    ImageLengths lengths = ImageLengths::kMustMatch);

// F10 (or a quit signal) while RESTORA runs. A restore it cuts short fills in how far it got.
struct QuitRequested {
    bool restoring = false;   // the data file was open for the restore
    long recordsWritten = 0;  // old-record lines written back until then
};

// A whole run over the command tail, inside an existing console Session: the usage screen
// (printed to out, with colours when ansiColours), or the restore. Returns the exit status:
// 0 for success, the usage screen or F10; 128 + the signal's number after a quit signal; 1
// for a failure reported on err, or output that out could not take; 2 for a word beginning
// with "--" that is no option, reported on err. A tail of only "--help" prints the help
// text, only "--version" the version.
int RunRestora(const std::vector<std::string>& tail, std::ostream& out, std::ostream& err,
               bool ansiColours, dbfile::FileOps& ops = dbfile::SystemFileOps());

// main: a command-line console on the terminal, then RunRestora on the real streams.
int RestoraMain(int argc, const char* const* argv);

}  // namespace undo
