#pragma once
// The plain texts that every match of a pattern holds, read from the pattern's own text, so
// that an automaton for plain texts can tell which patterns a value cannot match without
// compiling anything more. Only what is certain is taken: the bytes the pattern's top level
// spells out one after the other (unrepeated, outside groups and classes), and none where
// the pattern uses anything whose reading is not followed here in every detail.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Texts that every match of one alternative at the pattern's top holds, each somewhere in
// the value, in upper case (a..z read as A..Z).
using TextsOfAlternative = std::vector<std::string>;

// One entry per alternative at the pattern's top ("a|b" has two), each with at least one
// text; nullopt where an alternative holds no text known here, or the pattern uses what
// this reading does not follow (a verb, a callout, extended syntax, most letter escapes).
// pattern: one that PCRE2 compiles, read without UTF and without options that change its
// syntax (a case option, inline or not, changes nothing here).
std::optional<std::vector<TextsOfAlternative>> RequiredTexts(std::string_view pattern);

}  // namespace engine
