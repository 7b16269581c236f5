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

constexpr size_t kReadChunk = 64 * 1024;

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
    if (file.mode == wanted) return;
    if (file.mode == ItemFile::Mode::kClosed) throw FileError(error::kBadFileNumber, place(file));
    throw FileError(error::kBadFileMode, place(file));
}

// Reads the file up to its first end marker; nothing after the marker is ever looked at.
void LoadData(ItemFile& file, int fd) {
    off_t offset = 0;
    for (;;) {
        const size_t old = file.data.size();
        file.data.resize(old + kReadChunk);
        const ssize_t got = file.ops->Pread(fd, file.data.data() + old, kReadChunk, offset);
        if (got < 0 && errno == EINTR) {
            file.data.resize(old);
            continue;
        }
        if (got < 0) {
            const int err = errno;
            file.ops->Close(fd);
            // A folder opens like a file but cannot be read: a failure to open it for reading.
            if (err == EISDIR)
                RaiseSystemError(err, SystemOperation::kOpenForReading, OpeningPlace(file));
            RaiseSystemError(err, SystemOperation::kTransfer, ReadingPlace(file));
        }
        file.data.resize(old + static_cast<size_t>(got));
        const size_t marker = file.data.find(kEndMarker, old);
        if (marker != std::string::npos) {
            file.data.resize(marker);
            return;
        }
        if (got == 0) return;
        offset += got;
    }
}

// Sends every buffered byte. A failure drops what was not sent: nothing is retried.
void SendBuffer(ItemFile& file) {
    size_t sent = 0;
    while (sent < file.data.size()) {
        const ssize_t wrote = file.ops->Pwrite(file.fd, file.data.data() + sent,
                                               file.data.size() - sent, file.writeOffset);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            const int err = wrote < 0 ? errno : 0;
            file.data.clear();
            RaiseSystemError(err, SystemOperation::kTransfer, WritingPlace(file));
        }
        sent += static_cast<size_t>(wrote);
        file.writeOffset += wrote;
    }
    file.data.clear();
}

// Ends the line being written; a full buffer goes to the system.
void EndLine(ItemFile& file) {
    file.data += "\r\n";
    if (file.data.size() >= kItemWriteBuffer) SendBuffer(file);
}

void AppendText(std::string& out, std::string_view text) {
    out += '"';
    out += text;
    out += '"';
}

void AppendInteger(std::string& out, int16_t number) {
    char digits[8];
    const char* end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    out.append(digits, static_cast<size_t>(end - digits));
}

void Release(ItemFile& file) {
    file.mode = ItemFile::Mode::kClosed;
    file.fd = -1;
    file.data.clear();
    file.readPosition = 0;
    file.writeOffset = 0;
}

void MoveInto(ItemFile& to, ItemFile& from) {
    to.mode = std::exchange(from.mode, ItemFile::Mode::kClosed);
    to.ops = from.ops;
    to.fd = std::exchange(from.fd, -1);
    to.name = std::move(from.name);
    to.data = std::move(from.data);
    to.readPosition = std::exchange(from.readPosition, 0);
    to.writeOffset = std::exchange(from.writeOffset, 0);
}

}  // namespace

ItemFile::ItemFile(ItemFile&& other) noexcept {
    MoveInto(*this, other);
}

ItemFile& ItemFile::operator=(ItemFile&& other) noexcept {
    if (this != &other) {
        try {
            CloseItemFile(*this);
        } catch (...) {
            // A close that fails while the file is being replaced has no one to report to.
        }
        MoveInto(*this, other);
    }
    return *this;
}

ItemFile::~ItemFile() {
    try {
        CloseItemFile(*this);
    } catch (...) {
        // Destructors run while a failure is already being reported.
    }
}

ItemFile OpenItemFileForReading(const std::string& name, FileOps& ops) {
    const std::string path = ResolveDosName(name, NameUse::kExisting);
    ItemFile file;
    file.ops = &ops;
    file.name = name;
    const int fd = OpenRegularFileForReading(ops, path, OpeningPlace(file));
    LoadData(file, fd);
    // Everything is in memory now; the file need not stay open while it is read.
    ops.Close(fd);
    file.mode = ItemFile::Mode::kReading;
    return file;
}

ItemFile OpenItemFileForWriting(const std::string& name, FileOps& ops, mode_t permissions) {
    const std::string path = ResolveDosName(name, NameUse::kCreate);
    const int fd = CreateNewFile(ops, path, name, permissions);
    ItemFile file;
    file.mode = ItemFile::Mode::kWriting;
    file.ops = &ops;
    file.fd = fd;
    file.name = name;
    file.data.reserve(kItemWriteBuffer + 512);
    return file;
}

bool AtEndOfData(const ItemFile& file) {
    RequireMode(file, ItemFile::Mode::kReading, TestingPlace);
    return file.readPosition >= file.data.size();
}

TextItem ReadTextItemDetailed(ItemFile& file) {
    RequireMode(file, ItemFile::Mode::kReading, ReadingPlace);
    TextItem item;
    if (const int code = itemparse::ParseText(file.data, file.readPosition, item)) {
        throw FileError(code, ReadingPlace(file));
    }
    return item;
}

std::string ReadTextItem(ItemFile& file) {
    return std::move(ReadTextItemDetailed(file).text);
}

int16_t ReadIntegerItem(ItemFile& file) {
    return ReadIntegerItemDetailed(file).value;
}

IntegerItem ReadIntegerItemDetailed(ItemFile& file) {
    RequireMode(file, ItemFile::Mode::kReading, ReadingPlace);
    IntegerItem item;
    if (const int code = itemparse::ParseInteger(file.data, file.readPosition, item)) {
        throw FileError(code, ReadingPlace(file));
    }
    return item;
}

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
    if (FsyncUninterrupted(*file.ops, file.fd) != 0)
        RaiseSystemError(errno, SystemOperation::kTransfer, WritingPlace(file));
}

void CloseItemFile(ItemFile& file) {
    if (file.mode != ItemFile::Mode::kWriting) {
        Release(file);
        return;
    }
    // The file counts as closed from here on, so that its end marker is written only once.
    struct CloseAtExit {
        ItemFile& file;
        ~CloseAtExit() {
            if (file.fd >= 0) file.ops->Close(file.fd);
            Release(file);
        }
    } closeAtExit{file};
    file.data += kEndMarker;
    SyncItemFile(file);
    if (file.ops->Close(std::exchange(file.fd, -1)) != 0 && errno != EINTR) {
        RaiseSystemError(errno, SystemOperation::kTransfer, WritingPlace(file));
    }
}

std::string ParseTextItem(std::string_view data, size_t& position) {
    return std::move(ParseTextItemDetailed(data, position).text);
}

TextItem ParseTextItemDetailed(std::string_view data, size_t& position) {
    TextItem item;
    if (const int code = itemparse::ParseText(data, position, item))
        throw FileError(code, "reading an item");
    return item;
}

int16_t ParseIntegerItem(std::string_view data, size_t& position) {
    IntegerItem item;
    if (const int code = itemparse::ParseInteger(data, position, item))
        throw FileError(code, "reading an item");
    return item.value;
}

}  // namespace dbfile
