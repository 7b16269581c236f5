#pragma once
// Text files of delimited items: the syntax under the header file, the search text file,
// the save file and the old-record file.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "dbfile/descriptor.h"
#include "dbfile/file_ops.h"

namespace dbfile {

inline constexpr char kEndMarker = 26;

// Turns each block of a file, cut at the end marker, into the bytes its items are read from,
// for a file written in another character set. It may keep back the bytes of a character
// that the block's end cuts, to put them before the next block; last is true for the block
// that ends the data.
struct BlockConverter {
    virtual ~BlockConverter() = default;
    virtual void Convert(std::string& block, bool last) = 0;
};

// The members of an ItemFile, which the compiler moves; a file that holds no descriptor
// (one moved from) is closed whatever its mode says.
struct ItemFileParts {
    enum class Mode { kClosed, kReading, kWriting };

    // Implementation state; use the free functions below.
    Mode mode = Mode::kClosed;
    FileOps* ops = nullptr;
    Descriptor fd;
    std::string name;  // the name as the user gave it, for error places
    // Reading: the window of the data being read (a block of the file, cut at the end
    // marker); writing: the bytes not yet sent.
    std::string data;
    size_t readPosition = 0;              // reading only: in the window
    size_t windowStart = 0;               // reading only: bytes of the data before the window
    off_t readOffset = 0;                 // reading only: where the next block of the file begins
    bool dataEnded = false;               // reading only: the end marker or the file's end was met
    BlockConverter* converter = nullptr;  // reading only: none for code page 437
    off_t writeOffset = 0;                // writing only: bytes already handed to the system
    bool unsynced = false;                // writing only: bytes handed over since the last sync
    bool ended = false;                   // writing only: the end marker is written
};

// One open text file, for reading or for writing, never both. Move-only; the destructor
// closes it like CloseItemFile (a file being written gets its end marker), never throwing.
class ItemFile : public ItemFileParts {
  public:
    ItemFile() = default;
    ItemFile(ItemFile&& other) noexcept = default;
    // Closes this file (as CloseItemFile, failures unreported) before it takes the other.
    ItemFile& operator=(ItemFile&& other) noexcept;
    ItemFile(const ItemFile&) = delete;
    ItemFile& operator=(const ItemFile&) = delete;
    ~ItemFile();
};

// Opens a regular file only: anything else is refused with kDeviceIoError, without waiting for it.
// The file is read in blocks of kItemReadBlock bytes as its items need them, so that a file of any
// size takes the memory of one block; it stays open until closed.
inline constexpr size_t kItemReadBlock = 64 * 1024;
ItemFile OpenItemFileForReading(const std::string& name, FileOps& ops = SystemFileOps());
// The same, with every block passed through converter, which must outlive the file.
ItemFile OpenItemFileForReading(const std::string& name, FileOps& ops, BlockConverter& converter);
// Creates the file new, locked while it is open, with the permission bits less the umask;
// see CreateNewFile for what is refused.
ItemFile OpenItemFileForWriting(const std::string& name, FileOps& ops = SystemFileOps(),
                                mode_t permissions = 0666);

bool AtEndOfData(const ItemFile& file);  // error kBadFileMode on a file open for writing
// Moves the reading position past the NULs that stand there, which every reader of items
// passes over anyway.
void PassOverNuls(ItemFile& file);
std::string ReadTextItem(ItemFile& file);
int16_t ReadIntegerItem(ItemFile& file);

// A text item with how it stood in the file: a quoted item whose closing quote never came
// (the data ended first) has closed == false.
struct TextItem {
    std::string text;
    bool quoted = false;
    bool closed = true;
    bool cut = false;  // ended by the length limit; what followed is the next item
};
TextItem ReadTextItemDetailed(ItemFile& file);
// How many bytes of the data the items read so far took up.
size_t DataOffset(const ItemFile& file);
// The data held in memory and not yet read (the rest of the block being read; more of the
// file may follow it).
std::string_view UnreadHeldData(const ItemFile& file);

// An integer item's value, rounded as every integer item is ("2.5" is 3).
struct IntegerItem {
    int16_t value = 0;
};

using Item = std::variant<std::string, int16_t>;
void WriteItemLine(ItemFile& file, const std::vector<Item>& items);
// The same as WriteItemLine(file, {number, text}), without building the list of items.
void WriteNumberAndTextLine(ItemFile& file, int16_t number, std::string_view text);

// Written lines are buffered and handed to the system when the buffer passes
// kItemWriteBuffer bytes, and by the three functions below.
inline constexpr size_t kItemWriteBuffer = 64 * 1024;

// Hands every buffered byte to the system (a completed write), without syncing. Does
// nothing for a closed file; error kBadFileMode for a file open for reading.
void FlushItemFile(ItemFile& file);
// Flushes, then makes the file's bytes durable (fsync) unless none was handed over since the
// last sync. Does nothing for a closed file.
void SyncItemFile(ItemFile& file);
// Adds the end marker to the bytes to send; nothing may be written after it.
void WriteEndMarker(ItemFile& file);
// Writing: writes the end marker unless it is written, flushes, syncs and closes. Reading:
// closes.
void CloseItemFile(ItemFile& file);
// How many bytes the file holds once what is buffered is sent: where the next byte goes.
off_t WrittenSize(const ItemFile& file);
// Adds count NULs, which every reader of items passes over.
void WritePadding(ItemFile& file, size_t count);
// Closes the file without sending what is buffered, its end marker or a sync: for a file
// whose write or sync failed, where a second try could not tell what reached the disk.
void AbandonItemFile(ItemFile& file);

// The same reader over bytes in memory (data already cut at the end marker), for tests and
// fuzzing: each call reads one item starting at position and advances it.
std::string ParseTextItem(std::string_view data, size_t& position);
TextItem ParseTextItemDetailed(std::string_view data, size_t& position);
int16_t ParseIntegerItem(std::string_view data,
                         size_t& position);  // raises kInputPastEnd or kOverflow

}  // namespace dbfile
