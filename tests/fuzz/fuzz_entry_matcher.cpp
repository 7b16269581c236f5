// The scan of a record for its first matching entry against the entry-by-entry search: the
// same entry at the same place, or none in both. The input is read as a record of two fields
// and a few entries, all plain texts or all patterns:
//   byte 0: bit 0 patterns, bit 1 the scan wherever it can be made (else where it is
//   cheaper), bit 2 values one byte short of every field's length;
//   then two fields, each a length byte and that many bytes;
//   then entries to the end, each a flag byte (bit 0 the case flag "C", bits 1-2 the field:
//   1, 2, or one the record lacks), a length byte and that many bytes of search text.
// A pattern PCRE2 refuses ends the input; so does a match PCRE2 gives up on.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dbfile/database.h"
#include "dbfile/text.h"
#include "engine/entry_matcher.h"
#include "engine/find_text.h"
#include "engine/pattern_list.h"
#include "engine/search_list.h"
#include "fuzz_files.h"

namespace {

constexpr size_t kMostEntries = 12;

// Reads the input from its start: a byte, or a run of bytes that a length byte gives.
struct Input {
    std::string_view bytes;
    bool Empty() const { return bytes.empty(); }
    uint8_t Byte() {
        if (bytes.empty()) return 0;
        const auto byte = static_cast<uint8_t>(bytes[0]);
        bytes.remove_prefix(1);
        return byte;
    }
    std::string_view Run() {
        const std::string_view run = bytes.substr(0, Byte());
        bytes.remove_prefix(run.size());
        return run;
    }
};

struct Record {
    std::string bytes;
    std::vector<dbfile::View> views;

    std::optional<std::string_view> Field(int16_t number) const {
        if (number < 1 || static_cast<size_t>(number) > views.size()) return std::nullopt;
        const dbfile::View view = views[static_cast<size_t>(number - 1)];
        if (view.length == 0) return std::nullopt;  // an empty field matches nothing
        return std::string_view(bytes).substr(static_cast<size_t>(view.offset),
                                              static_cast<size_t>(view.length));
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in{fuzzfiles::Bytes(data, size)};
    const uint8_t mode = in.Byte();
    const bool patterns = (mode & 1) != 0;
    const auto scanning =
        (mode & 2) != 0 ? engine::Scanning::kAlways : engine::Scanning::kWhereCheaper;
    Record record;
    for (int field = 0; field < 2; ++field) {
        std::string value(in.Run());
        // A field one byte longer than its value: the pattern's value loses the blank.
        if ((mode & 4) != 0) value += ' ';
        record.views.push_back(
            {static_cast<int>(record.bytes.size()), static_cast<int>(value.size())});
        record.bytes += value;
    }
    record.bytes += '\r';

    engine::SearchList list;
    while (!in.Empty() && list.entries.size() < kMostEntries) {
        const uint8_t flags = in.Byte();
        engine::SearchEntry entry;
        entry.caseFlag = (flags & 1) != 0 ? "C" : "";
        entry.fieldNumber = static_cast<int16_t>((flags >> 1) & 3);
        entry.searchText = std::string(in.Run());
        // As the list's readers leave a plain text under the case flag.
        if (!patterns && entry.caseFlag == "C") {
            entry.searchText = dbfile::UpperAscii(entry.searchText);
        }
        list.entries.push_back(std::move(entry));
    }
    if (list.entries.empty()) return 0;

    std::unique_ptr<engine::PatternList> compiled;
    if (patterns) {
        try {
            compiled = std::make_unique<engine::PatternList>(list);
        } catch (const engine::PatternCompileError&) {
            return 0;
        }
    }
    const auto valueOf = [&](int16_t number) {
        std::optional<std::string_view> value = record.Field(number);
        if (value && compiled) value = engine::WithoutTrailingBlanks(*value);
        return value;
    };
    const auto find = [&](size_t index, std::string_view value) {
        if (compiled) return compiled->Find(index, value);
        const engine::SearchEntry& entry = list.entries[index];
        return engine::IsCaseFree(entry.caseFlag) ? engine::FindCaseFree(value, entry.searchText)
                                                  : engine::FindExact(value, entry.searchText);
    };

    try {
        // The yardstick: every entry in list order, each tried on its field's value.
        engine::EntryMatch expected;
        for (size_t index = 0; index < list.entries.size(); ++index) {
            const std::optional<std::string_view> value = valueOf(list.entries[index].fieldNumber);
            if (!value) continue;
            const size_t position = find(index, *value);
            if (position != std::string_view::npos) {
                expected = {index, position};
                break;
            }
        }
        engine::EntryMatcher matcher(list, compiled.get(), record.views, scanning);
        const engine::EntryMatch found = matcher.FindFirst(record.bytes, valueOf, find);
        FUZZ_CHECK(found.index == expected.index);
        FUZZ_CHECK(found.index == std::string_view::npos || found.position == expected.position);
    } catch (const engine::PatternMatchError&) {
        return 0;  // the library's limits: nothing to compare
    }
    return 0;
}
