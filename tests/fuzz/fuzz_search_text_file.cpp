// The search text file reader on any bytes, against a database of three fields.
#include <cstdint>

#include "dbfile/file_error.h"
#include "engine/search_list.h"
#include "fuzz_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    dbfile::FieldTable fields;
    // Built by hand instead of read from a header file, so the count and the total must be kept in
    // step with the list: 10 + 12 + 5 = 27.
    fields.fields = {{"NAME", 10}, {"STREET", 12}, {"ZIP", 5}};
    fields.fieldCount = 3;
    fields.totalLength = 27;
    fuzzfiles::WriteScratch("SEARCH.TXT", fuzzfiles::Bytes(data, size));
    try {
        const engine::SearchList list =
            engine::ReadSearchTextFile(fuzzfiles::ScratchPath("SEARCH.TXT"), fields);
        FUZZ_CHECK(list.entries.size() <= static_cast<size_t>(engine::kMaxEntries));
        for (const engine::SearchEntry& entry : list.entries) {
            // Field number 0 passes as well as 1 to 3.
            FUZZ_CHECK(entry.fieldNumber >= 0 && entry.fieldNumber <= fields.fieldCount);
            FUZZ_CHECK(entry.searchText.size() <= 255 && entry.replaceText.size() <= 255);
        }
    } catch (const dbfile::FileError& failure) {
        // A refused file counts as handled when the error says why; exceptions of other types are
        // not caught and stop the run.
        FUZZ_CHECK(!failure.message().empty());
    }
    return 0;
}
