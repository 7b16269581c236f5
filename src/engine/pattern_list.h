#pragma once
// Search texts read as patterns: every entry's search text compiled once before the pass, then
// matched against a field's value (its bytes without the trailing blanks) and replaced with
// the groups of the match.

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/search_list.h"

namespace engine {

// A search text that is no pattern, or a replace text that refers to a group the pattern
// lacks: the list cannot be used at all.
struct PatternCompileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A match the pattern library gave up on (its limits of work and memory, which keep one match
// to about a millisecond and a few MB), or a replacement it could not make.
struct PatternMatchError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The patterns of a search list, entry for entry. Bytes are code page 437 characters, one
// each; a case flag of "C" lets a..z and A..Z match each other and nothing else.
class PatternList {
  public:
    // Raises PatternCompileError naming the first entry that fails, the place in its text and
    // the library's reason. An entry is named by its place in places ("S.TXT, entry 2"), or
    // by its number in the list where places has none.
    explicit PatternList(const SearchList& list, std::vector<std::string> places = {});
    ~PatternList();
    PatternList(const PatternList&) = delete;
    PatternList& operator=(const PatternList&) = delete;

    // Where the first match of entry `index` (0-based) begins in value, or npos; the match
    // is kept for Replace.
    size_t Find(size_t index, std::string_view value);
    // Value with the first match of entry `index`, or with every match from left to right,
    // replaced by the entry's replace text, into out, cut to its first `longest` bytes: the
    // rest is never made, however long the whole would be.
    void Replace(size_t index, std::string_view value, bool everyMatch, size_t longest,
                 std::string& out);
    // The fewest bytes a match of entry `index` can take (0: it may match an empty value); a
    // lower bound, never more than a match takes.
    size_t ShortestMatch(size_t index) const;
    // Called between two matches of one value while every match is replaced (not before the
    // first), so that a quit can end a long value's matching; a poll that throws ends it.
    void SetBetweenMatches(std::function<void()> poll);
    // The bytes held for making replacements, which no result makes grow past a few times
    // the longest value or result.
    size_t WorkBufferCapacity() const;

    struct Compiled;  // known to the matching only

  private:
    std::unique_ptr<Compiled> compiled_;
};

// A field's value as a pattern sees it: without the blanks that pad it.
std::string_view WithoutTrailingBlanks(std::string_view field);

}  // namespace engine
