#pragma once
// The plain texts that every match of a pattern holds, read from the pattern's own text, so
// that an automaton for plain texts can tell which patterns a value cannot match without
// compiling anything more. The reading must never claim a text that some match lacks: a
// value ruled out by it is never given to PCRE2. It may lose texts (claim fewer than every
// match holds), which only costs a pattern match.
//
// What is read: bytes that stand for themselves, one after the other and unrepeated (any
// byte but \ ^ $ . [ ] | ( ) ? * + { outside a class; "{" where PCRE2 reads no quantifier
// there; "\" before a byte that is no letter or digit; \a \e \f \n \r \t; \x and two hex
// digits; \Q...\E); a class of one byte, or of one letter in both cases ("[Ss]"), as that
// byte; the top of the pattern and the inside of unrepeated groups ((...), (?:...), (?>...),
// (?|...), named groups), whose alternatives make as many ways of matching; comments, and
// option settings that change nothing of what the bytes mean (i m n s J U ^ -).
// What ends a text without ending the reading: a quantifier (with the item it repeats), a
// repeated group, an assertion or condition (skipped whole), any other class, ^ $ . and the
// escapes of a class or an assertion (\d \w \s \b \A \z ...).
// Where the reading gives up (nullopt): a verb "(*...)", a callout, a call of a group by its
// number or (?R), an option that changes the syntax (extended mode "x", "xx"), any other
// letter or digit escape (\x{..}, \p, \g, \k, \c, \N{..}, back references, octal), and a
// way of matching that holds no text.
//
// Bounds: each way of matching keeps at most kMostTextsPerAlternative texts (its longest),
// and the scan's bit masks for an alternative's texts rely on that bound; a group whose ways
// would make more than 16 ways of matching with those before it is taken as holding no text.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Texts that every match of one way of matching holds, each somewhere in the value, in
// upper case (a..z read as A..Z).
using TextsOfAlternative = std::vector<std::string>;

// The most texts of one way of matching that RequiredTexts gives: any of them rules a value
// out, so the longest few are enough.
inline constexpr size_t kMostTextsPerAlternative = 8;

// One entry per way of matching ("a|b" and "(a|b)c" have two), each with one text or more
// and no more than kMostTextsPerAlternative; every match is one of them. nullopt where the
// reading gives up (see above).
// pattern: one that PCRE2 compiles, read without UTF and without options that change its
// syntax (a case option, inline or not, changes nothing here).
std::optional<std::vector<TextsOfAlternative>> RequiredTexts(std::string_view pattern);

}  // namespace engine
