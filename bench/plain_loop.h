/*
 * Applies search-and-replace entries to a data file of fixed-length records, keeps the earlier
 * form of the changed ones in a log, and counts the writes and syncs this takes. Entries first
 * turns the search list into byte ranges within a record. Pass then drives the work block by
 * block: Record edits the block in memory and appends to a shared buffer of log lines, and
 * WriteAll sends out that buffer before the edited data. The changed flags Pass keeps per record
 * link the editing to the writing. The entries point into the search list, which must outlive the
 * pass.
 */
#pragma once
// The yardstick of the pass: the same work written as a plain C loop. The data file is read
// in blocks of 256 KB; each block's old-record lines are written before its records (a line
// that would cross a 4 KB boundary of the log begins at it, after NULs), and its changed
// records go out either in one positioned write per run of adjacent changed records, or in
// one write per block, from its first changed record to its last, the unchanged records
// between rewritten as they were read. Both files are synced at the end. With the barrier,
// the log's folder is synced once after the log is created, and the log before each block's
// data writes (its end marker goes with the last block's lines, so that one sync covers both).

#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "engine/search_list.h"

namespace plainloop {

enum class Writes { kPerRun, kPerBlock };
enum class Barrier { kNone, kBeforeEachBlock };

// Where one entry searches within a record, as a byte range. The strings are borrowed, not owned,
// and ReplaceInField and Record dereference them without a null check.
struct Entry {
    int offset = 0;
    int length = 0;
    bool caseFree = false;
    const std::string* search = nullptr;
    const std::string* replace = nullptr;
};

inline std::vector<Entry> Entries(const std::vector<std::pair<std::string, int>>& fields,
                                  const engine::SearchList& list) {
    // Running sums of the field lengths: lengths 5, 10 and 3 give offsets 0, 5 and 15.
    std::vector<int> offsets;
    int offset = 0;
    for (const auto& field : fields) {
        offsets.push_back(offset);
        offset += field.second;
    }
    std::vector<Entry> entries;
    for (const engine::SearchEntry& entry : list.entries) {
        // Field numbers count from 1 and are not checked here, so they must lie within the list of
        // fields.
        const size_t index = static_cast<size_t>(entry.fieldNumber - 1);
        entries.push_back({offsets[index], fields[index].second, entry.caseFlag == "C",
                           &entry.searchText, &entry.replaceText});
    }
    return entries;
}

// Upper-cases the field's characters but not the needle's, so the needle must already be in upper
// case to match. Returns the leftmost match, or null.
inline const char* FindCaseFree(const char* field, int length, const std::string& needle) {
    // The last start at which the needle still fits: 7 for a needle of 3 in a field of 10. A
    // needle longer than the field makes it negative, and the loop does not run.
    const int last = length - static_cast<int>(needle.size());
    for (int start = 0; start <= last; ++start) {
        int k = 0;
        while (k < static_cast<int>(needle.size()) &&
               ::toupper(static_cast<unsigned char>(field[start + k])) ==
                   static_cast<unsigned char>(needle[static_cast<size_t>(k)])) {
            ++k;
        }
        if (k == static_cast<int>(needle.size())) return field + start;
    }
    return nullptr;
}

// Rebuilds the field as the text before the match, the replacement and the text after it, then
// copies back exactly length bytes. A longer replacement therefore pushes the field's end out. The
// rebuilt text must fit in fresh before that cut.
inline void ReplaceInField(char* field, int length, const char* found, const Entry& entry) {
    char fresh[256];
    const int before = static_cast<int>(found - field);
    const int after = before + static_cast<int>(entry.search->size());
    int size = 0;
    memcpy(fresh, field, static_cast<size_t>(before));
    size += before;
    memcpy(fresh + size, entry.replace->data(), entry.replace->size());
    size += static_cast<int>(entry.replace->size());
    memcpy(fresh + size, field + after, static_cast<size_t>(length - after));
    size += length - after;
    // A shorter replacement leaves a gap at the end, filled with spaces: in a field of 10,
    // replacing 2 characters by 1 gives 9, and one space follows. The next field keeps its offset.
    if (size < length) memset(fresh + size, ' ', static_cast<size_t>(length - size));
    memcpy(field, fresh, static_cast<size_t>(length));
}

// One record: 1 when it changed.
inline int Record(char* record, int number, const std::vector<Entry>& entries, int imageLength,
                  off_t linesAt, std::string& lines) {
    // A record that begins with a backslash is passed over unsearched.
    if (record[0] == '\\') return 0;
    // The first entry that matches settles the record; later entries are not tried, even on other
    // fields.
    for (const Entry& entry : entries) {
        char* field = record + entry.offset;
        const char* found =
            entry.caseFree
                ? FindCaseFree(field, entry.length, *entry.search)
                : static_cast<const char*>(::memmem(field, static_cast<size_t>(entry.length),
                                                    entry.search->data(), entry.search->size()));
        if (found == nullptr) continue;
        const size_t image = static_cast<size_t>(imageLength);
        // A quote, NUL or byte 26 would be confused with the log's own quoting, padding or end
        // marker, so such a record stays as it is despite the match.
        if (memchr(record, '"', image) || memchr(record, '\0', image) ||
            memchr(record, 26, image)) {
            return 0;
        }
        char numberText[16];
        const int digits = std::snprintf(numberText, sizeof numberText, "%d,\"", number);
        // The 3 are the closing quote, CR and LF. Record 7 with an image of 200 gives 3 + 200 + 3
        // = 206.
        const size_t lineLength = static_cast<size_t>(digits) + image + 3;
        const size_t inPage =
            static_cast<size_t>(linesAt + static_cast<off_t>(lines.size())) % 4096;
        // A line of 206 due at byte 4000 of a page is preceded by 96 NULs. One already at a
        // boundary gets none, however long it is.
        if (inPage != 0 && inPage + lineLength > 4096) lines.append(4096 - inPage, '\0');
        lines.append(numberText, static_cast<size_t>(digits));
        // Must come before ReplaceInField, which overwrites the record in place.
        lines.append(record, image);
        lines.append("\"\r\n");
        ReplaceInField(field, entry.length, found, entry);
        return 1;
    }
    return 0;
}

// Counts the positioned writes it makes.
inline void WriteAll(int fd, const char* bytes, size_t size, off_t at, long& writes) {
    while (size > 0) {
        ++writes;
        const ssize_t wrote = ::pwrite(fd, bytes, size, at);
        if (wrote <= 0) return;
        bytes += wrote;
        size -= static_cast<size_t>(wrote);
        at += wrote;
    }
}

// The cost of one pass: dataWrites leaves out the writes to the log, while syncs covers the
// folder, the log and the data file.
struct Outcome {
    int changed = 0;
    long dataWrites = 0;
    long syncs = 0;
};

// Syncing the folder makes the new log's name durable, which syncing the log's contents alone need
// not do.
inline void SyncFolderOf(const std::string& path, long& syncs) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    ++syncs;
    ::fsync(fd);
    ::close(fd);
}

inline Outcome Pass(const std::string& dataPath, const std::string& logPath, int records,
                    int totalLength, const std::vector<Entry>& entries, Writes mode,
                    Barrier barrier = Barrier::kNone) {
    const int recordLength = totalLength + 1;
    // Whole records only: with a totalLength of 200, a record takes 201 bytes and 1304 of them fit
    // in 262,144.
    const int blockRecords = 256 * 1024 / recordLength;
    const int data = ::open(dataPath.c_str(), O_RDWR);
    const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    std::vector<char> block(static_cast<size_t>(blockRecords * recordLength));
    std::vector<char> changed(static_cast<size_t>(blockRecords));
    std::string lines;
    lines.reserve(static_cast<size_t>(blockRecords * (recordLength + 16)));
    off_t logAt = 0;
    long logWrites = 0;
    Outcome outcome;
    const bool barriers = barrier == Barrier::kBeforeEachBlock;
    if (barriers) SyncFolderOf(logPath, outcome.syncs);
    bool ended = false;
    for (int first = 0; first < records; first += blockRecords) {
        // The last block may be shorter: 32,767 records in blocks of 1304 leave 167 for the 26th.
        const int count = std::min(blockRecords, records - first);
        const off_t blockAt = static_cast<off_t>(first) * recordLength;
        if (::pread(data, block.data(), static_cast<size_t>(count * recordLength), blockAt) < 0)
            break;
        lines.clear();
        for (int i = 0; i < count; ++i) {
            changed[static_cast<size_t>(i)] =
                static_cast<char>(Record(block.data() + i * recordLength, first + i + 1, entries,
                                         totalLength, logAt, lines));
            outcome.changed += changed[static_cast<size_t>(i)];
        }
        // Taken before the end marker is added, which would make lines non-empty even in a block
        // without changes.
        const bool blockChanges = !lines.empty();
        if (barriers && first + count >= records) {
            lines += '\x1a';
            ended = true;
        }
        WriteAll(log, lines.data(), lines.size(), logAt, logWrites);
        logAt += static_cast<off_t>(lines.size());
        // A block without changes has no data writes to hold back, so it needs no sync unless it
        // carries the end marker.
        if (barriers && (blockChanges || ended)) {
            ++outcome.syncs;
            ::fsync(log);
        }
        for (int i = 0; i < count;) {
            if (!changed[static_cast<size_t>(i)]) {
                ++i;
                continue;
            }
            // For flags 1, 1, 0, 1, kPerRun writes records 0-1 and then 3, while kPerBlock
            // stretches end to 4 and makes one write.
            int end = i + 1;
            if (mode == Writes::kPerRun) {
                while (end < count && changed[static_cast<size_t>(end)]) ++end;
            } else {
                for (int k = i; k < count; ++k) {
                    if (changed[static_cast<size_t>(k)]) end = k + 1;
                }
            }
            WriteAll(data, block.data() + i * recordLength,
                     static_cast<size_t>((end - i) * recordLength),
                     blockAt + static_cast<off_t>(i) * recordLength, outcome.dataWrites);
            i = end;
        }
    }
    // Reached without the barrier, and also when there were no records or a read failed before the
    // last block: the marker then gets its own write and sync.
    if (!ended) {
        WriteAll(log, "\x1a", 1, logAt, logWrites);
        ++outcome.syncs;
        ::fsync(log);
    }
    ++outcome.syncs;
    ::fsync(data);
    ::close(log);
    ::close(data);
    return outcome;
}

}  // namespace plainloop
