#pragma once
// Opening and creating files so that no name can make the programs read, overwrite or remove
// anything but a regular file: files to read are opened without waiting (a FIFO or device
// cannot hold the open) and checked with the file open; files are created only new, never
// through a symbolic link; and the files a run changes are locked against other runs.

#include <sys/types.h>

#include <string>

#include "dbfile/file_error.h"
#include "dbfile/file_ops.h"

namespace dbfile {

// " (not a regular file)", the end of the place of a refused file.
inline constexpr const char* kNotRegularReason = " (not a regular file)";
// The end of the place of a file to be replaced whose name another program changed while
// its lock was tested.
inline constexpr const char* kReplacedReason = " (replaced by another program meanwhile)";

// The mode of the open file; anything but a regular file raises `code` with the place and
// kNotRegularReason. A failing fstat raises the system's error for `operation`.
mode_t RequireRegularFile(FileOps& ops, int fd, int code, SystemOperation operation,
                          const std::string& place);

// Opens an existing regular file to read; failures as for kOpenForReading, anything but a
// regular file kDeviceIoError. Returns the descriptor.
int OpenRegularFileForReading(FileOps& ops, const std::string& path, const std::string& place);

// An advisory lock (flock, not waiting): exclusive for a run that writes, shared for one that
// only reads, which any number of readers may hold together. A lock held by another program
// that keeps this one out raises 71 "NAME is in use by another program"; a lock the system
// cannot give, 71 with its reason.
enum class LockKind { kExclusive, kShared };
void LockFile(FileOps& ops, int fd, const std::string& name, LockKind kind = LockKind::kExclusive);

// Creates the file new with the given permission bits (less the umask) and locks it. A file
// of that name is removed first; a symbolic link is removed, never followed; a file locked by
// another program is kept (71), and so is anything but a regular file (67, "not a regular
// file"), a file whose lock cannot be tested because it cannot be opened (67, with the
// system's reason) and a file that another program put under the name while its lock was
// tested (kTooManyFiles, kReplacedReason): only the file whose lock was taken is removed. A name
// that reappears between the removal and the create is refused (kTooManyFiles, with the system's
// reason). Returns the descriptor.
int CreateNewFile(FileOps& ops, const std::string& path, const std::string& name,
                  mode_t permissions);

// Raises what CreateNewFile would refuse in what now stands under the name (a file locked by
// another program or whose lock cannot be tested, anything but a regular file or a link),
// and removes and creates nothing:
// for a run that must be refused before it writes any other file.
void RefuseToReplace(FileOps& ops, const std::string& path, const std::string& name);

}  // namespace dbfile
