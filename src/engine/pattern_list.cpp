#include "engine/pattern_list.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <optional>
#include <vector>

#include "console/cp437.h"

namespace engine {
namespace {

// Every byte a character of its own, whatever the pattern asks for; "$" only at the very end,
// not also before a final line feed.
constexpr uint32_t kCompileOptions = PCRE2_NEVER_UTF | PCRE2_NEVER_UCP | PCRE2_DOLLAR_ENDONLY;
// A group that took no part in the match stands for nothing.
constexpr uint32_t kReplaceOptions =
    PCRE2_SUBSTITUTE_OVERFLOW_LENGTH | PCRE2_SUBSTITUTE_UNSET_EMPTY;
constexpr size_t kLongestGroupName = 32;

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
// that starts no reference, a group number or name that the pattern lacks.
std::optional<std::string> ReplaceTextProblem(const pcre2_code* code, std::string_view text) {
    uint32_t groups = 0;
    pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &groups);
    for (size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '$') continue;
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

bool NeedsAnotherRound(int result) {
    return result == PCRE2_ERROR_NOMEMORY || result == PCRE2_ERROR_JIT_STACKLIMIT;
}

struct CodeFree {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchDataFree {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
using Code = std::unique_ptr<pcre2_code, CodeFree>;
using MatchData = std::unique_ptr<pcre2_match_data, MatchDataFree>;

// Raises PatternCompileError for a pattern, or a replace text, that cannot be used.
Code CompileEntry(const SearchEntry& entry, const std::string& place) {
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
    if (const auto problem = ReplaceTextProblem(code.get(), entry.replaceText)) {
        throw PatternCompileError(place + ": " + *problem);
    }
    return code;
}

}  // namespace

struct PatternList::Compiled {
    const SearchList* list = nullptr;
    std::vector<std::string> places;
    std::vector<Code> codes;
    MatchData matchData;
    // The match that matchData holds, so that replacing need not match again.
    size_t matchedIndex = std::string_view::npos;
    std::string_view matchedValue;
};

PatternList::PatternList(const SearchList& list, std::vector<std::string> places)
    : compiled_(std::make_unique<Compiled>()) {
    compiled_->list = &list;
    compiled_->places = std::move(places);
    uint32_t mostGroups = 0;
    for (size_t index = 0; index < list.entries.size(); ++index) {
        Code& code = compiled_->codes.emplace_back(CompileEntry(
            list.entries[index], EntryPlace(index, list.entries[index], compiled_->places)));
        uint32_t groups = 0;
        pcre2_pattern_info(code.get(), PCRE2_INFO_CAPTURECOUNT, &groups);
        mostGroups = std::max(mostGroups, groups);
    }
    compiled_->matchData.reset(pcre2_match_data_create(mostGroups + 1, nullptr));
    if (!compiled_->matchData) throw std::bad_alloc();
}

PatternList::~PatternList() = default;

size_t PatternList::Find(size_t index, std::string_view value) {
    Compiled& c = *compiled_;
    c.matchedIndex = std::string_view::npos;
    const auto match = [&](uint32_t options) {
        return pcre2_match(c.codes[index].get(), reinterpret_cast<PCRE2_SPTR>(value.data()),
                           value.size(), 0, options, c.matchData.get(), nullptr);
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

void PatternList::Replace(size_t index, std::string_view value, bool everyMatch, std::string& out) {
    Compiled& c = *compiled_;
    const SearchEntry& entry = c.list->entries[index];
    uint32_t options = kReplaceOptions | (everyMatch ? PCRE2_SUBSTITUTE_GLOBAL : 0);
    if (c.matchedIndex == index && c.matchedValue.data() == value.data() &&
        c.matchedValue.size() == value.size()) {
        options |= PCRE2_SUBSTITUTE_MATCHED;
    }
    c.matchedIndex = std::string_view::npos;  // replacing reuses the match data
    const auto replace = [&](uint32_t with) {
        PCRE2_SIZE length = out.size();
        const int result = pcre2_substitute(
            c.codes[index].get(), reinterpret_cast<PCRE2_SPTR>(value.data()), value.size(), 0, with,
            c.matchData.get(), nullptr, reinterpret_cast<PCRE2_SPTR>(entry.replaceText.data()),
            entry.replaceText.size(), reinterpret_cast<PCRE2_UCHAR*>(out.data()), &length);
        return std::pair{result, length};
    };
    out.resize(std::max<size_t>(out.capacity(), 1));
    auto [result, length] = replace(options);
    // The work buffer was sized for the usual results: a longer one needs another round, and
    // so does a match that needs more stack than the compiled pattern has, which the
    // interpreter then makes. Such a round matches again: the match data may have changed.
    options &= ~PCRE2_SUBSTITUTE_MATCHED;
    for (int round = 0; round < 2 && NeedsAnotherRound(result); ++round) {
        if (result == PCRE2_ERROR_NOMEMORY) {
            out.resize(length);
        } else {
            options |= PCRE2_NO_JIT;
        }
        std::tie(result, length) = replace(options);
    }
    if (result < 0) {
        out.clear();
        throw PatternMatchError(EntryPlace(index, entry, c.places) + ": " + LibraryMessage(result));
    }
    out.resize(length);
}

std::string_view WithoutTrailingBlanks(std::string_view field) {
    size_t end = field.size();
    while (end > 0 && field[end - 1] == ' ') --end;
    return field.substr(0, end);
}

}  // namespace engine
