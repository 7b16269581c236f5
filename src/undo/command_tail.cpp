#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "console/option_words.h"
#include "undo/restora.h"

namespace undo {

std::vector<std::string> ReadCommandTail(int argc, const char* const* argv) {
    std::vector<std::string> tail;
    for (int i = 1; i < argc; ++i) tail.emplace_back(argv[i]);
    return tail;
}

std::vector<std::string> SplitCommandTail(const std::vector<std::string>& tail) {
    const size_t kept = std::min(tail.size(), static_cast<size_t>(kMaxWords));
    return std::vector<std::string>(tail.begin(), tail.begin() + static_cast<long>(kept));
}

namespace {

// The first thing wrong with the words of an option is the one told.
void Wrong(RestoraOptions& options, std::string problem) {
    if (options.wrongOption.empty()) options.wrongOption = std::move(problem);
}

// A missing or empty name would quietly mean no redo log, and a second one would leave the
// first unwritten, so both are wrong.
void SetRedoLogName(RestoraOptions& options, std::string name) {
    if (name.empty()) {
        Wrong(options, "--old needs a file name, not an empty word");
    } else if (!options.redoLogName.empty()) {
        Wrong(options, "--old is given more than once");
    } else {
        options.redoLogName = std::move(name);
    }
}

void Ask(RestoraOptions& options, Request request) {
    if (options.request == Request::kRestore) options.request = request;
}

// One option of the table: its long name, its one-letter short form (0 for none), whether it
// takes a value (the next word, or the text after "=") and what it sets.
struct OptionWord {
    std::string_view name;
    char shortForm;
    bool takesValue;
    void (*set)(RestoraOptions& options, std::string value);
};

constexpr std::array kOptionWords = {
    OptionWord{"--dry-run", 'n', false, [](RestoraOptions& o, std::string) { o.dryRun = true; }},
    OptionWord{"--quiet", 'q', false, [](RestoraOptions& o, std::string) { o.quiet = true; }},
    OptionWord{"--json", 0, false, [](RestoraOptions& o, std::string) { o.json = true; }},
    OptionWord{"--force", 0, false,
               [](RestoraOptions& o, std::string) { o.lengths = ImageLengths::kCutOrPad; }},
    OptionWord{"--old", 0, true, SetRedoLogName},
    OptionWord{"--help", 'h', false,
               [](RestoraOptions& o, std::string) { Ask(o, Request::kHelp); }},
    OptionWord{"--version", 'V', false,
               [](RestoraOptions& o, std::string) { Ask(o, Request::kVersion); }},
};

const OptionWord* LongOption(std::string_view name) {
    return console::LongOptionWord(kOptionWords, name);
}

const OptionWord* ShortOption(char letter) {
    return console::ShortOptionWord(kOptionWords, letter);
}

void NoteUnknown(RestoraOptions& options, const std::string& word) {
    if (options.unknownOption.empty()) options.unknownOption = word;
}

// The words of the tail and where the next one is.
struct Words {
    const std::vector<std::string>& tail;
    size_t next = 0;
};

// An option's value: the text after "=", else the next word whatever it is.
void Apply(const OptionWord& option, std::optional<std::string> inlineValue, Words& words,
           RestoraOptions& options) {
    if (!option.takesValue) {
        if (inlineValue) {
            Wrong(options, std::string(option.name) + " takes no value");
        } else {
            option.set(options, {});
        }
    } else if (inlineValue) {
        option.set(options, std::move(*inlineValue));
    } else if (words.next < words.tail.size()) {
        option.set(options, words.tail[words.next++]);
    } else {
        Wrong(options, std::string(option.name) + " needs a file name");
    }
}

// --name or --name=VALUE; a word that names no option is told whole.
void ReadLongOption(const std::string& word, Words& words, RestoraOptions& options) {
    const size_t equals = word.find('=');
    const OptionWord* option = LongOption(std::string_view(word).substr(0, equals));
    if (!option) {
        NoteUnknown(options, word);
    } else {
        Apply(*option, equals == word.npos ? std::nullopt : std::optional(word.substr(equals + 1)),
              words, options);
    }
}

// -n, or short forms bundled as in -nq, each as if given alone. A word with a letter that is
// no short form ("-", "-nX") is told whole.
void ReadShortOptions(const std::string& word, Words& words, RestoraOptions& options) {
    if (!console::IsShortOptionBundle(kOptionWords, word)) {
        NoteUnknown(options, word);
        return;
    }
    for (size_t i = 1; i < word.size(); ++i) {
        Apply(*ShortOption(word[i]), std::nullopt, words, options);
    }
}

}  // namespace

// A word that begins with "-" is an option wherever it stands: taken as a name it would open
// or create a file nobody meant.
RestoraOptions ReadOptions(const std::vector<std::string>& tail) {
    RestoraOptions options;
    Words words{tail};
    bool optionsEnded = false;
    while (words.next < tail.size()) {
        const std::string& word = tail[words.next++];
        if (optionsEnded || !word.starts_with('-')) {
            options.names.push_back(word);
        } else if (word == "--") {
            optionsEnded = true;
        } else if (word.starts_with("--")) {
            ReadLongOption(word, words, options);
        } else {
            ReadShortOptions(word, words, options);
        }
    }
    return options;
}

}  // namespace undo
