#pragma once
// The command line of the replace program: none (the screens), --help, --version, or the
// options of a run without screens.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace replace {

// --color: whether a preview line shows its changed spans in colour.
enum class ColourChoice { kAuto, kAlways, kNever };

struct BatchOptions {
    std::string databaseName;              // NAME of NAME.HDR and NAME.DTA
    std::vector<std::string> searchFiles;  // their entries come first, file by file
    std::vector<std::string> entryTexts;   // one entry each, as a line of a search text file
    std::string oldRecordFileName;         // empty: no old-record file
    std::string saveFileName;              // empty: no save file
    bool dryRun = false;                   // list the changes, write nothing
    bool force = false;                    // an existing old-record file may be replaced
    bool utf8 = false;                     // search texts are UTF-8, made into code page 437
    bool regex = false;                    // search texts are patterns
    bool everyOccurrence = false;          // --all: replace every occurrence, not the first
    bool everyEntry = false;               // apply every matching entry, not the first
    bool quiet = false;                    // no progress line and no summary line
    bool report = false;                   // a line for each entry after the run
    bool json = false;                     // JSON objects on standard output, not text
    ColourChoice colour = ColourChoice::kAuto;
    bool confirm = false;  // each record's change asked on the terminal first
    // The locale says that the command line's texts are UTF-8: the --entry texts are then
    // converted to code page 437 as with --utf8. Set by the program, not by an option.
    bool commandLineUtf8 = false;
};

struct Command {
    enum class Kind { kScreens, kHelp, kVersion, kBatch, kWrong };
    Kind kind = Kind::kScreens;
    BatchOptions batch;   // kBatch
    std::string problem;  // kWrong: what is wrong with the arguments
};

Command ParseCommand(std::span<const std::string> arguments);

// Whether the preview's changed spans are shown in colour: always or never as asked; for
// auto, only on a terminal, and neither when NO_COLOR is set to anything but an empty text
// nor when TERM is unset, empty or "dumb" (a terminal that takes no escape sequences).
bool UsesColour(ColourChoice choice, bool outputIsTerminal, const char* noColour, const char* term);

// The text of --help, ending with a line end.
std::string HelpText();
// Standard error's text for wrong arguments: the problem, then where to find help.
std::string WrongArgumentsText(std::string_view problem);

}  // namespace replace
