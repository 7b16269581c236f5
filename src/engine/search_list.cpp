/*
 * Builds the ordered entry list from a text file or from form rows, and writes a list back out as
 * four items per entry. Both builders normalise each entry as it is added and look up the field
 * numbers once the list is complete. Replacement texts never have their case changed.
 */
#include "engine/search_list.h"

#include "dbfile/item_file.h"
#include "dbfile/text.h"

namespace engine {
namespace {

// An entry whose name matches no field stays in the list with number 0, so positions do not shift.
void ResolveFieldNumbers(SearchList& list, const dbfile::FieldTable& fields) {
    for (SearchEntry& entry : list.entries) {
        entry.fieldNumber = LookUpFieldNumber(entry.fieldName, fields);
    }
}

}  // namespace

// Names are compared exactly, so callers pass the name already in upper case. The first match
// wins: a name found at index 2 gives 3.
int16_t LookUpFieldNumber(const std::string& name, const dbfile::FieldTable& fields) {
    for (size_t i = 0; i < fields.fields.size(); ++i) {
        if (fields.fields[i].name == name) return static_cast<int16_t>(i + 1);
    }
    return 0;
}

SearchList ReadSearchTextFile(const std::string& fileName, const dbfile::FieldTable& fields,
                              dbfile::FileOps& ops, int maxEntries) {
    dbfile::ItemFile file = dbfile::OpenItemFileForReading(fileName, ops);
    SearchList list;
    // The count is tested first, so a full list ends the loop without looking at the file again.
    while (static_cast<int>(list.entries.size()) < maxEntries && !dbfile::AtEndOfData(file)) {
        SearchEntry entry;
        // These four reads must keep the order in which WriteSearchTextSaveFile writes the items.
        entry.fieldName = dbfile::UpperAscii(dbfile::ReadTextItem(file));
        entry.caseFlag = dbfile::ReadTextItem(file);
        entry.searchText = dbfile::ReadTextItem(file);
        entry.replaceText = dbfile::ReadTextItem(file);
        if (IsCaseFree(entry.caseFlag)) entry.searchText = dbfile::UpperAscii(entry.searchText);
        list.entries.push_back(std::move(entry));
    }
    dbfile::CloseItemFile(file);
    ResolveFieldNumbers(list, fields);
    return list;
}

SearchList BuildSearchListFromRows(const std::array<PairsRow, kPairsRows>& rows,
                                   const dbfile::FieldTable& fields) {
    SearchList list;
    // Emptiness is tested before trimming: an entered but blank name still makes an entry.
    for (const PairsRow& row : rows) {
        // The first empty name ends the list: with rows 1, 2 and 4 filled, only two entries
        // result.
        if (row.fieldName.empty()) break;
        SearchEntry entry;
        entry.fieldName = dbfile::UpperAscii(dbfile::TrimBlanks(row.fieldName));
        // The flag is not trimmed, so "C" followed by a blank means exact matching.
        entry.caseFlag = row.caseFlag;
        entry.searchText = dbfile::TrimBlanks(row.searchText);
        entry.replaceText = dbfile::TrimBlanks(row.replaceText);
        if (IsCaseFree(entry.caseFlag)) entry.searchText = dbfile::UpperAscii(entry.searchText);
        list.entries.push_back(std::move(entry));
    }
    ResolveFieldNumbers(list, fields);
    return list;
}

// Field numbers are not written; reading the file back finds them again from the names.
void WriteSearchTextSaveFile(const std::string& fileName, const SearchList& list,
                             dbfile::FileOps& ops, mode_t permissions) {
    dbfile::ItemFile file = dbfile::OpenItemFileForWriting(fileName, ops, permissions);
    for (const SearchEntry& entry : list.entries) {
        dbfile::WriteItemLine(
            file, {entry.fieldName, entry.caseFlag, entry.searchText, entry.replaceText});
    }
    dbfile::CloseItemFile(file);
}

}  // namespace engine
