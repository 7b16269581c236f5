#pragma once
// DOS file names on Linux: the drive letter and colon are dropped, "\" becomes "/", and each
// part that does not exist under its exact spelling is looked up without regard to the case
// of a..z (exact spelling first, else the first match in byte order).

#include <string>

namespace dbfile {

enum class NameUse { kExisting, kCreate };

// The Linux path for a DOS name. Raises error kBadFileNumber for a name that cannot be a file name
// (an empty name, or an empty last part before the extension as in ".HDR"). For kCreate, a file
// that matches case-free is the one replaced; otherwise the name is used as given.
std::string ResolveDosName(const std::string& dosName, NameUse use);

// True when something stands under the DOS name, found as ResolveDosName finds it: a file,
// a folder, or a link (wherever it points). Raises error kBadFileNumber as ResolveDosName does.
bool DosNameExists(const std::string& dosName);

}  // namespace dbfile
