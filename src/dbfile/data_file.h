#pragma once
// The writing side of the data file, which only the change writer uses (and the tests of the
// data file itself): records written are held, then sent when the writer says so, after the
// old-record lines that cover them are on the disk.

#include "dbfile/database.h"

namespace dbfile {

// Holds the record buffer as record recordNumber, to be sent with the records near it.
void WriteRecord(DataFile& file, int recordNumber);
// The bytes held.
size_t HeldBytes(const DataFile& file);
// Room for that many held bytes and a read-ahead block more, set up once, so that holding
// records up to the next barrier neither moves nor allocates memory.
void ReserveHeldBytes(DataFile& file, size_t bytes);
// Sends the held records in the order they were written, one positioned write for each run
// of them; whatever fails, none is held afterwards (nothing is retried). recordsSent grows by
// the records of each run that went out, also when a later run fails.
void FlushDataFile(DataFile& file, long& recordsSent);
void FlushDataFile(DataFile& file);
// Forgets the records held.
void DiscardHeldWrites(DataFile& file);
// Flushes, then makes the file durable (fsync); a file opened to read only is not synced.
void SyncDataFile(DataFile& file);
// Flushes, syncs and closes; the file is closed however this ends.
void CloseDataFile(DataFile& file);

}  // namespace dbfile
