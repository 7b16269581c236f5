#pragma once
// The old-record file of a restore (or its preview), and its next line, read into one data
// file.

#include <string>

#include "dbfile/database.h"
#include "dbfile/item_file.h"
#include "dbfile/old_record.h"
#include "undo/restora.h"

namespace undo {

// Opens the old-record file for reading; an empty name (no second word) raises kFileNotFound.
dbfile::ItemFile OpenLogToRestore(const std::string& oldRecordFileName, dbfile::FileOps& ops);

// A log being restored into one data file, line by line.
struct LogToRestore {
    dbfile::ItemFile file;
    std::string name;        // as the user gave it, to open it again
    std::string dataName;    // the data file's, for the refusal
    size_t imageLength = 0;  // the data file's TL
    ImageLengths lengths = ImageLengths::kRefuseAnotherDatabasesLog;
    long linesRead = 0;
    OtherLengths otherLengths;
    bool preview = false;  // restora --dry-run: the lines read are listed, not written back
};
LogToRestore OpenLogToRestore(const std::string& oldRecordFileName, const dbfile::DataFile& data,
                              ImageLengths lengths, dbfile::FileOps& ops);

// The next line. A last line cut short raises kInputPastEnd saying that the lines before it were
// written back; line ends alone after the last line (an LF file's last LF) raise it saying so. When
// the first image is not TL bytes long and lengths is not kCutOrPad, the file is read through once
// more first: if every image in it has that same length, 5 is raised naming line 1, as the file is
// the log of another database.
dbfile::OldRecordLine ReadLineToRestore(LogToRestore& log, dbfile::FileOps& ops);

}  // namespace undo
