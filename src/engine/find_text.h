#pragma once
// Finding a search text in a field of a few dozen bytes, where a library search spends more
// on setting up than on looking: eight starts are sifted at once by the needle's first two
// bytes, and only those that pass are compared byte by byte.

#include <cstddef>
#include <string_view>

namespace engine {

// The first position of needle in field, or npos; an empty needle is found at 0, as
// std::string_view::find finds it.
size_t FindExact(std::string_view field, std::string_view needle);
// The same with a..z of the field read as A..Z; the needle must already be upper case.
// Every other byte, those above 127 included, matches only itself.
size_t FindCaseFree(std::string_view field, std::string_view upperNeedle);

// The same two searches trying each start byte by byte: simpler and slower, the oracle that
// the tests hold the fast ones to.
size_t FindExactByteByByte(std::string_view field, std::string_view needle);
size_t FindCaseFreeByteByByte(std::string_view field, std::string_view upperNeedle);

}  // namespace engine
