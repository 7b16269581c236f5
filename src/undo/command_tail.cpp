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

RestoraOptions ReadOptions(const std::vector<std::string>& tail) {
    RestoraOptions options;
    size_t first = 0;
    for (; first < tail.size(); ++first) {
        if (tail[first] == "--dry-run") {
            options.dryRun = true;
        } else if (tail[first] == "--force") {
            options.lengths = ImageLengths::kCutOrPad;
        } else {
            break;
        }
    }
    options.words.assign(tail.begin() + static_cast<long>(first), tail.end());
    return options;
}

}  // namespace undo
