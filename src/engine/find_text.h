#pragma once
// Finding a search text in a field of a few dozen bytes, where a library search spends more
// on setting up than on looking.

#include <cstddef>
#include <string_view>

namespace engine {

// The first position of needle in field, or npos; an empty needle is found at 0, as
// std::string_view::find finds it.
size_t FindExact(std::string_view field, std::string_view needle);
// The same with a..z of the field read as A..Z; the needle must already be upper case.
// Every other byte, those above 127 included, matches only itself.
size_t FindCaseFree(std::string_view field, std::string_view upperNeedle);

}  // namespace engine
