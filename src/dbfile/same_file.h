#pragma once
// A file the run writes must be none of the files it reads, nor the other file it writes:
// removing and creating it would destroy the input before it is used.

#include <string>
#include <vector>

namespace dbfile {

// The names of one run as the user gave them; an empty output name writes no such file.
struct RunFileNames {
    std::string databaseName;  // NAME of NAME.HDR and NAME.DTA
    std::vector<std::string> searchTextFiles;
    std::string saveFile;
    std::string oldRecordFile;
    // A restore's: the old-record file it reads (an input) when oldRecordFile is its redo log.
    std::string restoredLog = {};
};

// Compares the save file and the old-record file with the header, data, search text and
// restored old-record files and with each other by what they are on disk: the same device
// and inode where the file exists, else the same resolved path (its last part without regard
// to case, as DOS names are looked up). A clash raises 52 with a place such as "PHONES.OLD
// is the data file PHONES.DTA". Opens nothing.
void RefuseOutputThatIsAnInput(const RunFileNames& names);

}  // namespace dbfile
