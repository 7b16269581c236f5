#include "engine/entry_matcher.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>

#include "dbfile/text.h"
#include "engine/text_automaton.h"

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

}  // namespace

#ifdef SW_HAVE_VECTORSCAN

struct EntryMatcher::Scanner {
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

// Fewer patterns of one field than this are matched in turn: a scan costs more than they do.
constexpr size_t kFewestPatternsScanned = 4;

// A pattern the scan cannot look for, a candidate for every value instead: one that matches
// an empty value (the scan reports no empty match), and one with a zero byte, where the
// library would take it for the pattern's end.
bool ScanCannotTake(const SearchList& list, const PatternList& patterns, size_t index) {
    return patterns.ShortestMatch(index) == 0 ||
           list.entries[index].searchText.find('\0') != std::string::npos;
}

struct CompileErrorFree {
    void operator()(hs_compile_error_t* error) const { hs_free_compile_error(error); }
};

// The patterns of one group that the library is given; their ids are their bits in the group.
struct ScanTexts {
    std::vector<const char*> texts;
    std::vector<unsigned> flags;
    std::vector<unsigned> ids;

    void Remove(size_t at) {
        texts.erase(texts.begin() + static_cast<std::ptrdiff_t>(at));
        flags.erase(flags.begin() + static_cast<std::ptrdiff_t>(at));
        ids.erase(ids.begin() + static_cast<std::ptrdiff_t>(at));
    }
};

// Each pattern reported once per scan, compiled to match at least what PCRE2 matches.
unsigned ScanFlags(const SearchEntry& entry) {
    unsigned flags = HS_FLAG_PREFILTER | HS_FLAG_SINGLEMATCH;
    // Both libraries fold a..z and A..Z only; every other byte matches itself.
    if (IsCaseFree(entry.caseFlag)) flags |= HS_FLAG_CASELESS;
    return flags;
}

hs_error_t CompileTexts(const ScanTexts& t, hs_database_t** database,
                        hs_compile_error_t** error) {
    const auto count = static_cast<unsigned>(t.texts.size());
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

// The group's database; a pattern the library refuses (one it cannot read, one that can
// match an empty value) becomes a candidate for every value, and so does every pattern when
// the refusal names none.
hs_database_t* CompileGroup(const SearchList& list, const PatternList& patterns,
                            EntryMatcher::Group& group) {
    ScanTexts t;
    for (size_t bit = 0; bit < group.entries.size(); ++bit) {
        const SearchEntry& entry = list.entries[group.entries[bit]];
        const unsigned flags = ScanFlags(entry);
        if (ScanCannotTake(list, patterns, group.entries[bit]) ||
            PatternRefused(entry, flags)) {
            SetBit(group.always, bit);
            continue;
        }
        t.texts.push_back(entry.searchText.c_str());
        t.flags.push_back(flags);
        t.ids.push_back(static_cast<unsigned>(bit));
    }
    while (!t.texts.empty()) {
        hs_database_t* database = nullptr;
        hs_compile_error_t* rawError = nullptr;
        const hs_error_t result = CompileTexts(t, &database, &rawError);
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

int OnMatch(unsigned id, unsigned long long /*from*/, unsigned long long /*to*/,
            unsigned /*flags*/, void* context) {
    SetBit(*static_cast<std::vector<uint64_t>*>(context), id);
    return 0;
}

}  // namespace

bool MultiPatternMatcherAvailable() {
    return hs_valid_platform() == HS_SUCCESS;
}

namespace {

std::unique_ptr<EntryMatcher::Scanner> BuildScanner(const SearchList& list,
                                                    const PatternList& patterns,
                                                    std::vector<EntryMatcher::Group>& groups,
                                                    Scanning scanning) {
    auto scanner = std::make_unique<EntryMatcher::Scanner>();
    for (EntryMatcher::Group& group : groups) {
        hs_database_t* database = nullptr;
        if (scanning == Scanning::kAlways || group.entries.size() >= kFewestPatternsScanned) {
            database = CompileGroup(list, patterns, group);
        } else {
            SetFirstBits(group.always, group.entries.size());
        }
        scanner->databases.push_back(database);
        // One scratch space large enough for every database.
        if (database && hs_alloc_scratch(database, &scanner->scratch) != HS_SUCCESS) {
            throw std::bad_alloc();
        }
    }
    return scanner;
}

}  // namespace

void EntryMatcher::ScanPatterns(size_t group, std::string_view value) {
    if (!scanner_) return;
    hs_database_t* database = scanner_->databases[group];
    // An empty value holds nothing the library was given: its patterns match no emptiness.
    if (!database || value.empty()) return;
    const hs_error_t result =
        hs_scan(database, value.data(), static_cast<unsigned>(value.size()), 0,
                scanner_->scratch, OnMatch, &candidates_);
    // A scan that failed has narrowed nothing down.
    if (result != HS_SUCCESS) SetFirstBits(candidates_, groups_[group].entries.size());
}

#else  // without the library every pattern is a candidate

struct EntryMatcher::Scanner {};

bool MultiPatternMatcherAvailable() {
    return false;
}

namespace {

std::unique_ptr<EntryMatcher::Scanner> BuildScanner(const SearchList&, const PatternList&,
                                                    std::vector<EntryMatcher::Group>& groups,
                                                    Scanning) {
    for (EntryMatcher::Group& group : groups) SetFirstBits(group.always, group.entries.size());
    return nullptr;
}

}  // namespace

void EntryMatcher::ScanPatterns(size_t /*group*/, std::string_view /*value*/) {}

#endif

// The plain texts of the whole record: where each one's field lies, and the automaton that
// finds them all, each text by its bit.
struct EntryMatcher::PlainTexts {
    std::vector<size_t> fieldStart, fieldEnd, textLength;
    std::vector<size_t> bitOfText;
    size_t scanFrom = 0, scanTo = 0;  // the bytes of the record that the fields cover
    std::optional<TextAutomaton> automaton;
};

namespace {

// The automaton reads each byte of the record's part that holds the entries' fields about
// twice as slowly as the search of one entry reads a byte of its field: it is used where
// the entries' fields together are at least twice as long as that part.
constexpr size_t kAutomatonByteCost = 2;

bool AutomatonIsCheaper(const EntryMatcher::PlainTexts& plain) {
    size_t searched = 0;
    for (size_t bit = 0; bit < plain.fieldStart.size(); ++bit) {
        searched += plain.fieldEnd[bit] - plain.fieldStart[bit];
    }
    return searched >= kAutomatonByteCost * (plain.scanTo - plain.scanFrom);
}

// A text found in the wrong case, for an entry that matches exactly, is a candidate that
// its confirmation turns down.
std::unique_ptr<EntryMatcher::PlainTexts> BuildPlainTexts(const SearchList& list,
                                                          const std::vector<dbfile::View>& fields,
                                                          EntryMatcher::Group& group,
                                                          Scanning scanning) {
    auto plain = std::make_unique<EntryMatcher::PlainTexts>();
    plain->scanFrom = std::string_view::npos;
    for (const size_t index : group.entries) {
        const dbfile::View field = fields[static_cast<size_t>(list.entries[index].fieldNumber - 1)];
        plain->fieldStart.push_back(static_cast<size_t>(field.offset));
        plain->fieldEnd.push_back(static_cast<size_t>(field.offset + field.length));
        plain->textLength.push_back(list.entries[index].searchText.size());
        plain->scanFrom = std::min(plain->scanFrom, plain->fieldStart.back());
        plain->scanTo = std::max(plain->scanTo, plain->fieldEnd.back());
    }
    if (scanning == Scanning::kWhereCheaper && !AutomatonIsCheaper(*plain)) {
        SetFirstBits(group.always, group.entries.size());
        return nullptr;
    }
    std::vector<std::string> folded;
    for (size_t bit = 0; bit < group.entries.size(); ++bit) {
        const SearchEntry& entry = list.entries[group.entries[bit]];
        if (entry.searchText.empty()) {
            SetBit(group.always, bit);
            continue;
        }
        folded.push_back(dbfile::UpperAscii(entry.searchText));
        plain->bitOfText.push_back(bit);
    }
    plain->automaton.emplace(std::vector<std::string_view>(folded.begin(), folded.end()));
    if (!plain->automaton->Usable()) {
        SetFirstBits(group.always, group.entries.size());
        return nullptr;
    }
    group.scanned = folded.size();
    return plain;
}

}  // namespace

void EntryMatcher::ScanPlainTexts(std::string_view record) {
    if (!plain_) return;
    const PlainTexts& p = *plain_;
    const std::string_view scanned = record.substr(0, p.scanTo).substr(p.scanFrom);
    p.automaton->Scan(scanned, [this, &p](size_t text, size_t endInScanned) {
        const size_t bit = p.bitOfText[text];
        const size_t end = p.scanFrom + endInScanned;
        // Only an occurrence inside the text's own field counts.
        if (end <= p.fieldEnd[bit] && end >= p.fieldStart[bit] + p.textLength[bit]) {
            SetBit(candidates_, bit);
        }
        return false;
    });
}

void EntryMatcher::Scan(size_t group, std::string_view record, std::string_view value) {
    candidates_.assign(groups_[group].always.begin(), groups_[group].always.end());
    if (groups_[group].fieldNumber == 0) {
        ScanPlainTexts(record);
    } else {
        ScanPatterns(group, value);
    }
}

EntryMatcher::EntryMatcher(const SearchList& list, const PatternList* patterns,
                           std::vector<dbfile::View> fields, Scanning scanning)
    : list_(list) {
    std::map<int16_t, size_t> groupOfField;
    for (size_t index = 0; index < list.entries.size(); ++index) {
        const int16_t fieldNumber = list.entries[index].fieldNumber;
        // A field the database does not have never matches.
        if (fieldNumber < 1 || static_cast<size_t>(fieldNumber) > fields.size()) continue;
        // Plain texts are all looked for in the whole record at once.
        const int16_t groupKey = patterns ? fieldNumber : int16_t{0};
        const auto [at, added] = groupOfField.emplace(groupKey, groups_.size());
        if (added) groups_.push_back({groupKey, {}, {}, 0});
        groups_[at->second].entries.push_back(index);
    }
    size_t mostWords = 0;
    for (Group& group : groups_) {
        group.always.assign(Words(group.entries.size()), 0);
        mostWords = std::max(mostWords, group.always.size());
    }
    candidates_.reserve(mostWords);
    if (scanning == Scanning::kNever || (patterns && !MultiPatternMatcherAvailable())) {
        for (Group& group : groups_) SetFirstBits(group.always, group.entries.size());
    } else if (patterns) {
        scanner_ = BuildScanner(list, *patterns, groups_, scanning);
    } else if (!groups_.empty()) {
        plain_ = BuildPlainTexts(list, fields, groups_[0], scanning);
    }
}

EntryMatcher::~EntryMatcher() = default;

size_t EntryMatcher::ScannedEntries() const {
    size_t scanned = 0;
    for (const Group& group : groups_) scanned += group.scanned;
    return scanned;
}

}  // namespace engine
