#include <algorithm>
#include <optional>
#include <string_view>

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

// Notes one word that begins with "-"; false for a word that is no option.
bool TakeOption(const std::string& word, RestoraOptions& options) {
    if (word == "-n" || word == "--dry-run") {
        options.dryRun = true;
    } else if (word == "--force") {
        options.lengths = ImageLengths::kCutOrPad;
    } else if (word == "-q" || word == "--quiet") {
        options.quiet = true;
    } else if (word == "--json") {
        options.json = true;
    } else if (word == "-h" || word == "--help") {
        if (options.request == Request::kRestore) options.request = Request::kHelp;
    } else if (word == "--version") {
        if (options.request == Request::kRestore) options.request = Request::kVersion;
    } else {
        return false;
    }
    return true;
}

constexpr std::string_view kRedoLogOption = "--old";

bool IsRedoLogOption(std::string_view word) {
    return word == kRedoLogOption ||
           (word.starts_with(kRedoLogOption) && word[kRedoLogOption.size()] == '=');
}

// --old FILE or --old=FILE. A missing or empty name would quietly mean no redo log, and a
// second one would leave the first unwritten, so both are wrong.
void TakeRedoLogName(const std::vector<std::string>& tail, size_t& i, RestoraOptions& options) {
    const std::string& word = tail[i];
    std::optional<std::string> name;
    if (word.size() > kRedoLogOption.size()) {
        name = word.substr(kRedoLogOption.size() + 1);
    } else if (i + 1 < tail.size()) {
        name = tail[++i];
    }
    std::string& problem = options.wrongOption;
    if (!name) {
        if (problem.empty()) problem = "--old needs a file name";
    } else if (name->empty()) {
        if (problem.empty()) problem = "--old needs a file name, not an empty word";
    } else if (!options.redoLogName.empty()) {
        if (problem.empty()) problem = "--old is given more than once";
    } else {
        options.redoLogName = std::move(*name);
    }
}

}  // namespace

// A word that begins with "-" is an option wherever it stands: taken as a name it would open
// or create a file nobody meant.
RestoraOptions ReadOptions(const std::vector<std::string>& tail) {
    RestoraOptions options;
    bool optionsEnded = false;
    for (size_t i = 0; i < tail.size(); ++i) {
        const std::string& word = tail[i];
        if (optionsEnded || !word.starts_with('-')) {
            options.names.push_back(word);
        } else if (word == "--") {
            optionsEnded = true;
        } else if (IsRedoLogOption(word)) {
            TakeRedoLogName(tail, i, options);
        } else if (!TakeOption(word, options) && options.unknownOption.empty()) {
            options.unknownOption = word;
        }
    }
    return options;
}

}  // namespace undo
