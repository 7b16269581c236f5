/*
 * Lays views (offset and length) over a data file's record and stores text through them; bounds
 * are checked when a view is bound, not when it is written.
 */
#include <algorithm>
#include <cstring>

#include "dbfile/database.h"
#include "dbfile/file_error.h"

namespace dbfile {

namespace {

View Bind(const DataFile& file, int offset, int length, const std::string& what) {
    if (length < 0 || offset < 0)
        throw FileError(error::kIllegalFunctionCall, "binding " + what + " of " + file.name);
    // A view may end exactly at the record's end: in 128 bytes, offset 120 takes length 8 but not
    // 9.
    if (offset + length > file.recordLength)
        throw FileError(error::kFieldOverflow, "binding " + what + " of " + file.name);
    return View{offset, length};
}

}  // namespace

View BindView(const DataFile& file, int offset, int length) {
    return Bind(file, offset, length, "a view");
}

View FirstByteView(const DataFile& file) {
    return Bind(file, 0, 1, "the first byte");
}

View RecordImageView(const DataFile& file, const FieldTable& fields) {
    return Bind(file, 0, fields.totalLength, "the record image");
}

std::vector<View> FieldViews(const DataFile& file, const FieldTable& fields) {
    std::vector<View> views;
    int offset = 0;
    // Fields lie end to end: lengths 20 and 5 give offsets 0 and 20.
    for (size_t i = 0; i < fields.fields.size(); ++i) {
        const int length = fields.fields[i].length;
        views.push_back(Bind(file, offset, length, "field " + std::to_string(i + 1)));
        offset += length;
    }
    return views;
}

// Keeps the left part and pads with blanks: in a view of 4, "ABCDE" leaves "ABCD". The text must
// not overlap the view's own bytes, because of memcpy.
void StoreView(DataFile& file, View view, std::string_view text) {
    char* start = file.record.data() + view.offset;
    const size_t copied = std::min(text.size(), static_cast<size_t>(view.length));
    std::memcpy(start, text.data(), copied);
    std::fill(start + copied, start + view.length, ' ');
}

}  // namespace dbfile
