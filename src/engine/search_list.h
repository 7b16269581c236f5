#pragma once
// The ordered list of search-and-replace entries and its two files.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "dbfile/database.h"
#include "dbfile/file_ops.h"

namespace engine {

inline constexpr int kMaxEntries = 100;
inline constexpr int kPairsRows = 15;

struct SearchEntry {
    std::string fieldName;    // upper case after normalisation
    std::string caseFlag;     // exactly "C": case-free matching
    std::string searchText;   // upper case when caseFlag is "C"
    std::string replaceText;  // never changed
    int16_t fieldNumber = 0;  // 1-based; 0 when the database has no such field
};

// The case flag counts only when it is exactly "C": a lower-case c means exact matching.
inline bool IsCaseFree(const std::string& caseFlag) {
    return caseFlag == "C";
}

struct SearchList {
    std::vector<SearchEntry> entries;  // entries[0] is entry 1; at most 100
};

// The four texts of one row of the pairs form, as they stand in its items.
struct PairsRow {
    std::string fieldName;
    std::string caseFlag;
    std::string searchText;
    std::string replaceText;
};

int16_t LookUpFieldNumber(const std::string& name, const dbfile::FieldTable& fields);
// Reads at most maxEntries entries; the rest of the file is left unread.
SearchList ReadSearchTextFile(const std::string& fileName, const dbfile::FieldTable& fields,
                              dbfile::FileOps& ops = dbfile::SystemFileOps(),
                              int maxEntries = kMaxEntries);
SearchList BuildSearchListFromRows(const std::array<PairsRow, kPairsRows>& rows,
                                   const dbfile::FieldTable& fields);
// Created new with the permission bits less the umask (the data file's where it exists).
void WriteSearchTextSaveFile(const std::string& fileName, const SearchList& list,
                             dbfile::FileOps& ops = dbfile::SystemFileOps(),
                             mode_t permissions = 0666);

}  // namespace engine
