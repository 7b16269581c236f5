#pragma once
// The next line of an old-record file, read for a restore (or its preview) into one data file.

#include "dbfile/database.h"
#include "dbfile/item_file.h"
#include "dbfile/old_record.h"
#include "undo/restora.h"

namespace undo {

// A last line cut short raises 62 saying that the linesBefore lines before it were written
// back; a line that cannot be the old image of one of this data file's records (a record
// number that is not whole, or unless lengths is kCutOrPad an image that is not TL bytes
// long) raises 5 naming the line.
dbfile::OldRecordLine ReadLineToRestore(dbfile::ItemFile& log, long linesBefore,
                                        const dbfile::DataFile& data, ImageLengths lengths);

}  // namespace undo
