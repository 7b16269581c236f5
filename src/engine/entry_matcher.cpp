#include "engine/entry_matcher.h"

#include <algorithm>
#include <limits>
#include <map>
#include <optional>

#include "dbfile/text.h"
#include "engine/find_text.h"
#include "engine/required_texts.h"
#include "engine/text_automaton.h"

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

// A pattern the scan never rules out, a candidate for every value: one that may match an
// empty value, which holds no text.
bool MayMatchEmpty(const PatternList& patterns, size_t index) {
    return patterns.ShortestMatch(index) == 0;
}

bool WorthScanning(size_t patterns, Scanning scanning) {
    return patterns > 0 && (scanning == Scanning::kAlways || patterns >= kFewestPatternsScanned);
}

void SetBits(std::vector<uint64_t>& mask, const std::vector<size_t>& bits) {
    for (const size_t bit : bits) SetBit(mask, bit);
}

// A group's patterns by how they are looked for: by the plain texts every match of them
// holds, or not at all (candidates for every value, matched in turn).
struct PatternSplit {
    std::vector<size_t> byTexts;  // bits in the group
    std::vector<std::vector<TextsOfAlternative>> texts;
};

PatternSplit SplitPatterns(const SearchList& list, const PatternList& patterns,
                           EntryMatcher::Group& group) {
    PatternSplit split;
    for (size_t bit = 0; bit < group.entries.size(); ++bit) {
        const size_t index = group.entries[bit];
        std::optional<std::vector<TextsOfAlternative>> texts;
        if (!MayMatchEmpty(patterns, index)) texts = RequiredTexts(list.entries[index].searchText);
        if (texts) {
            split.byTexts.push_back(bit);
            split.texts.push_back(std::move(*texts));
        } else {
            SetBit(group.always, bit);
        }
    }
    return split;
}

// One bit for each text of an alternative: the reader gives none more texts than this holds.
using TextSlots = uint8_t;
static_assert(kMostTextsPerAlternative <= std::numeric_limits<TextSlots>::digits,
              "an alternative's texts must fit the bits of TextSlots");

}  // namespace

// A field's patterns found by an automaton for the plain texts that every match of them
// holds: a pattern is a candidate where every text of one of its alternatives (its ways of
// matching) is in the value. Nothing is compiled but the automaton, which takes memory in
// proportion to the texts.
struct EntryMatcher::PatternTexts {
    std::optional<TextAutomaton> automaton;
    std::vector<uint32_t> alternativeOfText;
    std::vector<TextSlots> slotOfText;  // the text's bit among its alternative's texts
    std::vector<size_t> bitOfAlternative;
    std::vector<TextSlots> allSlots;  // per alternative: the bits of all its texts
    // While a value is scanned: the texts found of each alternative, and the alternatives
    // with any found, which are cleared after the scan.
    std::vector<TextSlots> found;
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
            p->allSlots.push_back(static_cast<TextSlots>((1u << alternative.size()) - 1));
            for (size_t slot = 0; slot < alternative.size(); ++slot) {
                texts.push_back(alternative[slot]);
                p->alternativeOfText.push_back(number);
                p->slotOfText.push_back(static_cast<TextSlots>(1u << slot));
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
        TextSlots& found = p.found[alternative];
        if (found == 0) p.touched.push_back(alternative);
        found |= p.slotOfText[text];
        if (found == p.allSlots[alternative]) SetBit(candidates_, p.bitOfAlternative[alternative]);
        return false;
    });
    for (const uint32_t alternative : p.touched) p.found[alternative] = 0;
    p.touched.clear();
}

void EntryMatcher::BuildPatternScans(const PatternList& patterns, Scanning scanning) {
    patternTexts_.resize(groups_.size());
    mustHold_.resize(list_.entries.size());
    for (size_t g = 0; g < groups_.size(); ++g) {
        Group& group = groups_[g];
        PatternSplit split = SplitPatterns(list_, patterns, group);
        if (WorthScanning(split.byTexts.size(), scanning)) {
            patternTexts_[g] = BuildPatternTexts(split);
        }
        if (patternTexts_[g]) {
            group.scanned += split.byTexts.size();
            continue;
        }
        // Too few to pay for a scan, or too many texts for an automaton: each is confirmed
        // only where its texts are, as the scan would leave it.
        SetBits(group.always, split.byTexts);
        for (size_t k = 0; k < split.byTexts.size(); ++k) {
            mustHold_[group.entries[split.byTexts[k]]] = std::move(split.texts[k]);
        }
    }
}

void EntryMatcher::ScanPatterns(size_t group, std::string_view value) {
    if (group < patternTexts_.size() && patternTexts_[group]) ScanPatternTexts(group, value);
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

bool EntryMatcher::MayMatch(size_t index, std::string_view value) const {
    if (index >= mustHold_.size() || mustHold_[index].empty()) return true;
    return std::any_of(
        mustHold_[index].begin(), mustHold_[index].end(), [value](const TextsOfAlternative& texts) {
            return std::all_of(texts.begin(), texts.end(), [value](const auto& text) {
                return FindCaseFree(value, text) != std::string_view::npos;
            });
        });
}

size_t EntryMatcher::ScannedEntries() const {
    size_t scanned = 0;
    for (const Group& group : groups_) scanned += group.scanned;
    return scanned;
}

}  // namespace engine
