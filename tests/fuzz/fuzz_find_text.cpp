// The word-at-a-time searches against the byte-by-byte ones: the first input byte splits the
// rest into a needle (its length, modulo 16) and a field; both searches, exact and case-free,
// must give the same start.
#include <algorithm>
#include <cstdint>
#include <string_view>

#include "engine/find_text.h"
#include "fuzz_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string_view rest = fuzzfiles::Bytes(data + 1, size - 1);
    const size_t needleLength = std::min<size_t>(data[0] % 16, rest.size());
    const std::string_view needle = rest.substr(0, needleLength);
    const std::string_view field = rest.substr(needleLength);
    FUZZ_CHECK(engine::FindExact(field, needle) == engine::FindExactByteByByte(field, needle));
    FUZZ_CHECK(engine::FindExact(field, needle) == field.find(needle));
    FUZZ_CHECK(engine::FindCaseFree(field, needle) ==
               engine::FindCaseFreeByteByByte(field, needle));
    return 0;
}
