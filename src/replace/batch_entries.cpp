#include "replace/batch_entries.h"

#include <optional>
#include <string_view>

#include "dbfile/file_error.h"
#include "dbfile/item_file.h"
#include "dbfile/text.h"
#include "replace/batch_failure.h"
#include "replace/batch_stdin.h"
#include "replace/batch_text.h"
#include "replace/batch_warnings.h"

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

// Batch mode reads a search text file a block at a time through this converter. Editors and
// programs on Linux end lines in LF alone, where an item needs CR LF: such an LF gets its CR,
// so that the file reads as its author meant (between quotes too, where the LF then stands in
// the text as CR LF). A UTF-8 file is converted to code page 437 before its items are read,
// so that the item length limit counts code page 437 characters, as for a file written in
// code page 437; a byte-order mark, which many editors put first, is no character of the
// text. A cut character's bytes are never CR or LF, so the conversion of line ends needs to
// know only how the bytes before ended.
class SearchTextBlocks : public dbfile::BlockConverter {
  public:
    explicit SearchTextBlocks(bool utf8) : utf8_(utf8) {}

    void Convert(std::string& block, bool last) override {
        if (!utf8_) {
            block = WithCrLfLineEnds(block, afterCr_);
            return;
        }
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
    bool utf8_;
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

std::string FileEntry(const std::string& fileName, size_t index) {
    return fileName + ", entry " + std::to_string(index + 1);
}

// "S.TXT:2": the file and the entry's number in it, as a report gives it.
std::string FileSource(const std::string& fileName, size_t index) {
    return fileName + ":" + std::to_string(index + 1);
}

constexpr size_t kEntryItems = std::tuple_size_v<EntryItems>;

// The entries of one search text file, read as its items stand (for texts that the search
// list's normalisation would spoil), with whether an entry follows the last one read.
struct FileEntries {
    std::vector<EntryItems> entries;
    bool entryBeyond = false;
    // The first entry, counting every four items read, that holds an item the length limit
    // cut: its rest was read as the next item, and every entry after it out of step.
    std::optional<int> cutEntry;
    size_t itemsRead = 0;
};

dbfile::TextItem ReadItem(dbfile::ItemFile& file, FileEntries& read) {
    dbfile::TextItem item = dbfile::ReadTextItemDetailed(file);
    if (item.cut && !read.cutEntry)
        read.cutEntry = static_cast<int>(read.itemsRead / kEntryItems) + 1;
    ++read.itemsRead;
    return item;
}

// Whether what follows in the file is an entry. The screens read no further than the limit;
// what stands after it is an entry unless it is only empty lines, blanks or the end marker,
// which the screens would never have taken for one.
bool HoldsEntryAfter(dbfile::ItemFile& file, FileEntries& read) {
    try {
        while (!dbfile::AtEndOfData(file)) {
            const dbfile::TextItem item = ReadItem(file, read);
            if (item.quoted || !item.text.empty()) return true;
        }
    } catch (const dbfile::FileError& failure) {
        if (failure.code() != dbfile::error::kInputPastEnd) throw;  // blanks up to the end
    }
    return false;
}

// Reads at most maxEntries entries of the file into read, and then only as far as it takes to
// tell whether another follows, once, front to back. The read and its failures are those of
// the item file layer; what was read before a failure stays in read.
void ReadSearchFileEntries(SearchInput& input, bool utf8, int maxEntries, FileEntries& read) {
    const std::string& fileName = input.name();
    SearchTextBlocks converter(utf8);
    dbfile::ItemFile file = dbfile::OpenItemFileForReading(fileName, input, converter);
    while (static_cast<int>(read.entries.size()) < maxEntries && !dbfile::AtEndOfData(file)) {
        const size_t start = dbfile::DataOffset(file);
        EntryItems& items = read.entries.emplace_back();
        for (std::string& item : items) item = std::move(ReadItem(file, read).text);
        const std::optional<Cp437Conversion::Failure>& failure = converter.failure;
        if (failure && failure->offset >= start && failure->offset < dbfile::DataOffset(file)) {
            throw SearchTextError(fileName + ", entry " + std::to_string(read.entries.size()) +
                                  ": " + DescribeFailure(*failure));
        }
    }
    read.entryBeyond = HoldsEntryAfter(file, read);
    dbfile::CloseItemFile(file);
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
    void RefuseEntryBeyondTheLimit(const std::string& fileName, const FileEntries& read) const {
        if (Room() > 0 || !read.entryBeyond) return;
        throw EntryRefusedError(FileEntry(fileName, read.entries.size()) + ": more than " +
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

void TakeFileEntries(ListBuilder& builder, SearchInput& input, const BatchOptions& options,
                     FileEntries& read) {
    const std::string& fileName = input.name();
    ReadSearchFileEntries(input, options.utf8, builder.Room(), read);
    for (size_t i = 0; i < read.entries.size(); ++i) {
        EntryOrigin origin{FileSource(fileName, i), read.entries[i][2]};
        builder.Append(MakeEntry(std::move(read.entries[i]), builder.fields, options.regex),
                       FileEntry(fileName, i), std::move(origin));
    }
    builder.RefuseEntryBeyondTheLimit(fileName, read);
}

// The entries of a search text file, read once, and what its warnings tell. When an item the
// length limit cut put the entries out of step, a failure of the reading or a refused entry
// says so.
void AppendFileEntries(ListBuilder& builder, SearchInput& input, const BatchOptions& options,
                       std::vector<std::string>& warnings) {
    FileEntries read;
    try {
        TakeFileEntries(builder, input, options, read);
    } catch (const dbfile::FileError& failure) {
        if (!read.cutEntry) throw;
        throw dbfile::FileError(failure.code(),
                                failure.place() + ItemTooLongReason(*read.cutEntry));
    } catch (const EntryRefusedError& failure) {
        if (!read.cutEntry) throw;
        throw EntryRefusedError(failure.what() + ItemTooLongReason(*read.cutEntry));
    }
    input.ReadPastEndMarker();
    for (std::string& warning : SearchTextWarnings(input.name(), input.scan(), options.utf8))
        warnings.push_back(std::move(warning));
}

}  // namespace

std::vector<EntryItems> ReadEntryTexts(const BatchOptions& options) {
    std::vector<EntryItems> entries;
    for (const std::string& text : options.entryTexts) {
        entries.push_back(ReadEntryText(text, options.utf8 || options.commandLineUtf8));
    }
    return entries;
}

BatchSearchList BuildBatchSearchList(const BatchOptions& options,
                                     const std::vector<EntryItems>& entryTexts,
                                     const dbfile::FieldTable& fields,
                                     const SearchFileAccess& access) {
    ListBuilder builder{options, fields, {}, {}, {}};
    std::vector<std::string> warnings;
    for (const std::string& given : options.searchFiles) {
        const std::unique_ptr<SearchInput> input =
            OpenSearchInput(given, access.standardInput, access.poll);
        AppendFileEntries(builder, *input, options, warnings);
    }
    for (size_t i = 0; i < entryTexts.size(); ++i) {
        builder.Append(MakeEntry(entryTexts[i], fields, options.regex),
                       "--entry '" + options.entryTexts[i] + "'",
                       {"--entry " + std::to_string(i + 1), entryTexts[i][2]});
    }
    return {std::move(builder.list), std::move(builder.places), std::move(builder.origins),
            std::move(warnings)};
}

}  // namespace replace
