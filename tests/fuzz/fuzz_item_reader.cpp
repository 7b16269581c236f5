// The item reader over bytes: text and integer items in the order the first bytes choose.
#include <cstdint>

#include "dbfile/file_error.h"
#include "dbfile/item_file.h"
#include "fuzz_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint16_t order = static_cast<uint16_t>(data[0] | data[1] << 8);
    const std::string_view bytes = fuzzfiles::Bytes(data + 2, size - 2);
    size_t position = 0;
    for (int item = 0; position < bytes.size(); ++item) {
        const size_t before = position;
        try {
            if ((order >> (item % 16)) & 1) {
                const int16_t value = dbfile::ParseIntegerItem(bytes, position);
                static_cast<void>(value);
            } else {
                const dbfile::TextItem text = dbfile::ParseTextItemDetailed(bytes, position);
                FUZZ_CHECK(text.text.size() <= 255);
                FUZZ_CHECK(text.closed || text.quoted);
            }
        } catch (const dbfile::FileError& failure) {
            FUZZ_CHECK(failure.code() == dbfile::error::kInputPastEnd ||
                       failure.code() == dbfile::error::kOverflow);
            if (failure.code() == dbfile::error::kInputPastEnd) break;
        }
        FUZZ_CHECK(position <= bytes.size());
        FUZZ_CHECK(position > before);  // every item read moves on, or the reader loops
    }
    return 0;
}
