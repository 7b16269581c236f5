#pragma once
// The item reader over bytes, reporting failures as codes so that the file functions can
// raise them with their own place. Used by item_file.cpp.

#include <cstdint>
#include <string_view>

#include "dbfile/item_file.h"

namespace dbfile::itemparse {

// The bytes items are read from, one window at a time. The reader looks at most one byte
// past what it has consumed and never at a byte before it, so when every byte of the window
// is consumed the source may replace the window with the next bytes of the data.
struct Input;
struct Source {
    virtual ~Source() = default;
    // Puts the next bytes into in.window (in.position 0); false when the data has ended.
    virtual bool Refill(Input& in) = 0;
};
struct Input {
    std::string_view window;
    size_t position = 0;
    Source* source = nullptr;  // none: the window is all the data
};

// Whether a byte is left to read, asking the source for more when the window is used up.
inline bool More(Input& in) {
    return in.position < in.window.size() || (in.source != nullptr && in.source->Refill(in));
}

// Each returns 0 or the error code (kInputPastEnd, kOverflow) and advances the input.
int ParseText(Input& in, TextItem& item);
int ParseInteger(Input& in, IntegerItem& item);

// The value of the characters of an integer item (0 when they hold no number); 0 or kOverflow.
int IntegerValue(std::string_view characters, IntegerItem& item);

}  // namespace dbfile::itemparse
