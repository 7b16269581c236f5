// The old-record reader followed by the restore, on any old-record file, into a scratch
// data file of four records.
#include <cstdint>
#include <filesystem>

#include "dbfile/database.h"
#include "dbfile/file_error.h"
#include "fuzz_files.h"
#include "undo/restora.h"

namespace {

constexpr int kRecordLength = 9;  // the fields 5 + 3, and the record's last byte
const std::string kData =
    "Smith12a\r"
    "Jones34b\r"
    "\\ones56c\r"
    "Brown78d\r";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzfiles::OpenConsoleOnce();
    fuzzfiles::WriteScratch("DB.HDR", "NAME,5\r\nCODE,3\r\n\x1a");
    fuzzfiles::WriteScratch("DB.DTA", kData);
    fuzzfiles::WriteScratch("DB.OLD", fuzzfiles::Bytes(data, size));
    const dbfile::FieldTable fields = dbfile::ReadHeader(fuzzfiles::ScratchPath("DB"));
    try {
        undo::RestoreRecords(fuzzfiles::ScratchPath("DB"), fuzzfiles::ScratchPath("DB.OLD"),
                             fields);
    } catch (const dbfile::FileError& failure) {
        FUZZ_CHECK(!failure.message().empty());
    }
    const auto written = std::filesystem::file_size(fuzzfiles::ScratchPath("DB.DTA"));
    // Record numbers are 1 to 32,767: the file never grows past the last one.
    FUZZ_CHECK(written % kRecordLength == 0 || written == kData.size());
    FUZZ_CHECK(written <= 32767u * kRecordLength);
    return 0;
}
