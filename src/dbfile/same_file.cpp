#include "dbfile/same_file.h"

#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <optional>

#include "dbfile/dos_name.h"
#include "dbfile/file_error.h"

namespace dbfile {

namespace {

struct NamedFile {
    const char* role;  // "the data file"
    std::string name;  // as the user gave it
};

// What a name stands for on disk.
struct Identity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::string path;  // for a file that does not exist: its folder resolved, last part folded
};

std::string FoldCase(std::string text) {
    for (char& byte : text) {
        if (byte >= 'a' && byte <= 'z') byte = static_cast<char>(byte - 32);
    }
    return text;
}

std::string ResolvedFolder(const std::string& folder) {
    const std::unique_ptr<char, decltype(&std::free)> resolved(
        ::realpath(folder.empty() ? "." : folder.c_str(), nullptr), &std::free);
    return resolved ? std::string(resolved.get()) : folder;
}

// None for a name that cannot be a file name: opening it reports that later.
std::optional<Identity> IdentityOf(const std::string& name) {
    std::string path;
    try {
        path = ResolveDosName(name, NameUse::kCreate);
    } catch (const FileError&) {
        return std::nullopt;
    }
    Identity identity;
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0) {
        identity.exists = true;
        identity.device = status.st_dev;
        identity.inode = status.st_ino;
        return identity;
    }
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
    identity.path = ResolvedFolder(folder) + '/' + FoldCase(last);
    return identity;
}

bool Same(const std::optional<Identity>& a, const std::optional<Identity>& b) {
    if (!a || !b || a->exists != b->exists) return false;
    if (a->exists) return a->device == b->device && a->inode == b->inode;
    return a->path == b->path;
}

}  // namespace

void RefuseOutputThatIsAnInput(const RunFileNames& names) {
    std::vector<NamedFile> earlier = {{"the header file", names.databaseName + ".HDR"},
                                      {"the data file", names.databaseName + ".DTA"}};
    for (const std::string& name : names.searchTextFiles) {
        earlier.push_back({"the search text file", name});
    }
    if (!names.restoredLog.empty()) earlier.push_back({"the old-record file", names.restoredLog});
    std::vector<std::optional<Identity>> identities;
    for (const NamedFile& file : earlier) identities.push_back(IdentityOf(file.name));
    // The save file is written before the old-record file, so it counts as an earlier file.
    const NamedFile outputs[] = {{"the save file", names.saveFile},
                                 {"the old-record file", names.oldRecordFile}};
    for (const NamedFile& output : outputs) {
        if (output.name.empty()) continue;
        const std::optional<Identity> identity = IdentityOf(output.name);
        for (size_t i = 0; i < earlier.size(); ++i) {
            if (Same(identity, identities[i])) {
                throw FileError(error::kBadFileNumber,
                                output.name + " is " + earlier[i].role + " " + earlier[i].name);
            }
        }
        earlier.push_back(output);
        identities.push_back(identity);
    }
}

}  // namespace dbfile
