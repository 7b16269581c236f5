/*
 * Turns the words of the command line into a Command, and holds the help and error texts that go
 * with it. ReadBatchOptions walks the words once; ReadOption acts on each option and may take the
 * following word as its value through the Reader, whose position the loop shares. Problems do not
 * stop the walk: the first is kept in the command and later ones are dropped, so that a --help
 * further on can still be answered. Checks that need the whole command line run after the last
 * word.
 */
#include "replace/batch_options.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "console/shown_text.h"

namespace replace {
namespace {

// The state of one walk over the arguments. The span does not own the strings, so they must
// outlive the Reader; what goes into the command is copied.
struct Reader {
    std::span<const std::string> arguments;
    size_t next = 0;
    Command command;

    void Refuse(std::string problem) {
        if (command.kind == Command::Kind::kWrong) return;  // the first problem is the one told
        command.kind = Command::Kind::kWrong;
        command.problem = std::move(problem);
    }

    // The value of an option given as "--name VALUE" or "--name=VALUE".
    std::optional<std::string> Value(std::string_view option, std::optional<std::string> given) {
        if (given) return given;
        // The following word is taken whatever it looks like, so --search - gets its dash, and
        // next moves past it so that the main loop does not read it as an option.
        if (next < arguments.size()) return arguments[next++];
        Refuse(std::string(option) + " needs a value");
        return std::nullopt;
    }

    // A name option's value: an empty one would quietly mean "none" (no old-record file
    // and so no conflict with --dry-run, say), so it is refused.
    std::optional<std::string> Name(std::string_view option, std::optional<std::string> given) {
        std::optional<std::string> value = Value(option, std::move(given));
        // Only a value that is present and empty is refused here, such as the one from --old=.
        // When there is none, Value has already recorded the problem.
        if (value && value->empty()) {
            Refuse(std::string(option) + " needs a name, not an empty value");
            return std::nullopt;
        }
        return value;
    }

    // Stores the value of an option that may stand only once. The caller's value is read before
    // this runs, so for a second --old without a value the missing value is the problem told, not
    // the repetition.
    void SetOnce(std::string& target, std::string_view option, std::optional<std::string> value,
                 bool& seen) {
        if (seen) Refuse(std::string(option) + " is given more than once");
        // Set even when the value was refused: the option was given, and a later one counts as a
        // repetition.
        seen = true;
        if (value) target = std::move(*value);
    }
};

// Rules that no single option can decide, since options come in any order. The order of the checks
// matters: with nothing but --dry-run given, the missing database is told and the missing entries
// are not. A problem found while reading goes before all of these.
void CheckCombination(Reader& reader, bool databaseSeen) {
    const BatchOptions& options = reader.command.batch;
    if (!databaseSeen) reader.Refuse("--database is needed");
    if (options.searchFiles.empty() && options.entryTexts.empty()) {
        reader.Refuse("at least one --search or --entry is needed");
    }
    if (options.dryRun && !options.oldRecordFileName.empty()) {
        reader.Refuse("--dry-run writes no old-record file: --old cannot go with it");
    }
    if (options.dryRun && !options.saveFileName.empty()) {
        reader.Refuse("--dry-run writes no save file: --save cannot go with it");
    }
}

// The long option a short one stands for; the word itself when it is none.
std::string LongForm(const std::string& word) {
    if (word == "-h") return "--help";
    if (word == "-n") return "--dry-run";
    if (word == "-q") return "--quiet";
    return word;
}

// Must agree with the branches of ReadOption that call Value or Name. An option left out here
// would still work as --name VALUE, but --name=VALUE would be refused.
bool TakesValue(std::string_view option) {
    return option == "--database" || option == "--search" || option == "--entry" ||
           option == "--old" || option == "--save";
}

// A plain word is never the database: saying how it is named helps more than "unknown".
std::string StrayNameProblem(const std::string& word) {
    return "'" + word + "' is a name without its option; a database is named with --database " +
           word;
}

// Acts on one option in its long form, with the text after its equals sign if it had one. The
// three seen flags belong to the caller because they must last from one option to the next.
void ReadOption(Reader& reader, std::string option, std::optional<std::string> inlineValue,
                bool& databaseSeen, bool& oldSeen, bool& saveSeen) {
    BatchOptions& options = reader.command.batch;
    // Tested before the names, so that --dry-run=no is refused instead of switching the dry run
    // on.
    if (!TakesValue(option) && inlineValue) {
        reader.Refuse(option + " takes no value");
    } else if (option == "--database") {
        reader.SetOnce(options.databaseName, option, reader.Name(option, inlineValue),
                       databaseSeen);
    } else if (option == "--old") {
        reader.SetOnce(options.oldRecordFileName, option, reader.Name(option, inlineValue),
                       oldSeen);
    } else if (option == "--save") {
        reader.SetOnce(options.saveFileName, option, reader.Name(option, inlineValue), saveSeen);
    } else if (option == "--search") {
        if (auto value = reader.Name(option, inlineValue)) {
            // Standard input can be read once.
            if (*value == "-" && std::find(options.searchFiles.begin(), options.searchFiles.end(),
                                           "-") != options.searchFiles.end()) {
                reader.Refuse("--search - is given more than once");
            }
            // A repeated dash is added as well, which does no harm: the command is already kWrong.
            options.searchFiles.push_back(*value);
        }
    } else if (option == "--entry") {
        // Uses Value and not Name, so an empty entry text passes this point and is kept in the
        // list.
        if (auto value = reader.Value(option, inlineValue)) options.entryTexts.push_back(*value);
    } else if (option == "--dry-run") {
        options.dryRun = true;
    } else if (option == "--quiet") {
        options.quiet = true;
    } else if (option == "--report") {
        options.report = true;
    } else if (option == "--json") {
        options.json = true;
    } else if (option == "--utf8") {
        options.utf8 = true;
    } else if (option == "--force") {
        options.force = true;
    } else if (option == "--regex") {
        options.regex = true;
    } else if (option == "--all") {
        options.everyOccurrence = true;
    } else if (option == "--every-entry") {
        options.everyEntry = true;
    } else if (option.starts_with("-")) {
        // A single dash standing alone also ends here, as it starts with one; as the value of
        // --search it has been taken before.
        reader.Refuse("unknown option '" + option + "'");
    } else {
        reader.Refuse(StrayNameProblem(option));
    }
}

// --help and --version answer wherever they stand, whatever else is wrong; the first of
// them is the one answered.
Command ReadBatchOptions(std::span<const std::string> arguments) {
    Reader reader{arguments, 0, {}};
    // Starts as kBatch; from here only Refuse changes the kind, and it never changes it back.
    reader.command.kind = Command::Kind::kBatch;
    std::optional<Command::Kind> answer;
    bool databaseSeen = false, oldSeen = false, saveSeen = false, optionsEnded = false;
    // next can advance twice in one round: for --database PHONES -n the option is word 0, Value
    // takes word 1, and the next round starts at word 2.
    while (reader.next < arguments.size()) {
        std::string option = arguments[reader.next++];
        // No argument is accepted without an option, so each word after the double dash is
        // refused, even --help. A double dash that follows an option needing a value is that value
        // and does not end the options.
        if (optionsEnded) {
            reader.Refuse(StrayNameProblem(option));
            continue;
        }
        if (option == "--") {
            optionsEnded = true;
            continue;
        }
        option = LongForm(option);
        if (option == "--help" || option == "--version") {
            if (!answer)
                answer = option == "--help" ? Command::Kind::kHelp : Command::Kind::kVersion;
            continue;
        }
        std::optional<std::string> inlineValue;
        // Splits at the first equals sign only, so --entry=CITY,C,a=b,c gives the value
        // CITY,C,a=b,c. Words with a single dash are not split and are refused whole, as in -n=1.
        if (const size_t equals = option.find('=');
            option.starts_with("--") && equals != option.npos) {
            // The value must be copied out before resize cuts it off the option.
            inlineValue = option.substr(equals + 1);
            option.resize(equals);
        }
        ReadOption(reader, std::move(option), std::move(inlineValue), databaseSeen, oldSeen,
                   saveSeen);
    }
    // A fresh command is returned, so neither the options read so far nor a recorded problem
    // reaches the caller.
    if (answer) return {*answer, {}, {}};
    CheckCombination(reader, databaseSeen);
    return reader.command;
}

}  // namespace

// The arguments must come without the program's own name: an empty list is what selects the
// screens, through the default kind of Command, and a name in front would be refused as a stray
// word.
Command ParseCommand(std::span<const std::string> arguments) {
    if (arguments.empty()) return {};
    return ReadBatchOptions(arguments);
}

// The option names are repeated here by hand, so a change in LongForm, TakesValue or ReadOption
// needs one here too. The limit of 100 entries is only told here; ParseCommand does not count
// them.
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
           "                   - for standard input, a pipe or a file)\n"
           "  --entry ITEMS    one entry of four items: field,case flag,search,replace\n"
           "                   (may be repeated; read after the --search files, in order)\n"
           "  --old FILE       write the old-record file, for undoing the run with restora\n"
           "  --force          replace an old-record file that exists (the undo of a run)\n"
           "  --save FILE      write the entries as a search text save file\n"
           "  --dry-run, -n    write nothing; list each record that would change\n"
           "  --quiet, -q      print no progress line and no summary (failures still)\n"
           "  --report         after the run, a line for each entry: what it changed\n"
           "  --json           JSON objects a line for programs: each change, the summary\n"
           "  --utf8           search texts are UTF-8 and are converted to code page 437;\n"
           "                   a search text file's lines may end in LF alone\n"
           "  --regex          search texts are PCRE2 patterns; $1, ${name}, $$ in replace\n"
           "  --all            replace every occurrence in the field, not only the first\n"
           "  --every-entry    apply every matching entry in list order, each to the\n"
           "                   record as the entries before it left it, not only the first\n"
           "  --help, -h       show this help and exit, wherever it stands\n"
           "  --version        show the version and exit, wherever it stands\n"
           "\n"
           "At most 100 entries; each must name a field of the database and have the case\n"
           "flag C or blank. At the end one summary line goes to standard output;\n"
           "failures go to standard error. A word after -- is never an option.\n"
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

// The problem can quote words of the command line, so it goes through ShownText before it is
// printed.
std::string WrongArgumentsText(std::string_view problem) {
    return "swapwright: " + console::ShownText(problem) +
           "\n"
           "Try 'swapwright --help' for more information.\n";
}

}  // namespace replace
