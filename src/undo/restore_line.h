#pragma once
// The old-record file of a restore (or its preview), and its next line, read into one data
// file.

#include <string>

#include "dbfile/database.h"
#include "dbfile/item_file.h"
#include "dbfile/old_record.h"
#include "undo/restora.h"

namespace undo {

// Opens the old-record file for reading; an empty name (no second word) raises 53.
dbfile::ItemFile OpenLogToRestore(const std::string& oldRecordFileName, dbfile::FileOps& ops);

// A last line cut short raises 62 saying that the linesBefore lines before it were written
// back; a line that cannot be the old image of one of this data file's records (a record
// number that is not whole, or unless lengths is kCutOrPad an image that is not TL bytes
// long) raises 5 naming the line.
dbfile::OldRecordLine ReadLineToRestore(dbfile::ItemFile& log, long linesBefore,
                                        const dbfile::DataFile& data, ImageLengths lengths);

}  // namespace undo
