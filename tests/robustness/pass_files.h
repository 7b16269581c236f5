#pragma once
// A small database for the pass tests: PEOPLE with NAME (8) and CITY (10), records of 19
// bytes ending in CR. Every third record is in "Oldtown", which the search list changes.

#include <string>
#include <vector>

#include "dbfile/database.h"
#include "engine/search_list.h"

namespace robustness {

inline const std::string kPeopleHeader = "NAME,8\r\nCITY,10\r\n\x1a";
inline constexpr int kPeopleRecordLength = 19;

inline std::string PeopleData(int records) {
    std::string data;
    for (int n = 1; n <= records; ++n) {
        std::string name = "P" + std::to_string(n);
        name.resize(8, ' ');
        std::string city = n % 3 == 0 ? "Oldtown" : "Elsewhere";
        city.resize(10, ' ');
        data += name + city + '\r';
    }
    return data;
}

inline engine::SearchList OldtownToNewville(const dbfile::FieldTable& fields) {
    engine::SearchList list;
    list.entries = {{"CITY", "C", "OLDTOWN", "Newville", 0}};
    list.entries[0].fieldNumber = engine::LookUpFieldNumber("CITY", fields);
    return list;
}

}  // namespace robustness
