/*
 * Opens the folder that holds a file, syncs it, and closes it before any failure of the sync is
 * raised.
 */
#include "dbfile/folder_sync.h"

#include <fcntl.h>

#include <cerrno>
#include <filesystem>

#include "dbfile/file_error.h"

namespace dbfile {

void SyncFolderOf(FileOps& ops, const std::string& path, const std::string& name) {
    std::string folder = std::filesystem::path(path).parent_path().string();
    // A bare name such as "A.TXT" has an empty parent path, which open would reject.
    if (folder.empty()) folder = ".";
    const int fd =
        OpenUninterrupted(ops, folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOCTTY | O_NONBLOCK, 0);
    if (fd < 0) RaiseSystemError(errno, SystemOperation::kCreate, "creating " + name);
    const int synced = FsyncUninterrupted(ops, fd);
    // Saved before Close, which may overwrite errno.
    const int err = errno;
    ops.Close(fd);
    if (synced != 0 && err != EINVAL) {
        RaiseSystemError(err, SystemOperation::kTransfer, "writing " + name);
    }
}

}  // namespace dbfile
