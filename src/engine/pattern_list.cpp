#include "engine/pattern_list.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <functional>
#include <optional>
#include <vector>

#include "console/cp437.h"

namespace engine {
namespace {

// Every byte a character of its own, whatever the pattern asks for; "$" only at the very end,
// not also before a final line feed.
constexpr uint32_t kCompileOptions = PCRE2_NEVER_UTF | PCRE2_NEVER_UCP | PCRE2_DOLLAR_ENDONLY;
// A group that took no part in the match stands for nothing.
// Each match's replacement is made on its own, from the match already found, so that the
// result is built no further than it is wanted.
constexpr uint32_t kReplaceOptions =
    PCRE2_SUBSTITUTE_UNSET_EMPTY | PCRE2_SUBSTITUTE_MATCHED | PCRE2_SUBSTITUTE_REPLACEMENT_ONLY;
// After an empty match the next one is looked for at the same place, but not empty.
constexpr uint32_t kAfterEmptyMatch = PCRE2_ANCHORED | PCRE2_NOTEMPTY_ATSTART;
constexpr size_t kLongestGroupName = 32;
// A name from (*MARK:...) that a replace text can refer to is never longer.
constexpr size_t kLongestMark = 255;
// What one match may cost, so that a pattern written to backtrack without end costs a few
// milliseconds and a few MB, not seconds and gigabytes: the interpreter's backtracking
// memory (in KB; a 20,000-byte field of (a|b)* still fits), the compiled patterns' stack,
// and the steps of one call (about 1 ms compiled, 5 ms interpreted).
constexpr uint32_t kHeapLimitKb = 8 * 1024;
constexpr size_t kJitStackStart = 32 * 1024;
constexpr size_t kJitStackMost = 1024 * 1024;
constexpr uint32_t kMatchLimit = 100'000;

std::string LibraryMessage(int code) {
    PCRE2_UCHAR text[256];
    if (pcre2_get_error_message(code, text, sizeof text) < 0)
        return "error " + std::to_string(code);
    return reinterpret_cast<const char*>(text);
}

// "entry 2, pattern 'a{2,1}'", or the caller's name for the entry in place of "entry 2".
std::string EntryPlace(size_t index, const SearchEntry& entry,
                       const std::vector<std::string>& places) {
    const std::string entryName =
        index < places.size() ? places[index] : "entry " + std::to_string(index + 1);
    return entryName + ", pattern '" + console::VisibleText(entry.searchText) + "'";
}

bool IsWordByte(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool GroupExists(std::string_view digits, uint32_t groups) {
    uint32_t number = 0;
    for (const char digit : digits) {
        number = number * 10 + static_cast<uint32_t>(digit - '0');
        if (number > groups) return false;
    }
    return true;
}

bool GroupNamed(const pcre2_code* code, const std::string& name) {
    const int number =
        pcre2_substring_number_from_name(code, reinterpret_cast<PCRE2_SPTR>(name.c_str()));
    // A name that several groups share is a name the replacing knows.
    return number >= 0 || number == PCRE2_ERROR_NOUNIQUESUBSTRING;
}

// What the replacing would refuse in a replace text, found before any record is read: a "$"
// that starts no reference, a group number or name that the pattern lacks. Where each
// reference ("$$" too) begins goes into starts.
std::optional<std::string> ReplaceTextProblem(const pcre2_code* code, std::string_view text,
                                              std::vector<size_t>& starts) {
    uint32_t groups = 0;
    pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &groups);
    for (size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '$') continue;
        starts.push_back(at);
        const std::string bad = "a '$' at offset " + std::to_string(at) + " starts no reference";
        size_t next = at + 1;
        if (next < text.size() && text[next] == '$') {
            at = next;
            continue;
        }
        const bool braced = next < text.size() && text[next] == '{';
        if (braced) ++next;
        const bool mark = next < text.size() && text[next] == '*';
        if (mark) ++next;
        const size_t start = next;
        const bool number = !mark && next < text.size() && text[next] >= '0' && text[next] <= '9';
        while (next < text.size() &&
               (number ? text[next] >= '0' && text[next] <= '9'
                       : IsWordByte(static_cast<unsigned char>(text[next])))) {
            ++next;
        }
        const std::string name(text.substr(start, next - start));
        if (name.empty() || (!number && name.size() > kLongestGroupName)) return bad;
        if (braced && (next >= text.size() || text[next] != '}')) return bad;
        if (mark && name != "MARK") return bad;
        if (number && !GroupExists(name, groups)) {
            return "the replace text refers to group " + name + ", which the pattern lacks";
        }
        if (!number && !mark && !GroupNamed(code, name)) {
            return "the replace text refers to a group named " + name + ", which the pattern lacks";
        }
        at = braced ? next : next - 1;
    }
    return std::nullopt;
}

// Where CR LF is one line end, a search after an empty match never starts between them.
bool CrLfIsOneLineEnd(const pcre2_code* code) {
    uint32_t newline = 0;
    pcre2_pattern_info(code, PCRE2_INFO_NEWLINE, &newline);
    return newline == PCRE2_NEWLINE_CRLF || newline == PCRE2_NEWLINE_ANY ||
           newline == PCRE2_NEWLINE_ANYCRLF;
}

struct CodeFree {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchDataFree {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
struct MatchContextFree {
    void operator()(pcre2_match_context* context) const { pcre2_match_context_free(context); }
};
struct JitStackFree {
    void operator()(pcre2_jit_stack* stack) const { pcre2_jit_stack_free(stack); }
};
using Code = std::unique_ptr<pcre2_code, CodeFree>;
using MatchData = std::unique_ptr<pcre2_match_data, MatchDataFree>;
using MatchContext = std::unique_ptr<pcre2_match_context, MatchContextFree>;
using JitStack = std::unique_ptr<pcre2_jit_stack, JitStackFree>;

// The limits every match and replacement of the list is made under.
MatchContext LimitedMatchContext(JitStack& jitStack) {
    MatchContext context(pcre2_match_context_create(nullptr));
    jitStack.reset(pcre2_jit_stack_create(kJitStackStart, kJitStackMost, nullptr));
    if (!context || !jitStack) throw std::bad_alloc();
    pcre2_set_heap_limit(context.get(), kHeapLimitKb);
    pcre2_set_match_limit(context.get(), kMatchLimit);
    pcre2_jit_stack_assign(context.get(), nullptr, jitStack.get());
    return context;
}

// Raises PatternCompileError for a pattern, or a replace text, that cannot be used.
Code CompileEntry(const SearchEntry& entry, const std::string& place,
                  std::vector<size_t>& referenceStarts) {
    const uint32_t options = kCompileOptions | (IsCaseFree(entry.caseFlag) ? PCRE2_CASELESS : 0);
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    Code code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(entry.searchText.data()),
                            entry.searchText.size(), options, &errorCode, &errorOffset, nullptr));
    if (!code) {
        throw PatternCompileError(place + ": " + LibraryMessage(errorCode) + " at offset " +
                                  std::to_string(errorOffset));
    }
    // Without the compiler for this machine the patterns are interpreted, only slower.
    pcre2_jit_compile(code.get(), PCRE2_JIT_COMPLETE);
    if (const auto problem = ReplaceTextProblem(code.get(), entry.replaceText, referenceStarts)) {
        throw PatternCompileError(place + ": " + *problem);
    }
    return code;
}

}  // namespace

struct PatternList::Compiled {
    const SearchList* list = nullptr;
    std::vector<std::string> places;
    std::vector<Code> codes;
    // Per entry: where each reference of its replace text begins, and its line ends.
    std::vector<std::vector<size_t>> referenceStarts;
    std::vector<bool> crLfIsOneLineEnd;
    MatchData matchData;
    JitStack jitStack;
    MatchContext matchContext;
    // Called before every match of one value but its first.
    std::function<void()> betweenMatches;
    // The match that matchData holds, so that replacing need not match again.
    size_t matchedIndex = std::string_view::npos;
    std::string_view matchedValue;
    uint32_t matchedOptions = 0;
    // One replacement, or one piece of it, is made here before its wanted bytes are kept.
    std::string piece;
};

namespace {

// Every match of one entry from left to right as the pattern library's own global replacing
// finds them (an empty match is followed by a search for a non-empty one at the same place,
// then by one a byte further on), each replaced through the library from its match; the
// result is cut to its first `longest` bytes, and nothing past them is made.
class Replacing {
  public:
    Replacing(PatternList::Compiled& c, size_t index, std::string_view value, size_t longest,
              std::string& out)
        : c_(c),
          index_(index),
          entry_(c.list->entries[index]),
          code_(c.codes[index].get()),
          value_(value),
          longest_(longest),
          out_(out) {
        // Enough for any one reference and the literal bytes up to the next.
        const size_t onePiece =
            std::max(longest, value.size()) + entry_.replaceText.size() + kLongestMark + 1;
        if (c_.piece.size() < onePiece) c_.piece.resize(onePiece);
    }

    void Run(bool everyMatch, bool alreadyMatched) {
        out_.clear();
        size_t start = 0;
        uint32_t next = 0;
        PCRE2_SIZE previous[3] = {PCRE2_UNSET, PCRE2_UNSET, PCRE2_UNSET};
        options_ = matchOptions_ = c_.matchedOptions;
        matchesMade_ = alreadyMatched ? 1 : 0;
        int result = alreadyMatched ? 1 : Match(start, 0);
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(c_.matchData.get());
        while (true) {
            if (result == PCRE2_ERROR_NOMATCH) {
                if (!everyMatch || next == 0 || start >= value_.size()) break;
                const size_t from = start++;
                if (value_[from] == '\r' && c_.crLfIsOneLineEnd[index_] && start < value_.size() &&
                    value_[start] == '\n') {
                    ++start;
                }
                Keep(value_.substr(from, start - from));
                next = 0;
                if (Full()) return;
                result = Match(start, next);
                continue;
            }
            if (result < 0) Fail(result);
            if (ovector[1] < ovector[0] || ovector[0] < start) Fail(PCRE2_ERROR_BADSUBSPATTERN);
            if (previous[0] == ovector[0] && previous[1] == ovector[1]) {
                // Found again after an empty match that began past the search's start.
                if (ovector[0] != ovector[1] || previous[2] == start) {
                    Fail(PCRE2_ERROR_INTERNAL_DUPMATCH);
                }
                next = kAfterEmptyMatch;
                previous[2] = start;
                result = Match(start, next);
                continue;
            }
            Keep(value_.substr(start, ovector[0] - start));
            if (!Full()) KeepReplacement(start);
            previous[0] = ovector[0];
            previous[1] = ovector[1];
            previous[2] = start;
            next = ovector[0] != ovector[1] || ovector[0] > start ? 0 : kAfterEmptyMatch;
            start = ovector[1];
            if (!everyMatch || Full()) break;
            result = Match(start, next);
        }
        Keep(value_.substr(start));
    }

  private:
    bool Full() const { return out_.size() >= longest_; }

    void Keep(std::string_view bytes) { out_.append(bytes.substr(0, longest_ - out_.size())); }

    // A match that needs more stack than the compiled pattern has is made by the interpreter,
    // and so is every later one.
    // A quit asked for while a long value is matched over and over is acted on between two
    // of its matches.
    int Match(size_t start, uint32_t options) {
        if (matchesMade_++ > 0 && c_.betweenMatches) c_.betweenMatches();
        const auto match = [&] {
            return pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(value_.data()), value_.size(),
                               start, options | options_, c_.matchData.get(),
                               c_.matchContext.get());
        };
        int result = match();
        if (result == PCRE2_ERROR_JIT_STACKLIMIT && (options_ & PCRE2_NO_JIT) == 0) {
            options_ |= PCRE2_NO_JIT;
            result = match();
        }
        matchOptions_ = options | options_;
        return result;
    }

    // The whole replacement when it fits; else piece by piece, each reference with the
    // literal bytes after it, until the result is long enough.
    void KeepReplacement(size_t start) {
        const std::string_view text = entry_.replaceText;
        if (Expand(text, start)) return;
        const std::vector<size_t>& starts = c_.referenceStarts[index_];
        size_t from = 0;
        for (size_t k = 0; k <= starts.size() && !Full(); ++k) {
            const size_t to = k < starts.size() ? starts[k] : text.size();
            if (to > from && !Expand(text.substr(from, to - from), start)) {
                Fail(PCRE2_ERROR_NOMEMORY);
            }
            from = to;
        }
    }

    bool Expand(std::string_view text, size_t start) {
        PCRE2_SIZE length = c_.piece.size();
        const int result =
            pcre2_substitute(code_, reinterpret_cast<PCRE2_SPTR>(value_.data()), value_.size(),
                             start, kReplaceOptions | matchOptions_, c_.matchData.get(),
                             c_.matchContext.get(), reinterpret_cast<PCRE2_SPTR>(text.data()),
                             text.size(), reinterpret_cast<PCRE2_UCHAR*>(c_.piece.data()), &length);
        if (result == PCRE2_ERROR_NOMEMORY) return false;
        if (result < 0) Fail(result);
        Keep(std::string_view(c_.piece.data(), length));
        return true;
    }

    [[noreturn]] void Fail(int result) {
        out_.clear();
        throw PatternMatchError(EntryPlace(index_, entry_, c_.places) + ": " +
                                LibraryMessage(result));
    }

    PatternList::Compiled& c_;
    size_t index_;
    const SearchEntry& entry_;
    const pcre2_code* code_;
    std::string_view value_;
    size_t longest_;
    std::string& out_;
    uint32_t options_ = 0;       // for every match: the interpreter once it was needed
    uint32_t matchOptions_ = 0;  // the options of the match the match data holds
    size_t matchesMade_ = 0;     // of this value, the one Find made included
};

}  // namespace

PatternList::PatternList(const SearchList& list, std::vector<std::string> places)
    : compiled_(std::make_unique<Compiled>()) {
    compiled_->list = &list;
    compiled_->places = std::move(places);
    uint32_t mostGroups = 0;
    for (size_t index = 0; index < list.entries.size(); ++index) {
        std::vector<size_t>& starts = compiled_->referenceStarts.emplace_back();
        Code& code = compiled_->codes.emplace_back(
            CompileEntry(list.entries[index],
                         EntryPlace(index, list.entries[index], compiled_->places), starts));
        compiled_->crLfIsOneLineEnd.push_back(CrLfIsOneLineEnd(code.get()));
        uint32_t groups = 0;
        pcre2_pattern_info(code.get(), PCRE2_INFO_CAPTURECOUNT, &groups);
        mostGroups = std::max(mostGroups, groups);
    }
    compiled_->matchData.reset(pcre2_match_data_create(mostGroups + 1, nullptr));
    if (!compiled_->matchData) throw std::bad_alloc();
    compiled_->matchContext = LimitedMatchContext(compiled_->jitStack);
}

PatternList::~PatternList() = default;

size_t PatternList::Find(size_t index, std::string_view value) {
    Compiled& c = *compiled_;
    c.matchedIndex = std::string_view::npos;
    const auto match = [&](uint32_t options) {
        c.matchedOptions = options;
        return pcre2_match(c.codes[index].get(), reinterpret_cast<PCRE2_SPTR>(value.data()),
                           value.size(), 0, options, c.matchData.get(), c.matchContext.get());
    };
    int result = match(0);
    if (result == PCRE2_ERROR_JIT_STACKLIMIT) result = match(PCRE2_NO_JIT);
    if (result == PCRE2_ERROR_NOMATCH) return std::string_view::npos;
    if (result < 0) {
        throw PatternMatchError(EntryPlace(index, c.list->entries[index], c.places) + ": " +
                                LibraryMessage(result));
    }
    c.matchedIndex = index;
    c.matchedValue = value;
    return pcre2_get_ovector_pointer(c.matchData.get())[0];
}

void PatternList::Replace(size_t index, std::string_view value, bool everyMatch, size_t longest,
                          std::string& out) {
    Compiled& c = *compiled_;
    const bool alreadyMatched = c.matchedIndex == index && c.matchedValue.data() == value.data() &&
                                c.matchedValue.size() == value.size();
    c.matchedIndex = std::string_view::npos;  // replacing reuses the match data
    if (!alreadyMatched) c.matchedOptions = 0;
    Replacing(c, index, value, longest, out).Run(everyMatch, alreadyMatched);
}

size_t PatternList::ShortestMatch(size_t index) const {
    uint32_t shortest = 0;
    pcre2_pattern_info(compiled_->codes[index].get(), PCRE2_INFO_MINLENGTH, &shortest);
    return shortest;
}

void PatternList::SetBetweenMatches(std::function<void()> poll) {
    compiled_->betweenMatches = std::move(poll);
}

size_t PatternList::WorkBufferCapacity() const {
    return compiled_->piece.capacity();
}

std::string_view WithoutTrailingBlanks(std::string_view field) {
    size_t end = field.size();
    while (end > 0 && field[end - 1] == ' ') --end;
    return field.substr(0, end);
}

}  // namespace engine
