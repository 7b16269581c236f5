/*
 * Reads and writes files of comma-separated text and integer items, with one buffer, `data`,
 * serving as the read window in one direction and the unsent output in the other. Opening for
 * reading loads the first window, and each item read refills a window it has used up, so an empty
 * window means that the data has ended. Lines written gather in the buffer until it is full, and
 * then go out at `writeOffset`. Closing a file being written adds the end marker if it is still
 * due, sends the rest, syncs and closes. The mode decides which calls are allowed, and the
 * destructor closes whatever is still open.
 */
#include "dbfile/item_file.h"

#include <fcntl.h>

#include <cerrno>
#include <charconv>
#include <utility>

#include "dbfile/dos_name.h"
#include "dbfile/file_access.h"
#include "dbfile/file_error.h"
#include "dbfile/item_parse.h"

namespace dbfile {

namespace {

std::string ReadingPlace(const ItemFile& file) {
    return "reading " + file.name;
}
std::string OpeningPlace(const ItemFile& file) {
    return "opening " + file.name + " for reading";
}
std::string WritingPlace(const ItemFile& file) {
    return "writing " + file.name;
}

std::string TestingPlace(const ItemFile& file) {
    return "testing for the end of " + file.name;
}

// The place is made only for a failure: this check runs for every line written.
void RequireMode(const ItemFile& file, ItemFile::Mode wanted,
                 std::string (*place)(const ItemFile&)) {
    // A closed file raises kBadFileNumber, one open in the other direction kBadFileMode.
    if (file.mode == wanted) return;
    if (file.mode == ItemFile::Mode::kClosed) throw FileError(error::kBadFileNumber, place(file));
    throw FileError(error::kBadFileMode, place(file));
}

// Reads the file a window at a time up to its first end marker; nothing after the marker
// is ever looked at. The window read replaces the one before, which the reader has consumed.
class FileSource : public itemparse::Source {
  public:
    explicit FileSource(ItemFile& file) : file_(file) {}

    bool Refill(itemparse::Input& in) override {
        const bool more = ReadWindow(file_);
        // The view must be taken anew after each read, because ReadWindow changes the bytes and
        // length of the string it looks into.
        in.window = file_.data;
        in.position = 0;
        return more;
    }

    // False when the data has ended; raises the system's failure to read.
    static bool ReadWindow(ItemFile& file) {
        // Counts the dropped window before it is cleared. windowStart adds up bytes as the parser
        // saw them, after any conversion, whereas readOffset counts raw bytes of the file.
        file.windowStart += file.data.size();
        file.data.clear();
        file.readPosition = 0;
        // An empty window would pass for the end of the data, so reading goes on after an
        // interrupted read and after a block that the converter leaves empty.
        while (!file.dataEnded && file.data.empty()) {
            file.data.resize(kItemReadBlock);
            const ssize_t got =
                file.ops->Pread(file.fd.get(), file.data.data(), kItemReadBlock, file.readOffset);
            if (got < 0 && errno == EINTR) {
                // The resize above filled the window with zeros. Left in place, they would end the
                // loop and be parsed as data.
                file.data.clear();
                continue;
            }
            if (got < 0) {
                const int err = errno;
                file.data.clear();
                // A folder opens like a file but cannot be read: a failure to open it for
                // reading.
                if (err == EISDIR)
                    RaiseSystemError(err, SystemOperation::kOpenForReading, OpeningPlace(file));
                RaiseSystemError(err, SystemOperation::kTransfer, ReadingPlace(file));
            }
            file.data.resize(static_cast<size_t>(got));
            file.readOffset += got;
            const size_t marker = file.data.find(kEndMarker);
            // With 10 bytes read and the marker at index 4, the window keeps 4 bytes and dataEnded
            // is set. The cut comes before the conversion, so the converter sees neither the
            // marker nor what follows it, but it is told of the end even when the last block is
            // empty.
            if (marker != std::string::npos) file.data.resize(marker);
            file.dataEnded = got == 0 || marker != std::string::npos;
            if (file.converter != nullptr) file.converter->Convert(file.data, file.dataEnded);
        }
        // The last window still returns true although dataEnded is set; the call after it returns
        // false.
        return !file.data.empty();
    }

  private:
    ItemFile& file_;
};

// Reads one item through the file's window. Afterwards the window is empty only when the
// data has ended, so that the end-of-data test needs no read of its own.
template <typename Parse>
int ReadThroughWindow(ItemFile& file, Parse parse) {
    FileSource source(file);
    itemparse::Input in{file.data, file.readPosition, &source};
    const int code = parse(in);
    // Stored for a failed parse too, so the file stands where the parser stopped. The refill below
    // has to follow it, as ReadWindow sets the position back to 0.
    file.readPosition = in.position;
    if (file.readPosition >= file.data.size()) FileSource::ReadWindow(file);
    return code;
}

// Sends every buffered byte. A failure drops what was not sent: nothing is retried.
void SendBuffer(ItemFile& file) {
    size_t sent = 0;
    while (sent < file.data.size()) {
        const ssize_t wrote = file.ops->Pwrite(file.fd.get(), file.data.data() + sent,
                                               file.data.size() - sent, file.writeOffset);
        if (wrote < 0 && errno == EINTR) continue;
        // A write that takes only part is continued: of 8000 bytes with 3000 taken, the next call
        // sends 5000 from byte 3000. A write of 0 bytes counts as a failure, since repeating it
        // might never end.
        if (wrote <= 0) {
            const int err = wrote < 0 ? errno : 0;
            file.data.clear();
            RaiseSystemError(err, SystemOperation::kTransfer, WritingPlace(file));
        }
        sent += static_cast<size_t>(wrote);
        file.writeOffset += wrote;
        file.unsynced = true;
    }
    file.data.clear();
}

// Ends the line being written; a full buffer goes to the system.
void EndLine(ItemFile& file) {
    file.data += "\r\n";
    // Tested only at the end of a line, so the buffer can grow past kItemWriteBuffer by the line
    // that fills it.
    if (file.data.size() >= kItemWriteBuffer) SendBuffer(file);
}

// The text goes between the quotes byte for byte; nothing in it is checked or escaped here.
void AppendText(std::string& out, std::string_view text) {
    out += '"';
    out += text;
    out += '"';
}

void AppendInteger(std::string& out, int16_t number) {
    // The longest int16_t, -32768, takes 6 characters, so the conversion cannot run out of room.
    char digits[8];
    const char* end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    out.append(digits, static_cast<size_t>(end - digits));
}

// Drops unsent bytes and ignores the result of the close. The name is kept, so that a later call
// on the closed file can still name it in its failure.
void Release(ItemFile& file) {
    file.mode = ItemFile::Mode::kClosed;
    file.fd.Close();
    file.data.clear();
    file.readPosition = 0;
    file.writeOffset = 0;
    file.unsynced = false;
    file.ended = false;
    file.readOffset = 0;
    file.windowStart = 0;
    file.dataEnded = false;
    file.converter = nullptr;
}

}  // namespace

ItemFile& ItemFile::operator=(ItemFile&& other) noexcept {
    if (this != &other) {
        try {
            CloseItemFile(*this);
        } catch (...) {
            // A close that fails while the file is being replaced has no one to report to.
        }
        ItemFileParts::operator=(std::move(other));
    }
    return *this;
}

// Finishes a file being written as CloseItemFile does, but a failure is lost here; a caller that
// must know of it closes the file itself first.
ItemFile::~ItemFile() {
    try {
        CloseItemFile(*this);
    } catch (...) {
        // Destructors run while a failure is already being reported.
    }
}

static ItemFile OpenForReading(const std::string& name, FileOps& ops, BlockConverter* converter) {
    const std::string path = ResolveDosName(name, NameUse::kExisting);
    ItemFile file;
    file.ops = &ops;
    file.name = name;
    file.converter = converter;
    file.fd = Descriptor(ops, OpenRegularFileForReading(ops, path, OpeningPlace(file)));
    file.mode = ItemFile::Mode::kReading;
    file.data.reserve(kItemReadBlock);
    FileSource::ReadWindow(file);  // a failure closes the file with it
    return file;
}

ItemFile OpenItemFileForReading(const std::string& name, FileOps& ops) {
    return OpenForReading(name, ops, nullptr);
}

// Only the converter's address is kept, so it must live until the reading is over. It is first
// called during the open.
ItemFile OpenItemFileForReading(const std::string& name, FileOps& ops, BlockConverter& converter) {
    return OpenForReading(name, ops, &converter);
}

ItemFile OpenItemFileForWriting(const std::string& name, FileOps& ops, mode_t permissions) {
    const std::string path = ResolveDosName(name, NameUse::kCreate);
    const int fd = CreateNewFile(ops, path, name, permissions);
    ItemFile file;
    file.mode = ItemFile::Mode::kWriting;
    file.ops = &ops;
    file.fd = Descriptor(ops, fd);
    file.name = name;
    // The extra 512 bytes leave room for the line that overshoots the limit, usually without a new
    // allocation.
    file.data.reserve(kItemWriteBuffer + 512);
    return file;
}

bool AtEndOfData(const ItemFile& file) {
    RequireMode(file, ItemFile::Mode::kReading, TestingPlace);
    // Needs no read, because the open and every item read leave the window empty only at the end.
    return file.readPosition >= file.data.size();
}

TextItem ReadTextItemDetailed(ItemFile& file) {
    RequireMode(file, ItemFile::Mode::kReading, ReadingPlace);
    TextItem item;
    const int code = ReadThroughWindow(
        file, [&item](itemparse::Input& in) { return itemparse::ParseText(in, item); });
    if (code != 0) throw FileError(code, ReadingPlace(file));
    return item;
}

std::string ReadTextItem(ItemFile& file) {
    return std::move(ReadTextItemDetailed(file).text);
}

int16_t ReadIntegerItem(ItemFile& file) {
    RequireMode(file, ItemFile::Mode::kReading, ReadingPlace);
    IntegerItem item;
    const int code = ReadThroughWindow(
        file, [&item](itemparse::Input& in) { return itemparse::ParseInteger(in, item); });
    if (code != 0) throw FileError(code, ReadingPlace(file));
    return item.value;
}

void PassOverNuls(ItemFile& file) {
    RequireMode(file, ItemFile::Mode::kReading, ReadingPlace);
    for (;;) {
        while (file.readPosition < file.data.size() && file.data[file.readPosition] == '\0') {
            ++file.readPosition;
        }
        // Stops at the first other byte or at the end of the data. A run of NULs that fills the
        // window goes on in the next one, and the window is again empty only at the end.
        if (file.readPosition < file.data.size() || !FileSource::ReadWindow(file)) return;
    }
}

size_t DataOffset(const ItemFile& file) {
    return file.windowStart + file.readPosition;
}

// The view looks into the window itself, so it holds only until the next read or close. A file not
// being read gives an empty view instead of a failure.
std::string_view UnreadHeldData(const ItemFile& file) {
    if (file.mode != ItemFile::Mode::kReading) return {};
    return std::string_view(file.data).substr(std::min(file.readPosition, file.data.size()));
}

// The number 5 and the text AB become 5,"AB" and a line end; no items at all give an empty line.
void WriteItemLine(ItemFile& file, const std::vector<Item>& items) {
    RequireMode(file, ItemFile::Mode::kWriting, WritingPlace);
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) file.data += ',';
        if (const auto* text = std::get_if<std::string>(&items[i])) {
            AppendText(file.data, *text);
        } else {
            AppendInteger(file.data, std::get<int16_t>(items[i]));
        }
    }
    EndLine(file);
}

void WriteNumberAndTextLine(ItemFile& file, int16_t number, std::string_view text) {
    RequireMode(file, ItemFile::Mode::kWriting, WritingPlace);
    AppendInteger(file.data, number);
    file.data += ',';
    AppendText(file.data, text);
    EndLine(file);
}

void FlushItemFile(ItemFile& file) {
    if (file.mode == ItemFile::Mode::kClosed) return;  // a closed file has sent everything
    RequireMode(file, ItemFile::Mode::kWriting, WritingPlace);
    SendBuffer(file);
}

void SyncItemFile(ItemFile& file) {
    if (file.mode == ItemFile::Mode::kClosed) return;  // closing synced it
    FlushItemFile(file);
    // Set by each write that went out, so a second sync with nothing sent in between makes no
    // system call.
    if (!file.unsynced) return;
    if (FsyncUninterrupted(*file.ops, file.fd.get()) != 0)
        RaiseSystemError(errno, SystemOperation::kTransfer, WritingPlace(file));
    file.unsynced = false;
}

// Only buffers the marker. The flag keeps the close from adding another, and whatever is added
// later, such as padding, lies behind the marker where reading never looks.
void WriteEndMarker(ItemFile& file) {
    RequireMode(file, ItemFile::Mode::kWriting, WritingPlace);
    if (file.ended) return;
    file.data += kEndMarker;
    file.ended = true;
}

// Counts sent and buffered bytes alike: 4096 sent and 100 held give 4196. After a close it is 0.
off_t WrittenSize(const ItemFile& file) {
    return file.writeOffset + static_cast<off_t>(file.data.size());
}

void WritePadding(ItemFile& file, size_t count) {
    RequireMode(file, ItemFile::Mode::kWriting, WritingPlace);
    // Sends nothing by itself, however large the count; the bytes wait for the next full line,
    // flush or close.
    file.data.append(count, '\0');
}

void CloseItemFile(ItemFile& file) {
    // The descriptor is tested as well as the mode, since a file whose descriptor was moved away
    // has nothing left to finish.
    if (file.mode != ItemFile::Mode::kWriting || !file.fd.open()) {
        Release(file);  // closes the descriptor of a file being read
        return;
    }
    // The file counts as closed from here on, so that its end marker is written only once.
    struct CloseAtExit {
        ItemFile& file;
        ~CloseAtExit() { Release(file); }
    } closeAtExit{file};
    if (!file.ended) file.data += kEndMarker;
    file.ended = true;
    SyncItemFile(file);
    // Closed here rather than left to Release, which would ignore the result. An interrupted close
    // is no failure: the data was synced just before.
    if (file.fd.Close() != 0 && errno != EINTR) {
        RaiseSystemError(errno, SystemOperation::kTransfer, WritingPlace(file));
    }
}

// Sends no buffered bytes, writes no end marker and does not sync. What already went out stays in
// the file, which is not removed.
void AbandonItemFile(ItemFile& file) {
    Release(file);
}

std::string ParseTextItem(std::string_view data, size_t& position) {
    return std::move(ParseTextItemDetailed(data, position).text);
}

TextItem ParseTextItemDetailed(std::string_view data, size_t& position) {
    TextItem item;
    itemparse::Input in{data, position};
    const int code = itemparse::ParseText(in, item);
    // Moved on even when the parse fails. No source is given to the input, so the text in memory
    // is all there is to parse.
    position = in.position;
    if (code != 0) throw FileError(code, "reading an item");
    return item;
}

int16_t ParseIntegerItem(std::string_view data, size_t& position) {
    IntegerItem item;
    itemparse::Input in{data, position};
    const int code = itemparse::ParseInteger(in, item);
    position = in.position;
    if (code != 0) throw FileError(code, "reading an item");
    return item.value;
}

}  // namespace dbfile
