/*
 * Turns the words of the command line into a Command, and holds the help text, the wrong-argument
 * message and the choice of colour. ReadBatchOptions walks the words with a Reader; each option is
 * looked up in kOptionWords, Apply fetches its value, and the table's function stores it in the
 * Reader's command. A problem does not stop the walk: the first one is kept, and reading goes on
 * so that a later --help or --version can still answer. Rules between options are checked only
 * after the last word, as options may come in any order.
 */
#include "replace/batch_options.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "console/option_words.h"
#include "console/shown_text.h"

namespace replace {
namespace {

// The state of one pass over the arguments, handed to every function that sets an option. It only
// views the arguments, so they must outlive it.
struct Reader {
    std::span<const std::string> arguments;
    // Index of the first word not yet read. Both the loop in ReadBatchOptions and Value move it
    // on, so a word taken as a value is not read again as an option.
    size_t next = 0;
    Command command;
    // Kept apart from command.kind, so that a refusal, earlier or later, cannot displace the
    // answer.
    std::optional<Command::Kind> answer;  // the first --help or --version
    // Whether the option has set its target yet: SetOnce needs this to tell a second use, and
    // CheckCombination to tell a missing database.
    bool databaseSeen = false, oldSeen = false, saveSeen = false;

    // Only records the problem; the caller goes on or returns by itself, and values stored
    // afterwards do no harm, as the command stays kWrong.
    void Refuse(std::string problem) {
        if (command.kind == Command::Kind::kWrong) return;  // the first problem is the one told
        command.kind = Command::Kind::kWrong;
        command.problem = std::move(problem);
    }

    // The value of an option given as "--name VALUE" or "--name=VALUE".
    std::optional<std::string> Value(std::string_view option, std::optional<std::string> given) {
        // An inline value counts even when it is empty: "--old=" gives an empty text and does not
        // reach for the next word.
        if (given) return given;
        // The next word is taken whatever it looks like, so "--old --force" names a file "--force"
        // and "--search -" gets its dash.
        if (next < arguments.size()) return arguments[next++];
        Refuse(std::string(option) + " needs a value");
        return std::nullopt;
    }

    void SetOnce(std::string& target, std::string_view option, std::string value, bool& seen) {
        if (seen) Refuse(std::string(option) + " is given more than once");
        seen = true;
        target = std::move(value);
    }

    void Answer(Command::Kind kind) {
        if (!answer) answer = kind;
    }
};

// What an option word takes after it.
enum class Takes {
    kNothing,
    kValue,
    // A name: an empty one would quietly mean "none" (no old-record file and so no conflict
    // with --dry-run, say), so it is refused.
    kName,
};

// One option of the table: its long name, its one-letter short form (0 for none), what it
// takes and what it sets, given the value (empty for kNothing).
struct OptionWord {
    std::string_view name;
    char shortForm;
    Takes takes;
    // A plain function pointer, so the table's lambdas can capture nothing and work through the
    // reader alone. The name is passed along for use in refusals.
    void (*set)(Reader& reader, std::string_view name, std::string value);
};

// One function is made for each flag, all with the signature the table asks for. Giving a flag
// twice just sets it again and is no error.
template <bool BatchOptions::*flag>
void SetFlag(Reader& reader, std::string_view, std::string) {
    reader.command.batch.*flag = true;
}

// Names other than "-" may be repeated, and they are kept in the order given.
void AddSearchFile(Reader& reader, std::string_view, std::string name) {
    std::vector<std::string>& files = reader.command.batch.searchFiles;
    // Standard input can be read once.
    if (name == "-" && std::find(files.begin(), files.end(), "-") != files.end()) {
        reader.Refuse("--search - is given more than once");
    }
    files.push_back(std::move(name));
}

void SetColour(Reader& reader, std::string_view name, std::string value) {
    // The option takes kValue, not kName, so an empty value gets as far as this and is refused
    // with the list of choices. The words must match exactly, small letters included.
    if (value == "auto") {
        reader.command.batch.colour = ColourChoice::kAuto;
    } else if (value == "always") {
        reader.command.batch.colour = ColourChoice::kAlways;
    } else if (value == "never") {
        reader.command.batch.colour = ColourChoice::kNever;
    } else {
        reader.Refuse(std::string(name) + " takes auto, always or never, not '" + value + "'");
    }
}

// --help and --version answer wherever they stand, whatever else is wrong; the first of
// them is the one answered.
constexpr std::array kOptionWords = {
    OptionWord{"--database", 0, Takes::kName,
               [](Reader& r, std::string_view name, std::string value) {
                   r.SetOnce(r.command.batch.databaseName, name, std::move(value), r.databaseSeen);
               }},
    OptionWord{"--search", 0, Takes::kName, AddSearchFile},
    OptionWord{"--entry", 0, Takes::kValue,
               [](Reader& r, std::string_view, std::string value) {
                   // Stored as typed, even when empty: its four items are first looked for in
                   // ReadEntryTexts.
                   r.command.batch.entryTexts.push_back(std::move(value));
               }},
    OptionWord{"--old", 0, Takes::kName,
               [](Reader& r, std::string_view name, std::string value) {
                   r.SetOnce(r.command.batch.oldRecordFileName, name, std::move(value), r.oldSeen);
               }},
    OptionWord{"--save", 0, Takes::kName,
               [](Reader& r, std::string_view name, std::string value) {
                   r.SetOnce(r.command.batch.saveFileName, name, std::move(value), r.saveSeen);
               }},
    OptionWord{"--dry-run", 'n', Takes::kNothing, SetFlag<&BatchOptions::dryRun>},
    OptionWord{"--quiet", 'q', Takes::kNothing, SetFlag<&BatchOptions::quiet>},
    OptionWord{"--report", 0, Takes::kNothing, SetFlag<&BatchOptions::report>},
    OptionWord{"--json", 0, Takes::kNothing, SetFlag<&BatchOptions::json>},
    OptionWord{"--color", 0, Takes::kValue, SetColour},
    OptionWord{"--confirm", 0, Takes::kNothing, SetFlag<&BatchOptions::confirm>},
    OptionWord{"--utf8", 0, Takes::kNothing, SetFlag<&BatchOptions::utf8>},
    OptionWord{"--force", 0, Takes::kNothing, SetFlag<&BatchOptions::force>},
    OptionWord{"--regex", 0, Takes::kNothing, SetFlag<&BatchOptions::regex>},
    OptionWord{"--all", 0, Takes::kNothing, SetFlag<&BatchOptions::everyOccurrence>},
    OptionWord{"--every-entry", 0, Takes::kNothing, SetFlag<&BatchOptions::everyEntry>},
    OptionWord{"--help", 'h', Takes::kNothing,
               [](Reader& r, std::string_view, std::string) { r.Answer(Command::Kind::kHelp); }},
    OptionWord{"--version", 'V', Takes::kNothing,
               [](Reader& r, std::string_view, std::string) { r.Answer(Command::Kind::kVersion); }},
};

// Null when the table has no such option; ReadLongOption tests for it before use.
const OptionWord* LongOption(std::string_view name) {
    return console::LongOptionWord(kOptionWords, name);
}

const OptionWord* ShortOption(char letter) {
    return console::ShortOptionWord(kOptionWords, letter);
}

// Gives an option its value: the one after "=", else (when it takes one) the next word.
void Apply(Reader& reader, const OptionWord& option, std::optional<std::string> inlineValue) {
    if (option.takes == Takes::kNothing) {
        // "--quiet=yes" is refused and the flag left unset; without a value the setter gets an
        // empty text, which it ignores.
        if (inlineValue) {
            reader.Refuse(std::string(option.name) + " takes no value");
        } else {
            option.set(reader, option.name, {});
        }
        return;
    }
    std::optional<std::string> value = reader.Value(option.name, std::move(inlineValue));
    // Value has already recorded the problem, so there is nothing to add.
    if (!value) return;
    // Catches both "--old=" and "--old ''". CheckCombination relies on it: there, an empty file
    // name means that the option was not given.
    if (option.takes == Takes::kName && value->empty()) {
        reader.Refuse(std::string(option.name) + " needs a name, not an empty value");
        return;
    }
    option.set(reader, option.name, std::move(*value));
}

// --name or --name=VALUE.
void ReadLongOption(Reader& reader, const std::string& word) {
    // Only the first "=" parts name and value, so "--entry=STREET,C,A=1,B" keeps "STREET,C,A=1,B".
    // Without one, equals is npos and the name is the whole word.
    const size_t equals = word.find('=');
    const std::string name = word.substr(0, equals);
    const OptionWord* option = LongOption(name);
    if (!option) {
        reader.Refuse("unknown option '" + name + "'");
        return;
    }
    // No value and an empty one must stay apart here: nullopt lets Apply take the next word, an
    // empty text does not.
    Apply(reader, *option,
          equals == word.npos ? std::nullopt : std::optional(word.substr(equals + 1)));
}

// -n, or short forms bundled as in -nq, each as if given alone. A word with a letter that is
// no short form is told whole: "-x=1" is no option of the table, "-nx" is no bundle of them.
void ReadShortOptions(Reader& reader, const std::string& word) {
    // The whole word is checked before any letter is applied, so a bad bundle sets nothing, and
    // the result of ShortOption can be used below without a test for null.
    if (!console::IsShortOptionBundle(kOptionWords, word)) {
        reader.Refuse("unknown option '" + word + "'");
        return;
    }
    // Starts at 1 to pass over the dash: "-nq" applies --dry-run at i = 1 and --quiet at i = 2.
    for (size_t i = 1; i < word.size(); ++i) Apply(reader, *ShortOption(word[i]), std::nullopt);
}

// Since Refuse keeps the first problem, the order of these tests decides which of several is told,
// and one met while reading the words goes before them all.
void CheckCombination(Reader& reader) {
    const BatchOptions& options = reader.command.batch;
    if (!reader.databaseSeen) reader.Refuse("--database is needed");
    if (options.searchFiles.empty() && options.entryTexts.empty()) {
        reader.Refuse("at least one --search or --entry is needed");
    }
    if (options.dryRun && !options.oldRecordFileName.empty()) {
        reader.Refuse("--dry-run writes no old-record file: --old cannot go with it");
    }
    if (options.dryRun && !options.saveFileName.empty()) {
        reader.Refuse("--dry-run writes no save file: --save cannot go with it");
    }
    if (options.confirm && options.dryRun) {
        reader.Refuse(
            "--dry-run changes nothing, so --confirm has nothing to ask: they cannot "
            "go together");
    }
    if (options.confirm && options.json) {
        reader.Refuse(
            "--json is for programs and --confirm asks a person: they cannot go "
            "together");
    }
    if (options.confirm && std::find(options.searchFiles.begin(), options.searchFiles.end(), "-") !=
                               options.searchFiles.end()) {
        reader.Refuse(
            "--confirm reads the answers from standard input: --search - cannot go "
            "with it");
    }
}

// A plain word is never the database: saying how it is named helps more than "unknown".
std::string StrayNameProblem(const std::string& word) {
    return "'" + word + "' is a name without its option; a database is named with --database " +
           word;
}

Command ReadBatchOptions(std::span<const std::string> arguments) {
    Reader reader;
    reader.arguments = arguments;
    reader.command.kind = Command::Kind::kBatch;
    bool optionsEnded = false;
    while (reader.next < arguments.size()) {
        const std::string& word = arguments[reader.next++];
        // After "--" each word is taken for a name, and a name by itself is refused, so nothing
        // that follows it can set an option. The exact "--" is tested before the prefix, or it
        // would be looked up as a long option.
        if (optionsEnded || !word.starts_with('-')) {
            reader.Refuse(StrayNameProblem(word));
        } else if (word == "--") {
            optionsEnded = true;
        } else if (word.starts_with("--")) {
            ReadLongOption(reader, word);
        } else {
            ReadShortOptions(reader, word);
        }
    }
    // Tested before the combinations and returned in place of the command, so "--help" alone is
    // not refused for want of a database, and problems met on the way are dropped.
    if (reader.answer) return {*reader.answer, {}, {}};
    CheckCombination(reader);
    return reader.command;
}

}  // namespace

bool UsesColour(ColourChoice choice, bool outputIsTerminal, const char* noColour,
                const char* term) {
    // "always" and "never" settle it at once; the terminal and the two variables' texts count for
    // auto only.
    if (choice != ColourChoice::kAuto) return choice == ColourChoice::kAlways;
    // A text that is set but empty counts as not set.
    const bool noColourAsked = noColour != nullptr && noColour[0] != '\0';
    // The test for null has to come first, as a string_view must not be made from a null pointer.
    // On a terminal with noColour null, a term of "xterm" gives colour, while "dumb", an empty
    // text or null gives none.
    const bool dumbTerminal =
        term == nullptr || std::string_view(term).empty() || std::string_view(term) == "dumb";
    return outputIsTerminal && !noColourAsked && !dumbTerminal;
}

Command ParseCommand(std::span<const std::string> arguments) {
    // No arguments is no mistake: the default Command is returned without the option checks, which
    // would refuse it for the missing --database.
    if (arguments.empty()) return {};
    return ReadBatchOptions(arguments);
}

// Written by hand and not drawn from kOptionWords, so an option added or changed in the table
// needs its lines changed here too. The same holds for the limit of 100 entries and the exit
// statuses it tells of.
std::string HelpText() {
    return "Usage: swapwright\n"
           "  or:  swapwright --database NAME (--search FILE|--entry ITEMS)... [OPTION]...\n"
           "  or:  swapwright --help | --version\n"
           "Search and replace in chosen fields of every record of a flat-file database\n"
           "(NAME.HDR and NAME.DTA), keeping the old records for undoing the run.\n"
           "\n"
           "Without arguments swapwright runs on the full screen and asks for everything\n"
           "there. With --database it runs the same pass without any screen, for scripts.\n"
           "\n"
           "Options:\n"
           "  --database NAME  the database NAME.HDR and NAME.DTA\n"
           "  --search FILE    take the entries of a search text file (may be repeated;\n"
           "                   - for standard input; a FIFO or <(...) will do too)\n"
           "  --entry ITEMS    one entry of four items: field,case flag,search,replace\n"
           "                   (may be repeated; read after the --search files, in order)\n"
           "  --old FILE       write the old-record file, for undoing the run with restora\n"
           "  --force          replace an old-record file that exists (the undo of a run)\n"
           "  --save FILE      write the entries as a search text save file\n"
           "  --dry-run, -n    write nothing; list each record that would change\n"
           "  --quiet, -q      print no progress line and no summary (failures still)\n"
           "  --report         after the run, a line for each entry: what it changed\n"
           "  --json           JSON objects a line for programs: each change, the summary\n"
           "  --color WHEN     the changed text of each preview line in colour, removed\n"
           "                   red and inserted green: auto (on a terminal), always, never\n"
           "  --confirm        show each record's change on the terminal and ask first:\n"
           "                   y makes it, n leaves the record, a makes the rest, q stops\n"
           "  --utf8           search texts are UTF-8 and are converted to code page 437\n"
           "  --regex          search texts are PCRE2 patterns; $1, ${name}, $$ in replace\n"
           "  --all            replace every occurrence in the field, not only the first\n"
           "  --every-entry    apply every matching entry in list order, each to the\n"
           "                   record as the entries before it left it, not only the first\n"
           "  --help, -h       show this help and exit, wherever it stands\n"
           "  --version, -V    show the version and exit, wherever it stands\n"
           "\n"
           "At most 100 entries; each must name a field of the database and have the case\n"
           "flag C or blank. At the end one summary line goes to standard output;\n"
           "failures go to standard error. Short options may be bundled (-nq); a value\n"
           "may follow its option after '=' (--old=FILE). A word after -- is never an\n"
           "option.\n"
           "\n"
           "Exit status:\n"
           "  0      the run ended, or was ended by F10\n"
           "  1      a failure was reported\n"
           "  2      wrong arguments, an entry refused, a pattern that does not compile,\n"
           "         or an old-record file that exists without --force\n"
           "  128+N  ended by signal N (SIGINT, SIGTERM or SIGHUP)\n"
           "\n"
           "Examples:\n"
           "  swapwright --database PHONES --entry 'STREET,C,ELMCREST,Ashdown' --dry-run\n"
           "  swapwright --database PHONES --entry 'STREET,C,ELMCREST,Ashdown' \\\n"
           "      --old PHONES.OLD\n"
           "  restora PHONES PHONES.OLD\n";
}

std::string WrongArgumentsText(std::string_view problem) {
    // The problem may quote words just as they were typed, so it goes through ShownText before it
    // is printed; the fixed text around it does not need to.
    return "swapwright: " + console::ShownText(problem) +
           "\n"
           "Try 'swapwright --help' for more information.\n";
}

}  // namespace replace
