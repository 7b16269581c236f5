#include <algorithm>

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
    } else if (word == "-h" || word == "--help") {
        if (options.request == Request::kRestore) options.request = Request::kHelp;
    } else if (word == "--version") {
        if (options.request == Request::kRestore) options.request = Request::kVersion;
    } else {
        return false;
    }
    return true;
}

}  // namespace

// A word that begins with "-" is an option wherever it stands: taken as a name it would open
// or create a file nobody meant.
RestoraOptions ReadOptions(const std::vector<std::string>& tail) {
    RestoraOptions options;
    bool optionsEnded = false;
    for (const std::string& word : tail) {
        if (optionsEnded || !word.starts_with('-')) {
            options.names.push_back(word);
        } else if (word == "--") {
            optionsEnded = true;
        } else if (!TakeOption(word, options) && options.unknownOption.empty()) {
            options.unknownOption = word;
        }
    }
    return options;
}

}  // namespace undo
