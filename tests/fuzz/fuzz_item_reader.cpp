// The item reader over bytes: text and integer items in the order the first bytes choose,
// read once from the bytes at once and once through windows of a few bytes, as a file read
// in blocks hands them over; both readings must agree item for item.
#include <cstdint>
#include <string>
#include <vector>

#include "dbfile/file_error.h"
#include "dbfile/item_file.h"
#include "dbfile/item_parse.h"
#include "fuzz_files.h"

namespace {

struct SmallWindows : dbfile::itemparse::Source {
    std::string_view data;
    size_t width = 1;
    size_t handed = 0;
    bool Refill(dbfile::itemparse::Input& in) override {
        if (handed >= data.size()) return false;
        in.window = data.substr(handed, width);
        in.position = 0;
        handed += in.window.size();
        return true;
    }
};

// Each item as text ("T..." or "I..."), or the error that ended the reading.
std::string ReadItem(dbfile::itemparse::Input& in, bool integer) {
    if (integer) {
        dbfile::IntegerItem item;
        const int code = dbfile::itemparse::ParseInteger(in, item);
        return code != 0 ? "E" + std::to_string(code) : "I" + std::to_string(item.value);
    }
    dbfile::TextItem item;
    const int code = dbfile::itemparse::ParseText(in, item);
    return code != 0 ? "E" + std::to_string(code) : "T" + item.text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint16_t order = static_cast<uint16_t>(data[0] | data[1] << 8);
    const std::string_view bytes = fuzzfiles::Bytes(data + 2, size - 2);
    size_t position = 0;
    std::vector<std::string> whole;
    for (int item = 0; position < bytes.size(); ++item) {
        const size_t before = position;
        try {
            if ((order >> (item % 16)) & 1) {
                whole.push_back("I" + std::to_string(dbfile::ParseIntegerItem(bytes, position)));
            } else {
                const dbfile::TextItem text = dbfile::ParseTextItemDetailed(bytes, position);
                FUZZ_CHECK(text.text.size() <= 255);
                FUZZ_CHECK(text.closed || text.quoted);
                whole.push_back("T" + text.text);
            }
        } catch (const dbfile::FileError& failure) {
            FUZZ_CHECK(failure.code() == dbfile::error::kInputPastEnd ||
                       failure.code() == dbfile::error::kOverflow);
            whole.push_back("E" + std::to_string(failure.code()));
            if (failure.code() == dbfile::error::kInputPastEnd) break;
        }
        FUZZ_CHECK(position <= bytes.size());
        FUZZ_CHECK(position > before);  // every item read moves on, or the reader loops
    }

    SmallWindows source;
    source.data = bytes;
    source.width = 1 + data[0] % 7;
    dbfile::itemparse::Input in{{}, 0, &source};
    for (size_t item = 0; item < whole.size(); ++item) {
        FUZZ_CHECK(ReadItem(in, (order >> (item % 16)) & 1) == whole[item]);
    }
    return 0;
}
