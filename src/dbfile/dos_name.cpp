#include "dbfile/dos_name.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cctype>
#include <optional>

#include "dbfile/file_error.h"

namespace dbfile {

namespace {

std::string PlaceFor(const std::string& dosName, NameUse use) {
    return use == NameUse::kCreate ? "creating " + dosName : "opening " + dosName + " for reading";
}

std::string DropDriveLetter(const std::string& dosName) {
    const bool hasDrive = dosName.size() >= 2 && dosName[1] == ':' &&
                          std::isalpha(static_cast<unsigned char>(dosName[0]));
    return hasDrive ? dosName.substr(2) : dosName;
}

// A name the system cannot take: nothing at all, a NUL inside, or a last part with nothing
// before its extension (".HDR" from an empty database name, or a name ending in "\").
bool IsMalformed(const std::string& path) {
    if (path.find('\0') != std::string::npos) return true;
    const size_t slash = path.rfind('/');
    const std::string_view last =
        std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
    return last.empty() || last.front() == '.';
}

bool Exists(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

char FoldCase(char byte) {
    return byte >= 'a' && byte <= 'z' ? static_cast<char>(byte - 32) : byte;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (FoldCase(a[i]) != FoldCase(b[i])) return false;
    }
    return true;
}

// The entry of the folder that matches the part without regard to case, the first in byte
// order when several do.
std::optional<std::string> FindIgnoringCase(const std::string& folder, const std::string& part) {
    DIR* directory = ::opendir(folder.empty() ? "." : folder.c_str());
    if (directory == nullptr) return std::nullopt;
    std::optional<std::string> best;
    while (const dirent* entry = ::readdir(directory)) {
        const std::string_view candidate = entry->d_name;
        if (SameIgnoringCase(candidate, part) && (!best || candidate < *best)) {
            best = std::string(candidate);
        }
    }
    ::closedir(directory);
    return best;
}

}  // namespace

std::string ResolveDosName(const std::string& dosName, NameUse use) {
    std::string path = DropDriveLetter(dosName);
    for (char& byte : path) {
        if (byte == '\\') byte = '/';
    }
    if (IsMalformed(path)) throw FileError(error::kBadFileNumber, PlaceFor(dosName, use));

    std::string resolved;
    size_t start = 0;
    if (path.front() == '/') {
        resolved = "/";
        start = 1;
    }
    bool lookingUp = true;  // once a part is missing, the parts below it cannot exist either
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(start, end - start);
        std::string chosen = part;
        if (lookingUp && !part.empty() && part != "." && part != ".." && !Exists(resolved + part)) {
            const std::optional<std::string> match = FindIgnoringCase(resolved, part);
            if (match) {
                chosen = *match;
            } else {
                lookingUp = false;
            }
        }
        resolved += chosen;
        if (end < path.size()) resolved += '/';
        start = end + 1;
    }
    return resolved;
}

bool DosNameExists(const std::string& dosName) {
    return Exists(ResolveDosName(dosName, NameUse::kExisting));
}

}  // namespace dbfile
