#pragma once
// The lookup in a command-line program's table of option words, shared by both programs so
// that their option words are found, and their short forms bundled, by one rule. A table is
// any range of entries with a `name` ("--dry-run") and a `shortForm` ('n', or 0 for none).

#include <algorithm>
#include <string_view>

namespace console {

// The entry of the long option `name` ("--dry-run", without any "=VALUE"), or null.
template <class Table>
const auto* LongOptionWord(const Table& table, std::string_view name) {
    const auto found = std::find_if(std::begin(table), std::end(table),
                                    [&](const auto& option) { return option.name == name; });
    return found == std::end(table) ? nullptr : &*found;
}

// The entry whose short form is `letter`, or null.
template <class Table>
const auto* ShortOptionWord(const Table& table, char letter) {
    const auto found = std::find_if(std::begin(table), std::end(table), [&](const auto& option) {
        return option.shortForm != 0 && option.shortForm == letter;
    });
    return found == std::end(table) ? nullptr : &*found;
}

// "-n" or a bundle such as "-nq": every letter after the dash a short form of the table. A
// word with any other letter ("-", "-nX", "-x=1") is no bundle and is told whole.
template <class Table>
bool IsShortOptionBundle(const Table& table, std::string_view word) {
    return word.size() > 1 && word.front() == '-' &&
           std::all_of(word.begin() + 1, word.end(),
                       [&](char letter) { return ShortOptionWord(table, letter) != nullptr; });
}

}  // namespace console
