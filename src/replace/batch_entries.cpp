#include "replace/batch_entries.h"

#include <optional>
#include <string_view>

#include "dbfile/file_error.h"
#include "dbfile/item_file.h"
#include "dbfile/text.h"
#include "replace/batch_failure.h"
#include "replace/batch_text.h"

namespace replace {
namespace {

// The normalisation a search text file's entry gets: no trimming, the field name upper-cased
// and, for case-free matching, the search text too, unless it is a pattern (where \d is not
// \D).
engine::SearchEntry MakeEntry(EntryItems items, const dbfile::FieldTable& fields, bool pattern) {
    engine::SearchEntry entry;
    entry.fieldName = dbfile::UpperAscii(items[0]);
    entry.caseFlag = std::move(items[1]);
    entry.searchText = engine::IsCaseFree(entry.caseFlag) && !pattern ? dbfile::UpperAscii(items[2])
                                                                      : std::move(items[2]);
    entry.replaceText = std::move(items[3]);
    entry.fieldNumber = engine::LookUpFieldNumber(entry.fieldName, fields);
    return entry;
}

std::string Converted(const std::string& text, const std::string& where) {
    Cp437Conversion conversion = Utf8ToCp437(text);
    if (conversion.failure)
        throw SearchTextError(where + ": " + DescribeFailure(*conversion.failure));
    return std::move(conversion.bytes);
}

// The argument is read as a line of a search text file, line end included, so that an empty
// last item reads as it does there; whatever follows the fourth item is a fifth.
EntryItems ReadEntryText(const std::string& argument, bool utf8) {
    const std::string where = "--entry '" + argument + "'";
    std::string data = argument;
    if (utf8) {
        // A text from the command line: what cannot be made code page 437 is a wrong argument.
        try {
            data = Converted(argument, where);
        } catch (const SearchTextError& failure) {
            throw EntryArgumentError(failure.what());
        }
    }
    data += "\r\n";
    EntryItems items;
    size_t position = 0;
    for (std::string& item : items) {
        dbfile::TextItem read;
        try {
            read = dbfile::ParseTextItemDetailed(data, position);
        } catch (const dbfile::FileError&) {
            // Nothing, or only blanks, was left where an item should begin.
            throw EntryArgumentError(where + " holds fewer than four items");
        }
        // In a file the quoted item would run on into the lines after; here it would take
        // the line end into the text.
        if (!read.closed) throw EntryArgumentError(where + " has a quote that is never closed");
        item = std::move(read.text);
    }
    if (position < data.size()) {
        throw EntryArgumentError(where +
                                 " holds more than four items; an item that holds a comma is "
                                 "put in double quotes, as in 'NAME,,\"Smith, J\",Smith'");
    }
    return items;
}

// Whether an LF at index stands after a CR; afterCr tells it for the first byte of text.
bool FollowsCr(std::string_view text, size_t index, bool afterCr) {
    return index == 0 ? afterCr : text[index - 1] == '\r';
}

// The text with a CR put before every LF that does not follow one. afterCr says whether the
// text before it ended in a CR, and is then set for the text after it.
std::string WithCrLfLineEnds(std::string_view text, bool& afterCr) {
    std::string lines;
    lines.reserve(text.size() + text.size() / 16);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && !FollowsCr(text, i, afterCr)) lines += '\r';
        lines += text[i];
    }
    if (!text.empty()) afterCr = text.back() == '\r';
    return lines;
}

// A UTF-8 search text file is converted a block at a time before its items are read, so that
// the item length limit counts code page 437 characters, as for a file written in code page
// 437. A byte-order mark, which many editors put first, is no character of the text. Editors
// that write UTF-8 mostly end lines in LF alone, where an item needs CR LF: such an LF gets
// its CR, so that the file reads as its author meant. A cut character's bytes are never CR
// or LF, so the conversion of line ends needs to know only how the bytes before ended.
class Utf8Blocks : public dbfile::BlockConverter {
  public:
    void Convert(std::string& block, bool last) override {
        static constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
        std::string utf8 = std::move(cut_) + block;
        if (atStart_ && (last || utf8.size() >= kByteOrderMark.size())) {
            atStart_ = false;
            if (utf8.starts_with(kByteOrderMark)) utf8.erase(0, kByteOrderMark.size());
        }
        const size_t whole = last ? utf8.size() : WithoutCutSequence(utf8);
        cut_ = utf8.substr(whole);
        // Made before the conversion, so that a failure's offset counts the CRs put in.
        const std::string lines =
            WithCrLfLineEnds(std::string_view(utf8).substr(0, whole), afterCr_);
        Cp437Conversion conversion = Utf8ToCp437(lines);
        if (conversion.failure && !failure) {
            failure = std::move(conversion.failure);
            failure->offset += converted_;
        }
        converted_ += conversion.bytes.size();
        block = std::move(conversion.bytes);
    }

    std::optional<Cp437Conversion::Failure> failure;  // the first, at its offset in the data

  private:
    std::string cut_;  // the start of a character that the block's end cut
    bool atStart_ = true;
    bool afterCr_ = false;  // the bytes converted so far end in a CR
    size_t converted_ = 0;
};

// Looks at every block of a file for an LF that does not follow a CR, and hands the item
// reader nothing, so that opening the file reads it to its end marker a block at a time.
class LoneLineFeedScan : public dbfile::BlockConverter {
  public:
    void Convert(std::string& block, bool) override {
        for (size_t i = 0; i < block.size() && !found; ++i) {
            found = block[i] == '\n' && !FollowsCr(block, i, afterCr_);
        }
        if (!block.empty()) afterCr_ = block.back() == '\r';
        block.clear();
    }

    bool found = false;

  private:
    bool afterCr_ = false;
};

}  // namespace

bool HoldsLoneLineFeed(const std::string& fileName, dbfile::FileOps& ops) {
    LoneLineFeedScan scan;
    try {
        dbfile::ItemFile file = dbfile::OpenItemFileForReading(fileName, ops, scan);
        dbfile::CloseItemFile(file);
    } catch (const dbfile::FileError&) {
        return false;
    }
    return scan.found;
}

namespace {

constexpr std::string_view kLoneLineFeedHint =
    " (its lines end in LF alone, where CR LF is needed; --utf8 reads such a file)";

// Reads the entries of a code page 437 search text file through read. A file from an editor
// that ends its lines in LF alone reads as one long line, so that its reading fails or an
// entry is refused for no reason its author can see: the report then says why, and how to
// read it. The failure keeps its kind, and with it the exit status.
template <typename Read>
void WithLineEndHint(const std::string& fileName, dbfile::FileOps& ops, Read read) {
    try {
        read();
    } catch (const dbfile::FileError& failure) {
        if (!HoldsLoneLineFeed(fileName, ops)) throw;
        throw dbfile::FileError(failure.code(), failure.place() + std::string(kLoneLineFeedHint));
    } catch (const EntryRefusedError& failure) {
        if (!HoldsLoneLineFeed(fileName, ops)) throw;
        throw EntryRefusedError(failure.what() + std::string(kLoneLineFeedHint));
    }
}

constexpr size_t kEntryItems = std::tuple_size_v<EntryItems>;

// The entry of a search text file that holds an item the length limit cut, if any: its rest
// was read as the next item, and every entry after it out of step.
std::optional<int> EntryWithCutItem(const std::string& fileName, dbfile::FileOps& ops, bool utf8) {
    Utf8Blocks converter;
    try {
        dbfile::ItemFile file = utf8 ? dbfile::OpenItemFileForReading(fileName, ops, converter)
                                     : dbfile::OpenItemFileForReading(fileName, ops);
        for (size_t item = 0; !dbfile::AtEndOfData(file); ++item) {
            if (dbfile::ReadTextItemDetailed(file).cut)
                return static_cast<int>(item / kEntryItems) + 1;
        }
    } catch (const dbfile::FileError&) {
    }
    return std::nullopt;
}

// Reads through read the entries of a search text file; when an item the length limit cut
// put them out of step, a failure of the reading or a refused entry says so.
template <typename Read>
void WithItemLengthHint(const std::string& fileName, dbfile::FileOps& ops, bool utf8, Read read) {
    try {
        read();
    } catch (const dbfile::FileError& failure) {
        const std::optional<int> entry = EntryWithCutItem(fileName, ops, utf8);
        if (!entry) throw;
        throw dbfile::FileError(failure.code(), failure.place() + ItemTooLongReason(*entry));
    } catch (const EntryRefusedError& failure) {
        const std::optional<int> entry = EntryWithCutItem(fileName, ops, utf8);
        if (!entry) throw;
        throw EntryRefusedError(failure.what() + ItemTooLongReason(*entry));
    }
}

// The items of a search text file as they stand, for texts that the search list's
// normalisation would spoil. The read and its failures are those of the item file layer.
std::vector<EntryItems> ReadSearchTextFileItems(const std::string& fileName, dbfile::FileOps& ops,
                                                bool utf8, int maxEntries) {
    Utf8Blocks converter;
    dbfile::ItemFile file = utf8 ? dbfile::OpenItemFileForReading(fileName, ops, converter)
                                 : dbfile::OpenItemFileForReading(fileName, ops);
    std::vector<EntryItems> entries;
    while (static_cast<int>(entries.size()) < maxEntries && !dbfile::AtEndOfData(file)) {
        const size_t start = dbfile::DataOffset(file);
        EntryItems& items = entries.emplace_back();
        for (std::string& item : items) item = dbfile::ReadTextItem(file);
        const std::optional<Cp437Conversion::Failure>& failure = converter.failure;
        if (failure && failure->offset >= start && failure->offset < dbfile::DataOffset(file)) {
            throw SearchTextError(fileName + ", entry " + std::to_string(entries.size()) + ": " +
                                  DescribeFailure(*failure));
        }
    }
    dbfile::CloseItemFile(file);
    return entries;
}

std::string FileEntry(const std::string& fileName, size_t index) {
    return fileName + ", entry " + std::to_string(index + 1);
}

// "S.TXT:2": the file and the entry's number in it, as a report gives it.
std::string FileSource(const std::string& fileName, size_t index) {
    return fileName + ":" + std::to_string(index + 1);
}

// Whether a search text file holds an entry after its first `entries` ones. The screens
// read no further than the limit; what stands after it is an entry unless it is only empty
// lines, blanks or the end marker, which the screens would never have taken for one.
bool HoldsEntryBeyond(const std::string& fileName, dbfile::FileOps& ops, bool utf8,
                      size_t entries) {
    Utf8Blocks converter;
    dbfile::ItemFile file = utf8 ? dbfile::OpenItemFileForReading(fileName, ops, converter)
                                 : dbfile::OpenItemFileForReading(fileName, ops);
    for (size_t item = 0; item < entries * kEntryItems && !dbfile::AtEndOfData(file); ++item) {
        dbfile::ReadTextItem(file);
    }
    try {
        while (!dbfile::AtEndOfData(file)) {
            const dbfile::TextItem item = dbfile::ReadTextItemDetailed(file);
            if (item.quoted || !item.text.empty()) return true;
        }
    } catch (const dbfile::FileError& failure) {
        if (failure.code() != dbfile::error::kInputPastEnd) throw;  // blanks up to the end
    }
    return false;
}

// "'NAME', 'STREET'"
std::string FieldNames(const dbfile::FieldTable& fields) {
    std::string names;
    for (const dbfile::FieldDef& field : fields.fields) {
        names += (names.empty() ? "'" : ", '") + field.name + "'";
    }
    return names.empty() ? "none" : names;
}

// A blank flag (empty, or blanks only) means exact matching, as on the form.
bool IsCaseFlag(const std::string& caseFlag) {
    return engine::IsCaseFree(caseFlag) || caseFlag.find_first_not_of(' ') == std::string::npos;
}

// Takes the entries in order; the first one refused ends the reading.
struct ListBuilder {
    const BatchOptions& options;
    const dbfile::FieldTable& fields;
    engine::SearchList list;
    std::vector<std::string> places;   // where each entry was read, as reports name it
    std::vector<EntryOrigin> origins;  // what a report echoes of each entry

    // How many more entries a file may give, read as the screens read them.
    int Room() const { return engine::kMaxEntries - static_cast<int>(list.entries.size()); }

    // After the entries a file gave, which filled the room: the limit is passed if it holds
    // another.
    void RefuseEntryBeyondTheLimit(const std::string& fileName, dbfile::FileOps& ops,
                                   size_t read) const {
        if (Room() > 0 || !HoldsEntryBeyond(fileName, ops, options.utf8, read)) return;
        throw EntryRefusedError(FileEntry(fileName, read) + ": more than " +
                                std::to_string(engine::kMaxEntries) + " entries in all");
    }

    void Append(engine::SearchEntry entry, const std::string& where, EntryOrigin origin) {
        if (static_cast<int>(list.entries.size()) == engine::kMaxEntries) {
            throw EntryRefusedError(where + ": more than " + std::to_string(engine::kMaxEntries) +
                                    " entries in all");
        }
        if (entry.fieldNumber == 0) {
            throw EntryRefusedError(where + ": database " + options.databaseName +
                                    " has no field '" + entry.fieldName + "'; its fields are " +
                                    FieldNames(fields));
        }
        // An empty text occurs at the start of every field: the entry would change every live
        // record, which is never what a list of replacements means. With --all it has a
        // meaning of its own, documented: the replace text between every two bytes.
        if (!options.regex && !options.everyOccurrence && entry.searchText.empty()) {
            throw EntryRefusedError(where +
                                    ": the search text is empty, which every record matches; "
                                    "--regex with the search text ^ inserts at the start on "
                                    "purpose");
        }
        if (!IsCaseFlag(entry.caseFlag)) {
            throw EntryRefusedError(where + ": the case flag '" + entry.caseFlag +
                                    "' is neither C (case-free) nor blank (exact)");
        }
        list.entries.push_back(std::move(entry));
        places.push_back(where);
        origins.push_back(std::move(origin));
    }
};

// The entries of a search text file read as its items stand, for --utf8 or --regex.
void AppendFileItems(ListBuilder& builder, const std::string& fileName, dbfile::FileOps& ops,
                     const BatchOptions& options) {
    std::vector<EntryItems> entries =
        ReadSearchTextFileItems(fileName, ops, options.utf8, builder.Room());
    for (size_t i = 0; i < entries.size(); ++i) {
        EntryOrigin origin{FileSource(fileName, i), entries[i][2]};
        builder.Append(MakeEntry(std::move(entries[i]), builder.fields, options.regex),
                       FileEntry(fileName, i), std::move(origin));
    }
    builder.RefuseEntryBeyondTheLimit(fileName, ops, entries.size());
}

}  // namespace

std::vector<EntryItems> ReadEntryTexts(const BatchOptions& options) {
    std::vector<EntryItems> entries;
    for (const std::string& text : options.entryTexts) {
        entries.push_back(ReadEntryText(text, options.utf8 || options.commandLineUtf8));
    }
    return entries;
}

engine::SearchList BuildBatchSearchList(const BatchOptions& options,
                                        const std::vector<EntryItems>& entryTexts,
                                        const dbfile::FieldTable& fields,
                                        std::vector<std::string>& places,
                                        dbfile::FileOps* standardInput,
                                        std::vector<EntryOrigin>* origins) {
    ListBuilder builder{options, fields, {}, {}, {}};
    for (const std::string& given : options.searchFiles) {
        const bool fromInput = given == kStandardInputName && standardInput != nullptr;
        dbfile::FileOps& ops = fromInput ? *standardInput : dbfile::SystemFileOps();
        const std::string fileName = fromInput ? std::string(kStandardInputShown) : given;
        WithItemLengthHint(fileName, ops, options.utf8, [&] {
            if (options.utf8) {
                AppendFileItems(builder, fileName, ops, options);
            } else {
                WithLineEndHint(fileName, ops,
                                [&] { AppendFileItems(builder, fileName, ops, options); });
            }
        });
    }
    for (size_t i = 0; i < entryTexts.size(); ++i) {
        builder.Append(MakeEntry(entryTexts[i], fields, options.regex),
                       "--entry '" + options.entryTexts[i] + "'",
                       {"--entry " + std::to_string(i + 1), entryTexts[i][2]});
    }
    places = std::move(builder.places);
    if (origins) *origins = std::move(builder.origins);
    return std::move(builder.list);
}

}  // namespace replace
