#pragma once
// The plain texts that every match of a pattern holds, read from the pattern's own text, so
// that an automaton for plain texts can tell which patterns a value cannot match without
// compiling anything more. Only what is certain is taken: the bytes the pattern spells out
// one after the other, unrepeated, outside assertions and classes (a class of one byte, or
// of one letter in both cases, is that byte), at its top or inside unrepeated groups (whose
// alternatives make as many ways of matching); and none where the pattern uses anything
// whose reading is not followed here in every detail.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Texts that every match of one way of matching holds, each somewhere in the value, in
// upper case (a..z read as A..Z).
using TextsOfAlternative = std::vector<std::string>;

// One entry per way of matching ("a|b" and "(a|b)c" have two), each with at least one text;
// every match is one of them. nullopt where a way holds no text known here, or the pattern
// uses what this reading does not follow (a verb, a callout, extended syntax, most letter
// escapes, a call of a group by its number).
// pattern: one that PCRE2 compiles, read without UTF and without options that change its
// syntax (a case option, inline or not, changes nothing here).
std::optional<std::vector<TextsOfAlternative>> RequiredTexts(std::string_view pattern);

}  // namespace engine
