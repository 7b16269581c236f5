// The header file reader on any bytes.
#include <cstdint>

#include "dbfile/database.h"
#include "dbfile/file_error.h"
#include "fuzz_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzfiles::WriteScratch("DB.HDR", fuzzfiles::Bytes(data, size));
    try {
        const dbfile::FieldTable table = dbfile::ReadHeader(fuzzfiles::ScratchPath("DB"));
        FUZZ_CHECK(table.fieldCount <= dbfile::kMaxFields);
        FUZZ_CHECK(static_cast<size_t>(table.fieldCount) == table.fields.size());
        // The lengths are added up again here, so a total that the reader stored wrongly cannot
        // vouch for itself.
        int total = 0;
        for (const dbfile::FieldDef& field : table.fields) total += field.length;
        FUZZ_CHECK(total == table.totalLength);
    } catch (const dbfile::FileError& failure) {
        // Refusing the bytes is a valid outcome if a message comes with it; an exception of
        // another type escapes and ends the run.
        FUZZ_CHECK(!failure.message().empty());
    }
    return 0;
}
