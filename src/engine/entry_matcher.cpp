#include "engine/entry_matcher.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>

#include "dbfile/text.h"
#include "engine/required_texts.h"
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

// Fewer patterns of one field than this, for either kind of scan, are matched in turn: a
// scan costs more than they do.
constexpr size_t kFewestPatternsScanned = 4;

// A pattern no scan looks for, a candidate for every value instead: one that matches an
// empty value (a scan reports no empty match), and one with a zero byte, where the library
// would take it for the pattern's end.
bool ScanCannotTake(const SearchList& list, const PatternList& patterns, size_t index) {
    return patterns.ShortestMatch(index) == 0 ||
           list.entries[index].searchText.find('\0') != std::string::npos;
}

bool WorthScanning(size_t patterns, Scanning scanning) {
    return patterns > 0 && (scanning == Scanning::kAlways || patterns >= kFewestPatternsScanned);
}

void SetBits(std::vector<uint64_t>& mask, const std::vector<size_t>& bits) {
    for (const size_t bit : bits) SetBit(mask, bit);
}

// A group's patterns by how they are looked for: by the plain texts every match of them
// holds, by the library (the others), or by neither (candidates for every value).
struct PatternSplit {
    std::vector<size_t> byTexts;  // bits in the group
    std::vector<std::vector<TextsOfAlternative>> texts;
    std::vector<size_t> byLibrary;
};

PatternSplit SplitPatterns(const SearchList& list, const PatternList& patterns,
                           EntryMatcher::Group& group) {
    PatternSplit split;
    for (size_t bit = 0; bit < group.entries.size(); ++bit) {
        const size_t index = group.entries[bit];
        if (ScanCannotTake(list, patterns, index)) {
            SetBit(group.always, bit);
        } else if (auto texts = RequiredTexts(list.entries[index].searchText)) {
            split.byTexts.push_back(bit);
            split.texts.push_back(std::move(*texts));
        } else {
            split.byLibrary.push_back(bit);
        }
    }
    return split;
}

}  // namespace

// A field's patterns found by an automaton for the plain texts that every match of them
// holds: a pattern is a candidate where every text of one of its alternatives (its ways of
// matching) is in the value. Nothing is compiled but the automaton, which takes memory in
// proportion to the texts.
struct EntryMatcher::PatternTexts {
    std::optional<TextAutomaton> automaton;
    std::vector<uint32_t> alternativeOfText;
    std::vector<uint8_t> slotOfText;  // the text's bit among its alternative's texts
    std::vector<size_t> bitOfAlternative;
    std::vector<uint8_t> allSlots;  // per alternative: the bits of all its texts
    // While a value is scanned: the texts found of each alternative, and the alternatives
    // with any found, which are cleared after the scan.
    std::vector<uint8_t> found;
    std::vector<uint32_t> touched;
};

namespace {

std::unique_ptr<EntryMatcher::PatternTexts> BuildPatternTexts(const PatternSplit& split) {
    auto p = std::make_unique<EntryMatcher::PatternTexts>();
    std::vector<std::string_view> texts;
    for (size_t k = 0; k < split.byTexts.size(); ++k) {
        for (const TextsOfAlternative& alternative : split.texts[k]) {
            const auto number = static_cast<uint32_t>(p->bitOfAlternative.size());
            p->bitOfAlternative.push_back(split.byTexts[k]);
            p->allSlots.push_back(static_cast<uint8_t>((1u << alternative.size()) - 1));
            for (size_t slot = 0; slot < alternative.size(); ++slot) {
                texts.push_back(alternative[slot]);
                p->alternativeOfText.push_back(number);
                p->slotOfText.push_back(static_cast<uint8_t>(1u << slot));
            }
        }
    }
    p->automaton.emplace(texts);
    if (!p->automaton->Usable()) return nullptr;
    p->found.assign(p->bitOfAlternative.size(), 0);
    return p;
}

}  // namespace

void EntryMatcher::ScanPatternTexts(size_t group, std::string_view value) {
    PatternTexts& p = *patternTexts_[group];
    p.automaton->Scan(value, [this, &p](size_t text, size_t /*end*/) {
        const uint32_t alternative = p.alternativeOfText[text];
        uint8_t& found = p.found[alternative];
        if (found == 0) p.touched.push_back(alternative);
        found |= p.slotOfText[text];
        if (found == p.allSlots[alternative]) SetBit(candidates_, p.bitOfAlternative[alternative]);
        return false;
    });
    for (const uint32_t alternative : p.touched) p.found[alternative] = 0;
    p.touched.clear();
}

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

hs_error_t CompileTexts(const ScanTexts& t, hs_database_t** database, hs_compile_error_t** error) {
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

// The database of the group's patterns with these bits; a pattern the library refuses
// becomes a candidate for every value, and so does every one of them when the refusal names
// none.
hs_database_t* CompileGroup(const SearchList& list, EntryMatcher::Group& group,
                            const std::vector<size_t>& bits) {
    ScanTexts t;
    for (const size_t bit : bits) {
        const SearchEntry& entry = list.entries[group.entries[bit]];
        const unsigned flags = ScanFlags(entry);
        if (PatternRefused(entry, flags)) {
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
            group.scanned += t.texts.size();
            return database;
        }
        if (!error || error->expression < 0 ||
            static_cast<size_t>(error->expression) >= t.texts.size()) {
            for (const unsigned id : t.ids) SetBit(group.always, id);
            return nullptr;
        }
        const auto refused = static_cast<size_t>(error->expression);
        SetBit(group.always, t.ids[refused]);
        t.Remove(refused);
    }
    return nullptr;
}

int OnMatch(unsigned id, unsigned long long /*from*/, unsigned long long /*to*/, unsigned /*flags*/,
            void* context) {
    SetBit(*static_cast<std::vector<uint64_t>*>(context), id);
    return 0;
}

// byLibrary: per group, the bits of the patterns the library is given (none: no database).
std::unique_ptr<EntryMatcher::Scanner> BuildScanner(
    const SearchList& list, std::vector<EntryMatcher::Group>& groups,
    const std::vector<std::vector<size_t>>& byLibrary) {
    auto scanner = std::make_unique<EntryMatcher::Scanner>();
    for (size_t g = 0; g < groups.size(); ++g) {
        hs_database_t* database =
            byLibrary[g].empty() ? nullptr : CompileGroup(list, groups[g], byLibrary[g]);
        scanner->databases.push_back(database);
        // One scratch space large enough for every database.
        if (database && hs_alloc_scratch(database, &scanner->scratch) != HS_SUCCESS) {
            throw std::bad_alloc();
        }
    }
    return scanner;
}

}  // namespace

bool MultiPatternMatcherAvailable() {
    return hs_valid_platform() == HS_SUCCESS;
}

void EntryMatcher::ScanWithLibrary(size_t group, std::string_view value) {
    if (!scanner_) return;
    hs_database_t* database = scanner_->databases[group];
    // An empty value holds nothing the library was given: its patterns match no emptiness.
    if (!database || value.empty()) return;
    const hs_error_t result = hs_scan(database, value.data(), static_cast<unsigned>(value.size()),
                                      0, scanner_->scratch, OnMatch, &candidates_);
    // A scan that failed has narrowed nothing down.
    if (result != HS_SUCCESS) SetFirstBits(candidates_, groups_[group].entries.size());
}

#else  // without the library every pattern it would take is a candidate

struct EntryMatcher::Scanner {};

bool MultiPatternMatcherAvailable() {
    return false;
}

namespace {

std::unique_ptr<EntryMatcher::Scanner> BuildScanner(const SearchList&,
                                                    std::vector<EntryMatcher::Group>&,
                                                    const std::vector<std::vector<size_t>>&) {
    return nullptr;
}

}  // namespace

void EntryMatcher::ScanWithLibrary(size_t /*group*/, std::string_view /*value*/) {}

#endif

void EntryMatcher::BuildPatternScans(const PatternList& patterns, Scanning scanning) {
    patternTexts_.resize(groups_.size());
    std::vector<std::vector<size_t>> byLibrary(groups_.size());
    const bool library = MultiPatternMatcherAvailable();
    for (size_t g = 0; g < groups_.size(); ++g) {
        Group& group = groups_[g];
        PatternSplit split = SplitPatterns(list_, patterns, group);
        if (WorthScanning(split.byTexts.size(), scanning)) {
            patternTexts_[g] = BuildPatternTexts(split);
        }
        if (patternTexts_[g]) {
            group.scanned += split.byTexts.size();
        } else if (WorthScanning(split.byTexts.size(), scanning)) {
            // Too many texts for an automaton: the library takes these patterns too.
            split.byLibrary.insert(split.byLibrary.end(), split.byTexts.begin(),
                                   split.byTexts.end());
        } else {
            SetBits(group.always, split.byTexts);
        }
        if (library && WorthScanning(split.byLibrary.size(), scanning)) {
            byLibrary[g] = std::move(split.byLibrary);
        } else {
            SetBits(group.always, split.byLibrary);
        }
    }
    scanner_ = BuildScanner(list_, groups_, byLibrary);
}

void EntryMatcher::ScanPatterns(size_t group, std::string_view value) {
    if (group < patternTexts_.size() && patternTexts_[group]) ScanPatternTexts(group, value);
    ScanWithLibrary(group, value);
}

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
    if (scanning == Scanning::kNever) {
        for (Group& group : groups_) SetFirstBits(group.always, group.entries.size());
    } else if (patterns) {
        BuildPatternScans(*patterns, scanning);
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
