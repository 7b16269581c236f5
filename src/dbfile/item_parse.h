#pragma once
// The item reader over bytes, reporting failures as codes so that the file functions can
// raise them with their own place. Used by item_file.cpp.

#include <cstdint>
#include <string_view>

#include "dbfile/item_file.h"

namespace dbfile::itemparse {

// Each returns 0 or the error code (62 Input past end, 6 Overflow) and advances position.
int ParseText(std::string_view data, size_t& position, TextItem& item);
int ParseInteger(std::string_view data, size_t& position, IntegerItem& item);

// The value of the characters of an integer item (0 when they hold no number); 0 or 6.
int IntegerValue(std::string_view characters, IntegerItem& item);

}  // namespace dbfile::itemparse
