#include "engine/entry_matcher.h"

#include <algorithm>
#include <cstdlib>
#include <map>

#ifdef SW_HAVE_VECTORSCAN
#include <hs.h>
#endif

namespace engine {
namespace {

constexpr size_t kWordBits = 64;

size_t Words(size_t bits) {
    return (bits + kWordBits - 1) / kWordBits;
}

void SetBit(std::vector<uint64_t>& mask, size_t bit) {
    mask[bit / kWordBits] |= uint64_t{1} << (bit % kWordBits);
}

// The first `bits` bits set, no others: the mask's positions past its entries stay clear.
void SetFirstBits(std::vector<uint64_t>& mask, size_t bits) {
    std::fill(mask.begin(), mask.end(), 0);
    for (size_t bit = 0; bit < bits; ++bit) SetBit(mask, bit);
}

// An entry the scan cannot look for, a candidate for every value instead: a text or pattern
// found in an empty value (the scan reports no empty match), and a text with a zero byte
// where the library would take it for the end (anywhere in a pattern, first in a text).
bool ScanCannotTake(const SearchList& list, const PatternList* patterns, size_t index) {
    const std::string& text = list.entries[index].searchText;
    if (!patterns) return text.empty() || text[0] == '\0';
    return patterns->ShortestMatch(index) == 0 || text.find('\0') != std::string::npos;
}

}  // namespace

#ifdef SW_HAVE_VECTORSCAN

struct EntryMatcher::Scanner {
    bool exact = true;  // plain texts: what the scan reports is found
    std::vector<hs_database_t*> databases;  // per group; null where nothing is scanned
    hs_scratch_t* scratch = nullptr;

    Scanner() = default;
    Scanner(const Scanner&) = delete;
    Scanner& operator=(const Scanner&) = delete;
    ~Scanner() {
        for (hs_database_t* database : databases) hs_free_database(database);
        hs_free_scratch(scratch);
    }
};

namespace {

enum class EntryKind { kPlainTexts, kPatterns };

struct CompileErrorFree {
    void operator()(hs_compile_error_t* error) const { hs_free_compile_error(error); }
};

// The texts of one group that the library is given; their ids are their bits in the group.
struct ScanTexts {
    std::vector<const char*> texts;
    std::vector<size_t> lengths;
    std::vector<unsigned> flags;
    std::vector<unsigned> ids;

    void Remove(size_t at) {
        texts.erase(texts.begin() + static_cast<std::ptrdiff_t>(at));
        lengths.erase(lengths.begin() + static_cast<std::ptrdiff_t>(at));
        flags.erase(flags.begin() + static_cast<std::ptrdiff_t>(at));
        ids.erase(ids.begin() + static_cast<std::ptrdiff_t>(at));
    }
};

// Each text reported once per scan; a pattern compiled to match at least what PCRE2 matches.
unsigned ScanFlags(const SearchEntry& entry, EntryKind kind) {
    unsigned flags = HS_FLAG_SINGLEMATCH;
    if (kind == EntryKind::kPatterns) flags |= HS_FLAG_PREFILTER;
    // Both libraries fold a..z and A..Z only; every other byte matches itself.
    if (IsCaseFree(entry.caseFlag)) flags |= HS_FLAG_CASELESS;
    return flags;
}

hs_error_t CompileTexts(const ScanTexts& t, EntryKind kind, hs_database_t** database,
                        hs_compile_error_t** error) {
    const auto count = static_cast<unsigned>(t.texts.size());
    if (kind == EntryKind::kPlainTexts) {
        return hs_compile_lit_multi(t.texts.data(), t.flags.data(), t.ids.data(),
                                    t.lengths.data(), count, HS_MODE_BLOCK, nullptr, database,
                                    error);
    }
    return hs_compile_multi(t.texts.data(), t.flags.data(), t.ids.data(), count, HS_MODE_BLOCK,
                            nullptr, database, error);
}

// A pattern the library cannot read, found at once rather than by compiling the group's
// patterns again for each (a compile of a hundred takes up to a tenth of a second).
bool PatternRefused(const SearchEntry& entry, unsigned flags) {
    hs_expr_info_t* rawInfo = nullptr;
    hs_compile_error_t* rawError = nullptr;
    const hs_error_t result =
        hs_expression_info(entry.searchText.c_str(), flags, &rawInfo, &rawError);
    std::free(rawInfo);  // allocated by the library's default allocator
    const std::unique_ptr<hs_compile_error_t, CompileErrorFree> error(rawError);
    return result != HS_SUCCESS;
}

// The group's database; a text the library refuses (a pattern it cannot read, one that can
// match an empty value) becomes a candidate for every value, and so does every text when
// the refusal names none.
hs_database_t* CompileGroup(const SearchList& list, const PatternList* patterns,
                            EntryMatcher::Group& group) {
    const EntryKind kind = patterns ? EntryKind::kPatterns : EntryKind::kPlainTexts;
    ScanTexts t;
    for (size_t bit = 0; bit < group.entries.size(); ++bit) {
        const SearchEntry& entry = list.entries[group.entries[bit]];
        if (ScanCannotTake(list, patterns, group.entries[bit]) ||
            (patterns && PatternRefused(entry, ScanFlags(entry, kind)))) {
            SetBit(group.always, bit);
            continue;
        }
        t.texts.push_back(entry.searchText.c_str());
        t.lengths.push_back(entry.searchText.size());
        t.flags.push_back(ScanFlags(entry, kind));
        t.ids.push_back(static_cast<unsigned>(bit));
    }
    while (!t.texts.empty()) {
        hs_database_t* database = nullptr;
        hs_compile_error_t* rawError = nullptr;
        const hs_error_t result = CompileTexts(t, kind, &database, &rawError);
        const std::unique_ptr<hs_compile_error_t, CompileErrorFree> error(rawError);
        if (result == HS_SUCCESS) {
            group.scanned = t.texts.size();
            return database;
        }
        if (!error || error->expression < 0 ||
            static_cast<size_t>(error->expression) >= t.texts.size()) {
            SetFirstBits(group.always, group.entries.size());
            return nullptr;
        }
        const auto refused = static_cast<size_t>(error->expression);
        SetBit(group.always, t.ids[refused]);
        t.Remove(refused);
    }
    return nullptr;
}

struct ScanState {
    std::vector<uint64_t>& candidates;
    bool stopAtFirstEntry;
};

int OnMatch(unsigned id, unsigned long long /*from*/, unsigned long long /*to*/,
            unsigned /*flags*/, void* context) {
    ScanState& state = *static_cast<ScanState*>(context);
    SetBit(state.candidates, id);
    return state.stopAtFirstEntry && id == 0 ? 1 : 0;
}

}  // namespace

bool MultiPatternMatcherAvailable() {
    return hs_valid_platform() == HS_SUCCESS;
}

namespace {

std::unique_ptr<EntryMatcher::Scanner> BuildScanner(const SearchList& list,
                                                    const PatternList* patterns,
                                                    std::vector<EntryMatcher::Group>& groups) {
    auto scanner = std::make_unique<EntryMatcher::Scanner>();
    scanner->exact = !patterns;
    for (EntryMatcher::Group& group : groups) {
        hs_database_t* database = CompileGroup(list, patterns, group);
        scanner->databases.push_back(database);
        // One scratch space large enough for every database.
        if (database && hs_alloc_scratch(database, &scanner->scratch) != HS_SUCCESS) {
            throw std::bad_alloc();
        }
    }
    return scanner;
}

}  // namespace

void EntryMatcher::Scan(size_t group, std::string_view value) {
    candidates_.assign(groups_[group].always.begin(), groups_[group].always.end());
    // An empty value holds nothing the library was given: its texts cannot match emptiness.
    if (!scanner_ || value.empty()) return;
    hs_database_t* database = scanner_->databases[group];
    if (!database) return;
    // A plain text reported is found, and none of the field's entries comes before the first.
    ScanState state{candidates_, scanner_->exact};
    const hs_error_t result = hs_scan(database, value.data(), static_cast<unsigned>(value.size()),
                                      0, scanner_->scratch, OnMatch, &state);
    // A scan that failed has narrowed nothing down.
    if (result != HS_SUCCESS && result != HS_SCAN_TERMINATED) {
        SetFirstBits(candidates_, groups_[group].entries.size());
    }
}

#else  // without the library every entry of a field is a candidate

struct EntryMatcher::Scanner {};

bool MultiPatternMatcherAvailable() {
    return false;
}

namespace {

std::unique_ptr<EntryMatcher::Scanner> BuildScanner(const SearchList&, const PatternList*,
                                                    std::vector<EntryMatcher::Group>&) {
    return nullptr;
}

}  // namespace

void EntryMatcher::Scan(size_t group, std::string_view /*value*/) {
    candidates_.assign(groups_[group].always.begin(), groups_[group].always.end());
}

#endif

EntryMatcher::EntryMatcher(const SearchList& list, const PatternList* patterns, bool useMatcher) {
    std::map<int16_t, size_t> groupOfField;
    for (size_t index = 0; index < list.entries.size(); ++index) {
        const int16_t fieldNumber = list.entries[index].fieldNumber;
        if (fieldNumber < 1) continue;  // a field the database does not have never matches
        const auto [at, added] = groupOfField.emplace(fieldNumber, groups_.size());
        if (added) groups_.push_back({fieldNumber, {}, {}, 0});
        groups_[at->second].entries.push_back(index);
    }
    size_t mostWords = 0;
    for (Group& group : groups_) {
        group.always.assign(Words(group.entries.size()), 0);
        mostWords = std::max(mostWords, group.always.size());
    }
    candidates_.reserve(mostWords);
    if (useMatcher && MultiPatternMatcherAvailable()) {
        scanner_ = BuildScanner(list, patterns, groups_);
        return;
    }
    for (Group& group : groups_) SetFirstBits(group.always, group.entries.size());
}

EntryMatcher::~EntryMatcher() = default;

size_t EntryMatcher::ScannedEntries() const {
    size_t scanned = 0;
    for (const Group& group : groups_) scanned += group.scanned;
    return scanned;
}

}  // namespace engine
