#pragma once
// What a run without screens warns of before its pass: search text files that hold more
// than the run will read, or that were written in UTF-8 and are read as code page 437.

#include <string>
#include <string_view>
#include <vector>

#include "replace/batch_options.h"

namespace replace {

// One warning for each of these, in the order of the --search files: lines after the end
// marker (byte 26), which no reader looks at; and, without --utf8, text before the end
// marker that is UTF-8 with characters beyond ASCII, whose bytes are then taken as code
// page 437 characters. A file that cannot be read again gets none; its reading reports.
// The file "-" is standardInput's bytes, when given.
std::vector<std::string> SearchFileWarnings(const BatchOptions& options,
                                            const std::string* standardInput = nullptr);

// The same for the bytes of one search text file under its name.
std::vector<std::string> SearchTextWarnings(const std::string& fileName, std::string_view bytes,
                                            bool utf8);

}  // namespace replace
