#pragma once
// Shared by the fuzz targets: a scratch folder made once per process, files written into it,
// and a check that stops the run (libFuzzer then saves the input) when an invariant breaks.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fuzzfiles {

// The scratch folder's path joined with name.
std::string ScratchPath(const std::string& name);
void WriteScratch(const std::string& name, std::string_view bytes);
inline std::string_view Bytes(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// A console session on the headless device for the whole run (the restore polls it).
void OpenConsoleOnce();

}  // namespace fuzzfiles

#define FUZZ_CHECK(condition)               \
    do {                                    \
        if (!(condition)) __builtin_trap(); \
    } while (false)
