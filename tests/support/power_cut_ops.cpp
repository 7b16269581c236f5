/*
 * Models durability beside the real file operations. Open starts tracking a regular file, Pwrite
 * marks the pages it touched as dirty, and Fsync on a file turns its current bytes into the
 * durable ones, while Fsync on a folder makes the names in it durable. Every operation calls Count
 * before the real call, so a snapshot shows the state that call would have met. The free functions
 * then rebuild files from a snapshot, with the caller choosing which dirty pages survive.
 */
#include "power_cut_ops.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace testsupport {
namespace {

// Gives one spelling per path, as the maps compare strings. A trailing slash leaves an empty
// filename, so "/a/b/" becomes "/a/b" and matches the parent_path of the files inside.
std::string Normal(const std::string& path) {
    std::filesystem::path normal = std::filesystem::absolute(path).lexically_normal();
    if (normal.filename().empty()) normal = normal.parent_path();
    return normal.string();
}

std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// lstat does not follow links, so a symbolic link is not tracked as a file.
bool IsRegularFile(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace

std::string BytesAfterPowerCut(const FileAtCut& file, const KeptPages& kept) {
    std::set<size_t> keptPages;
    size_t length = file.durable.size();
    for (const size_t page : file.dirty) {
        if (!kept(file, page)) continue;
        keptPages.insert(page);
        // With 5,000 durable and 10,000 current bytes, keeping only page 2 gives min(10000, 12288)
        // = 10,000. Page 1 then holds durable bytes up to 5,000 and zeros after them.
        length = std::max(length, std::min(file.current.size(), (page + 1) * kPowerCutPage));
    }
    std::string bytes(length, '\0');
    for (size_t start = 0; start < length; start += kPowerCutPage) {
        const std::string& from =
            keptPages.count(start / kPowerCutPage) != 0 ? file.current : file.durable;
        if (start >= from.size()) continue;  // past the end it had: zeros
        const size_t count = std::min({kPowerCutPage, from.size() - start, length - start});
        std::copy_n(from.data() + start, count, bytes.data() + start);
    }
    return bytes;
}

void LeaveAsAfterPowerCut(const PowerCutSnapshot& snapshot, const KeptPages& kept) {
    for (const FileAtCut& file : snapshot.files) {
        // Removal comes first, so a file without a durable name stays gone and the others are
        // created anew.
        std::filesystem::remove(file.path);
        if (!file.nameDurable) continue;
        std::ofstream out(file.path, std::ios::binary | std::ios::trunc);
        const std::string bytes = BytesAfterPowerCut(file, kept);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
}

void PowerCutOps::Count() {
    // calls_ only grows, so a target matches at most once, and the initial target of 0 never
    // matches because the first call is number 1.
    if (++calls_ != snapshotAt_) return;
    PowerCutSnapshot taken;
    taken.operation = calls_;
    for (const auto& [path, tracked] : files_) {
        taken.files.push_back(
            {path, tracked.durable, Contents(path), tracked.dirty, tracked.nameDurable});
    }
    snapshot_ = std::move(taken);
}

PowerCutOps::Tracked& PowerCutOps::TrackedFor(const std::string& path) {
    return files_[path];
}

int PowerCutOps::Open(const char* path, int flags, mode_t mode) {
    Count();
    const std::string normal = Normal(path);
    // This must be asked before the real open, which may create the file and make it look as if it
    // had been there.
    const bool existed = std::filesystem::exists(std::filesystem::symlink_status(normal));
    const int fd = real_.Open(path, flags, mode);
    if (fd < 0) return fd;
    openPaths_[fd] = normal;
    // A file already tracked keeps its state when reopened; starting over would count its unsynced
    // bytes as durable.
    if (files_.count(normal) == 0 && IsRegularFile(normal)) {
        Tracked& tracked = TrackedFor(normal);
        // What stood before the run is durable; a file created now has no durable byte and
        // no durable name yet.
        tracked.nameDurable = existed;
        if (existed) tracked.durable = Contents(normal);
    }
    return fd;
}

ssize_t PowerCutOps::Pread(int fd, void* buffer, size_t size, off_t offset) {
    Count();
    return real_.Pread(fd, buffer, size, offset);
}

ssize_t PowerCutOps::Pwrite(int fd, const void* buffer, size_t size, off_t offset) {
    Count();
    const ssize_t wrote = real_.Pwrite(fd, buffer, size, offset);
    const auto open = openPaths_.find(fd);
    if (wrote > 0 && open != openPaths_.end() && files_.count(open->second) != 0) {
        Tracked& tracked = files_[open->second];
        const size_t first = static_cast<size_t>(offset) / kPowerCutPage;
        // The last byte written decides the last page: 200 bytes at offset 4000 end at byte 4199,
        // so pages 0 and 1 become dirty.
        const size_t last =
            (static_cast<size_t>(offset) + static_cast<size_t>(wrote) - 1) / kPowerCutPage;
        for (size_t page = first; page <= last; ++page) tracked.dirty.insert(page);
    }
    return wrote;
}

int PowerCutOps::Fsync(int fd) {
    Count();
    ++syncs_;
    const int result = real_.Fsync(fd);
    const auto open = openPaths_.find(fd);
    // A failed sync makes nothing durable, so the dirty pages stay dirty.
    if (result != 0 || open == openPaths_.end()) return result;
    const auto file = files_.find(open->second);
    if (file != files_.end()) {
        file->second.durable = Contents(open->second);
        file->second.dirty.clear();
        return result;
    }
    // A folder: the names in it are durable now.
    for (auto& [path, tracked] : files_) {
        // Only direct children match; names in deeper folders need a sync of their own folder.
        if (std::filesystem::path(path).parent_path().string() == open->second) {
            tracked.nameDurable = true;
        }
    }
    return result;
}

off_t PowerCutOps::FileSize(int fd) {
    Count();
    return real_.FileSize(fd);
}

int PowerCutOps::Close(int fd) {
    Count();
    // The system may hand the same descriptor number to another file, so the old path must not
    // stay attached to it.
    openPaths_.erase(fd);
    return real_.Close(fd);
}

int PowerCutOps::Unlink(const char* path) {
    Count();
    const int result = real_.Unlink(path);
    // Later snapshots leave the path out, and a file created there again starts with no durable
    // bytes or name.
    if (result == 0) files_.erase(Normal(path));
    return result;
}

int PowerCutOps::Fstat(int fd, struct stat* status) {
    Count();
    return real_.Fstat(fd, status);
}

int PowerCutOps::Lstat(const char* path, struct stat* status) {
    Count();
    return real_.Lstat(path, status);
}

int PowerCutOps::Flock(int fd, int operation) {
    Count();
    return real_.Flock(fd, operation);
}

}  // namespace testsupport
