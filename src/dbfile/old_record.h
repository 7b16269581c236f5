#pragma once
// The undo log: one line per changed record, its number and its image before the change.

#include <cstdint>
#include <string>
#include <string_view>

#include "dbfile/item_file.h"

namespace dbfile {

struct OldRecordLine {
    int16_t recordNumber = 0;
    std::string image;
};

// Created new and locked, with the permission bits (the data file's) less the umask.
ItemFile CreateOldRecordFile(const std::string& name, FileOps& ops = SystemFileOps(),
                             mode_t permissions = 0666);
// What CreateOldRecordFile would refuse before it removes anything (kDiskNotReady for the log of a
// run still writing it, 67 for a file whose lock cannot be tested and for anything but a regular
// file or a link), with nothing removed or created, so that the save file is not written for
// a run refused for its old-record file.
void RefuseOldRecordFileThatMustBeKept(const std::string& name, FileOps& ops = SystemFileOps());
void AppendOldRecord(ItemFile& file, int16_t recordNumber, std::string_view image);
// A last line whose quoted image is cut short by the end of the data raises kInputPastEnd, with the
// record number in the place, unless the image is exactly wholeLength bytes long: the data
// ending before a closing quote then simply ends it, as it ends every quoted item.
inline constexpr size_t kNoWholeLength = static_cast<size_t>(-1);
OldRecordLine ReadOldRecord(ItemFile& file, size_t wholeLength = kNoWholeLength);
// The end of the lines: the end of the data, NULs passed over. The pass pads with NULs so
// that no line crosses a page boundary; a file whose writing stopped there (the disk full at
// that boundary, a power cut) ends after its last whole line.
bool AtEndOfOldRecords(ItemFile& file);

// Whether an image reads back exactly as written: no double quote, NUL or end marker, and
// at most 254 bytes.
bool ImageCanBeLogged(std::string_view image);

}  // namespace dbfile
