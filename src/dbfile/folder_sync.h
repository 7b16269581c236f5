#pragma once
// A file's new name is on the disk only once the folder that holds it is synced: until then a
// power cut may lose the name, and the file with it.

#include <string>

#include "dbfile/file_ops.h"

namespace dbfile {

// Syncs the folder of path (the resolved path of the file named name, for the places of its
// failures: opening the folder as for creating the file, syncing it as for writing it). A
// file system that cannot sync a folder (EINVAL) is taken as it is.
void SyncFolderOf(FileOps& ops, const std::string& path, const std::string& name);

}  // namespace dbfile
