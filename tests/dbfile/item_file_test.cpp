// Item files on disk: exact bytes written, round trips, the end marker, buffering and the
// errors of opening, reading and writing.
#include "dbfile/item_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "dbfile/database.h"
#include "dbfile/file_error.h"
#include "fault_file_ops.h"
#include "temp_dir.h"

namespace {

using dbfile::FileError;
using testsupport::FaultKind;
using testsupport::ReadWholeFile;
using testsupport::WriteWholeFile;

// Drives the item file calls against real files in a temporary folder that gtest builds anew for
// each test. Output is judged by its raw bytes on disk and input is laid down as raw bytes, so a
// fault in writing cannot hide one in reading; the round trip test joins the two. Where system
// calls are counted or must fail, a FaultFileOps is passed to the open call. The file goes on
// using that object after it is opened, so the object is declared first and outlives the file.
// Failures arrive as FileError, checked by code and often also by the text naming operation and
// path.
class ItemFileTest : public ::testing::Test {
  protected:
    // Must stay above path: members are initialized in declaration order, and path is built from
    // this folder's name.
    testsupport::TempDir dir;
    std::string path = dir / "ITEMS.TXT";
};

TEST_F(ItemFileTest, WritesQuotedTextsBareIntegersCommasLineEndAndOneEndMarker) {
    dbfile::ItemFile file = dbfile::OpenItemFileForWriting(path);
    dbfile::WriteItemLine(file, {std::string("A"), std::string("B"), int16_t{-7}});
    // The number is the largest int16_t. The blanks and the comma of the text must stay inside its
    // quotes, or a reader would split it into two items.
    dbfile::WriteNumberAndTextLine(file, 32767, " x,y ");
    dbfile::CloseItemFile(file);
    dbfile::CloseItemFile(file);  // a second close adds nothing
    EXPECT_EQ(ReadWholeFile(path), "\"A\",\"B\",-7\r\n32767,\" x,y \"\r\n\x1a");
}

TEST_F(ItemFileTest, AFileLeftOpenGetsItsEndMarkerOnceWhenDestroyed) {
    {
        dbfile::ItemFile file = dbfile::OpenItemFileForWriting(path);
        dbfile::WriteItemLine(file, {int16_t{1}});
        // The move hands over the duty to write the end marker. At the closing brace moved is
        // destroyed first and ends the file; file is destroyed after it and must add nothing, or
        // the bytes would end in two markers.
        dbfile::ItemFile moved = std::move(file);
    }
    EXPECT_EQ(ReadWholeFile(path), "1\r\n\x1a");
}

TEST_F(ItemFileTest, TextsAndIntegersReadBackAsWritten) {
    // Texts that a careless reader would change: an empty one, outer blanks, a comma, a line end
    // inside the quotes, tabs, a long run, and bytes above 127, which are negative where char is
    // signed.
    const std::vector<std::string> texts = {
        "", "  blanks  ", "a,b", "line\r\nend", "\tTab\t", std::string(254, 'z'), "\x80\xe9\xff"};
    // Both ends of int16_t, with the sign change and a single digit between them.
    const std::vector<int16_t> numbers = {-32768, -1, 0, 9, 32767};
    {
        dbfile::ItemFile file = dbfile::OpenItemFileForWriting(path);
        for (const std::string& text : texts) dbfile::WriteItemLine(file, {text});
        // A text follows each number on its line, which shows that reading an integer uses up the
        // comma and leaves the next item whole.
        for (const int16_t number : numbers)
            dbfile::WriteItemLine(file, {number, std::string("t")});
        dbfile::CloseItemFile(file);
    }
    dbfile::ItemFile file = dbfile::OpenItemFileForReading(path);
    for (const std::string& text : texts) EXPECT_EQ(dbfile::ReadTextItem(file), text);
    for (const int16_t number : numbers) {
        EXPECT_EQ(dbfile::ReadIntegerItem(file), number);
        EXPECT_EQ(dbfile::ReadTextItem(file), "t");
    }
    // The marker written by the close counts as the end of the data, not as one more item.
    EXPECT_TRUE(dbfile::AtEndOfData(file));
}

TEST_F(ItemFileTest, EndOfDataAtTheFirstEndMarkerOrAfterTheLastByte) {
    struct Case {
        std::string bytes;
        std::vector<std::string> items;  // read one by one, end of data tested before each
    };
    // The first marker ends the data even in the middle of a line, so ",def" is never seen. An
    // empty line is an empty item, and a last item needs no line end. The marker before "abc" is a
    // literal of its own because a, b and c are hex digits and would be taken into the \x escape.
    const Case cases[] = {
        {"abc\x1a,def\r\n", {"abc"}},
        {"abc\r\n\r\n", {"abc", ""}},
        {"a,b", {"a", "b"}},
        {"\x1a"
         "abc",
         {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        WriteWholeFile(path, c.bytes);
        dbfile::ItemFile file = dbfile::OpenItemFileForReading(path);
        // The end test must stay false before an empty item too: after "abc" in the second case
        // only a line end is left, and that still counts as data.
        for (const std::string& item : c.items) {
            EXPECT_FALSE(dbfile::AtEndOfData(file)) << c.bytes;
            EXPECT_EQ(dbfile::ReadTextItem(file), item) << c.bytes;
        }
        EXPECT_TRUE(dbfile::AtEndOfData(file)) << c.bytes;
        // Once the end is reached, a further read has to fail with an error that names the file;
        // an empty text would look like a real item.
        try {
            dbfile::ReadTextItem(file);
            ADD_FAILURE() << "read past the end of " << c.bytes;
        } catch (const FileError& failure) {
            EXPECT_EQ(failure.code(), dbfile::error::kInputPastEnd);
            EXPECT_EQ(failure.place(), "reading " + path);
        }
    }
}

// Reads items by kind (T text, I integer) until one fails; each as "T:text", "I:12" or the
// error code, and whether the data had ended before it.
template <typename ReadText, typename ReadInteger, typename AtEnd>
std::vector<std::string> ReadByKinds(const std::string& kinds, ReadText readText,
                                     ReadInteger readInteger, AtEnd atEnd) {
    std::vector<std::string> items;
    for (const char kind : kinds) {
        // Asked before the read, because the read moves the position and could itself reach the
        // end.
        const std::string ended = atEnd() ? "(ended) " : "";
        try {
            items.push_back(
                ended + (kind == 'T' ? "T:" + readText() : "I:" + std::to_string(readInteger())));
        } catch (const FileError& failure) {
            items.push_back(ended + "error " + std::to_string(failure.code()));
            // After a failure there is no defined place to go on from, so the list stops with the
            // error as its last entry. Kinds left over are not tried.
            break;
        }
    }
    return items;
}

// The file is read a block at a time: an item, a line end or a run of NULs that a block
// boundary cuts reads exactly as the same bytes read at once.
TEST_F(ItemFileTest, ItemsCutByTheBlockBoundaryReadAsTheSameBytesInOne) {
    // When the opening quote is the last byte of a block, the next block holds "a" and NULs, and
    // the two after it hold NULs alone. A reader that took a NUL for the end of a string, or a
    // block without text for the end of the data, would fail here.
    const std::string kNuls(3 * dbfile::kItemReadBlock, '\0');
    const struct {
        const char* what;
        size_t before;  // bytes of the item that lie before the boundary
        std::string bytes;
        std::string kinds;
    } cases[] = {
        {"a quoted item", 3, "\"abc,def\"\r\nnext\r\n", "TT"},
        {"CR, then LF after the boundary", 4, "last\r\nnext\r\n", "TT"},
        {"the closing quote the last byte", 6, "\"quot\"\r\nnext", "TT"},
        {"an integer", 2, "1234,\"x\"\r\n", "IT"},
        {"blanks before an item", 2, "      12 34\r\n", "II"},
        {"three blocks of NULs inside quotes", 1, "\"a" + kNuls + "b\"\r\nc", "TT"},
        {"an end marker right after the boundary", 0,
         "\x1a"
         "after\r\n",
         "TT"},
        {"an end marker a block later", 1,
         "x" + std::string(dbfile::kItemReadBlock, ' ') +
             "y\x1a"
             "z",
         "TTT"},
        {"a line end that is the end of the file", 4, "last\r\n", "TT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Lines of "ab" and leading blanks fill the file up to the item's first bytes.
        const size_t fill = dbfile::kItemReadBlock - c.before;
        // Each filler line is 4 bytes and the remainder goes in front as blanks. A fill of 4093,
        // for example, gives 1 blank and 1023 lines, 1 + 4092 bytes, so the case's item starts at
        // exactly that offset.
        std::string bytes = std::string(fill % 4, ' ');
        for (size_t line = 0; line < fill / 4; ++line) bytes += "ab\r\n";
        bytes += c.bytes;
        WriteWholeFile(path, bytes);
        // Each filler line is read as one text; the leading blanks belong to the first line and
        // add no item.
        const std::string kinds = std::string(fill / 4, 'T') + c.kinds;

        // The in-memory parser is given only the bytes before the marker, so its end test is a
        // plain comparison with the size. Without a marker find returns npos and substr keeps
        // everything.
        const std::string data = bytes.substr(0, bytes.find('\x1a'));
        size_t position = 0;
        const std::vector<std::string> inMemory = ReadByKinds(
            kinds, [&] { return dbfile::ParseTextItem(data, position); },
            [&] { return dbfile::ParseIntegerItem(data, position); },
            [&] { return position >= data.size(); });

        testsupport::FaultFileOps ops;
        dbfile::ItemFile file = dbfile::OpenItemFileForReading(path, ops);
        const std::vector<std::string> fromFile = ReadByKinds(
            kinds, [&] { return dbfile::ReadTextItem(file); },
            [&] { return dbfile::ReadIntegerItem(file); },
            [&] { return dbfile::AtEndOfData(file); });
        EXPECT_EQ(fromFile, inMemory);
        // Guards the test itself: with a single read no boundary would have been crossed and the
        // comparison would prove nothing.
        EXPECT_GT(ops.calls(FaultKind::kRead), 1);
    }
}

// Counts the entries of this process's descriptor folder on Linux. The iterator's own descriptor
// is among them, so only the difference between two calls means anything.
size_t OpenDescriptors() {
    const std::filesystem::directory_iterator fds("/proc/self/fd");
    return static_cast<size_t>(std::distance(begin(fds), end(fds)));
}

// Reading the first items of a large file reads its first block only; the file stays open
// until it is closed.
TEST_F(ItemFileTest, BlocksAreReadAsTheItemsNeedThem) {
    // Each line is 12 bytes: 7 for the quoted word, 1 comma, 2 digits and 2 for the line end. The
    // loop stops at the first line that reaches 16 blocks, less than 12 bytes beyond them at most.
    std::string bytes;
    while (bytes.size() < 16 * dbfile::kItemReadBlock) bytes += "\"entry\",12\r\n";
    WriteWholeFile(path, bytes);
    const size_t descriptorsBefore = OpenDescriptors();
    testsupport::FaultFileOps ops;
    dbfile::ItemFile file = dbfile::OpenItemFileForReading(path, ops);
    EXPECT_EQ(OpenDescriptors(), descriptorsBefore + 1);
    EXPECT_EQ(dbfile::ReadTextItem(file), "entry");
    EXPECT_EQ(dbfile::ReadIntegerItem(file), 12);
    // Opening the file and reading both items of its first line together cost one read.
    EXPECT_EQ(ops.calls(FaultKind::kRead), 1);
    // Starts at one because the first line has already been read above.
    size_t lines = 1;
    while (!dbfile::AtEndOfData(file)) {
        EXPECT_EQ(dbfile::ReadTextItem(file), "entry");
        EXPECT_EQ(dbfile::ReadIntegerItem(file), 12);
        ++lines;
    }
    EXPECT_EQ(lines * 12, bytes.size());
    EXPECT_EQ(dbfile::DataOffset(file), bytes.size());
    // The last block comes back short; the next read finds the end of the file.
    EXPECT_EQ(ops.calls(FaultKind::kRead), 18);
    dbfile::CloseItemFile(file);
    EXPECT_EQ(OpenDescriptors(), descriptorsBefore) << "closing closes the file";
}

TEST_F(ItemFileTest, LinesReachTheSystemOnlyWhenFlushedOrWhenTheBufferFills) {
    dbfile::ItemFile file = dbfile::OpenItemFileForWriting(path);
    dbfile::WriteItemLine(file, {std::string("one")});
    // Read through a separate handle while the file is still open, so it shows what has reached
    // the system, not what waits in the buffer.
    EXPECT_EQ(ReadWholeFile(path), "");
    dbfile::FlushItemFile(file);
    EXPECT_EQ(ReadWholeFile(path), "\"one\"\r\n");

    const std::string line(1000, 'q');
    // The 4 extra bytes are two quotes and the line end. Rounding down and adding one line always
    // exceeds the buffer: a buffer of 8192 bytes would give 8 + 1 lines, 9036 bytes.
    const size_t lines = dbfile::kItemWriteBuffer / (line.size() + 4) + 1;
    for (size_t i = 0; i < lines; ++i) dbfile::WriteItemLine(file, {line});
    // No flush or close comes before this check, so the bytes found were sent because the buffer
    // filled.
    EXPECT_GE(ReadWholeFile(path).size(), dbfile::kItemWriteBuffer);
}

TEST_F(ItemFileTest, ReportsNameTheOperationAndTheFile) {
    const std::string missing = dir / "NOPE.TXT";
    try {
        dbfile::OpenItemFileForReading(missing);
        ADD_FAILURE() << "opened a missing file";
    } catch (const FileError& failure) {
        EXPECT_EQ(failure.code(), dbfile::error::kFileNotFound);
        EXPECT_EQ(std::string(failure.what()),
                  "File not found: opening " + missing + " for reading");
    }
    // The same system error as above gets another code when creating: a missing folder is reported
    // as too many files, and the system's own text is added in parentheses to tell the real cause.
    const std::string inMissingFolder = dir / "NOFOLDER/X.TXT";
    try {
        dbfile::OpenItemFileForWriting(inMissingFolder);
        ADD_FAILURE() << "created a file in a missing folder";
    } catch (const FileError& failure) {
        EXPECT_EQ(failure.code(), dbfile::error::kTooManyFiles);
        EXPECT_EQ(std::string(failure.what()),
                  "Too many files: creating " + inMissingFolder + " (No such file or directory)");
    }
}

TEST_F(ItemFileTest, WrongDirectionIsBadFileModeAndAClosedFileBadFileNumber) {
    dbfile::ItemFile writing = dbfile::OpenItemFileForWriting(path);
    WriteWholeFile(dir / "R.TXT", "x");
    dbfile::ItemFile reading = dbfile::OpenItemFileForReading(dir / "R.TXT");
    // Never opened, so it has no direction, and the refusal is about the file number and not about
    // the mode.
    dbfile::ItemFile closed;
    const struct {
        const char* what;
        std::function<void()> call;
        int code;
    } cases[] = {
        {"end test while writing", [&] { dbfile::AtEndOfData(writing); },
         dbfile::error::kBadFileMode},
        {"text read while writing", [&] { dbfile::ReadTextItem(writing); },
         dbfile::error::kBadFileMode},
        {"integer read while writing", [&] { dbfile::ReadIntegerItem(writing); },
         dbfile::error::kBadFileMode},
        {"write while reading", [&] { dbfile::WriteItemLine(reading, {int16_t{1}}); },
         dbfile::error::kBadFileMode},
        {"end test when closed", [&] { dbfile::AtEndOfData(closed); },
         dbfile::error::kBadFileNumber},
    };
    for (const auto& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << c.what << " was allowed";
        } catch (const FileError& failure) {
            EXPECT_EQ(failure.code(), c.code) << c.what;
        }
    }
}

// Failures of the system become the codes of the table, by the kind of operation.
// Every item of the file, read to its end through ops.
std::vector<std::string> ReadAllItems(const std::string& path, dbfile::FileOps& ops) {
    dbfile::ItemFile file = dbfile::OpenItemFileForReading(path, ops);
    std::vector<std::string> items;
    while (!dbfile::AtEndOfData(file)) items.push_back(dbfile::ReadTextItem(file));
    dbfile::CloseItemFile(file);
    return items;
}

// A signal that interrupts any one read, the last that finds the file's end too, changes
// nothing: the read is made again. The files have no end marker, so that only a read that
// comes back empty ends them.
TEST_F(ItemFileTest, AReadInterruptedAtAnyPointGivesTheSameItems) {
    // At least 100 bytes beyond two blocks, so that there is a read in the middle, where an
    // interruption falls neither on the first block nor on the end.
    std::string log;
    for (int n = 1; log.size() < 2 * dbfile::kItemReadBlock + 100; ++n) {
        log += std::to_string(n) + ",\"image of record " + std::to_string(n) + "\"\r\n";
    }
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {{"a header", "NAME,10\r\nCITY,12\r\n"}, {"a log of three blocks", log}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteWholeFile(path, c.bytes);
        testsupport::FaultFileOps counting;
        const std::vector<std::string> expected = ReadAllItems(path, counting);
        // An empty or cut list would make the comparisons below agree for the wrong reason. The
        // short header already gives four items.
        ASSERT_GT(expected.size(), 3u);
        // The undisturbed run tells how many reads there are, the empty one at the end included;
        // the loop then interrupts each of them once, with a fresh ops every time.
        const int reads = counting.calls(FaultKind::kRead);
        for (int n = 1; n <= reads; ++n) {
            SCOPED_TRACE("read " + std::to_string(n) + " of " + std::to_string(reads));
            testsupport::FaultFileOps ops;
            ops.FailNth(FaultKind::kRead, n, EINTR);
            EXPECT_EQ(ReadAllItems(path, ops), expected);
            // Proves that the interruption took place; otherwise equal items would say nothing
            // about repeating the read.
            EXPECT_EQ(ops.injected(), 1);
        }
    }
    // The header as the programs read it.
    WriteWholeFile(dir / "DB.HDR", "NAME,10\r\nCITY,12\r\n");
    // The first read brings the whole short header and the second finds the end of the file.
    for (int n = 1; n <= 2; ++n) {
        testsupport::FaultFileOps ops;
        ops.FailNth(FaultKind::kRead, n, EINTR);
        const dbfile::FieldTable fields = dbfile::ReadHeader(dir / "DB", ops);
        // Stops the test here on a wrong count, because the next line indexes the second field.
        ASSERT_EQ(fields.fields.size(), 2u);
        EXPECT_EQ(fields.fields[1].name, "CITY");
        // The sum of the two field lengths, 10 + 12.
        EXPECT_EQ(fields.totalLength, 22);
        EXPECT_EQ(ops.injected(), 1);
    }
}

TEST_F(ItemFileTest, SystemFailuresMapToFileErrors) {
    WriteWholeFile(path, "abc\r\n");
    enum class Step { kOpenForReading, kCreate, kClose };
    const struct {
        Step step;
        FaultKind kind;
        int err;
        int code;
        // Ends with the system's text for err, except where the code already tells the cause, as
        // with a full or write-protected disk, and where err is 0 and there is no cause to name.
        std::string place;
    } cases[] = {
        {Step::kOpenForReading, FaultKind::kOpen, EACCES, dbfile::error::kDeviceIoError,
         "opening " + path + " for reading (Permission denied)"},
        {Step::kOpenForReading, FaultKind::kRead, EIO, dbfile::error::kDeviceIoError,
         "reading " + path + " (Input/output error)"},
        {Step::kOpenForReading, FaultKind::kRead, EBADF, dbfile::error::kDiskMediaError,
         "reading " + path + " (Bad file descriptor)"},
        {Step::kCreate, FaultKind::kOpen, EROFS, dbfile::error::kDiskWriteProtect,
         "creating " + path},
        {Step::kCreate, FaultKind::kOpen, ENOSPC, dbfile::error::kDiskFull, "creating " + path},
        {Step::kCreate, FaultKind::kOpen, EMFILE, dbfile::error::kTooManyFiles,
         "creating " + path + " (Too many open files)"},
        {Step::kClose, FaultKind::kWrite, ENOSPC, dbfile::error::kDiskFull, "writing " + path},
        {Step::kClose, FaultKind::kWrite, EDQUOT, dbfile::error::kDiskFull, "writing " + path},
        {Step::kClose, FaultKind::kWrite, EROFS, dbfile::error::kDiskWriteProtect,
         "writing " + path},
        {Step::kClose, FaultKind::kWrite, EIO, dbfile::error::kDeviceIoError,
         "writing " + path + " (Input/output error)"},
        {Step::kClose, FaultKind::kSync, EIO, dbfile::error::kDeviceIoError,
         "writing " + path + " (Input/output error)"},
        {Step::kClose, FaultKind::kWrite, EFBIG, dbfile::error::kDiskMediaError,
         "writing " + path + " (File too large)"},
        {Step::kClose, FaultKind::kWrite, 0, dbfile::error::kDeviceIoError, "writing " + path},
    };
    for (const auto& c : cases) {
        testsupport::FaultFileOps ops;
        try {
            if (c.step == Step::kOpenForReading) {
                ops.FailNth(c.kind, 1, c.err);
                // A failing first read has to surface from this call, since no item is read
                // afterwards: opening already fetches the first block.
                dbfile::OpenItemFileForReading(path, ops);
            } else if (c.step == Step::kCreate) {
                ops.FailNth(c.kind, 1, c.err);
                dbfile::OpenItemFileForWriting(path, ops);
            } else {
                dbfile::ItemFile file = dbfile::OpenItemFileForWriting(path, ops);
                dbfile::WriteItemLine(file, {std::string("x")});
                // Armed only now, when the short line still waits in the buffer, so the write or
                // sync that fails is one made by the close.
                ops.FailNth(c.kind, 1, c.err);
                dbfile::CloseItemFile(file);
                EXPECT_EQ(file.mode, dbfile::ItemFile::Mode::kClosed);
            }
            ADD_FAILURE() << "no failure for " << c.place;
        } catch (const FileError& failure) {
            EXPECT_EQ(failure.code(), c.code) << c.place;
            EXPECT_EQ(failure.place(), c.place);
        }
        // Checked outside the try block, so it also catches a case whose error came from somewhere
        // other than the injected fault.
        EXPECT_EQ(ops.injected(), 1) << c.place;
    }
}

TEST_F(ItemFileTest, AFullDiskWhileTheBufferIsSentIsDiskFullAtTheWrite) {
    testsupport::FaultFileOps ops;
    dbfile::ItemFile file = dbfile::OpenItemFileForWriting(path, ops);
    // Every write from the first on fails, as on a disk that stays full, so a retry could not
    // succeed and hide the error.
    ops.FailNth(FaultKind::kWrite, 1, ENOSPC, testsupport::FaultRepeat::kFromThenOn);
    const std::string line(1000, 'q');
    try {
        // One line more than the buffer holds at 1000 bytes each, and each takes 1004 with quotes
        // and line end, so one of these calls has to send the buffer.
        for (size_t i = 0; i <= dbfile::kItemWriteBuffer / line.size(); ++i)
            dbfile::WriteItemLine(file, {line});
        ADD_FAILURE() << "the buffer was never sent";
    } catch (const FileError& failure) {
        EXPECT_EQ(failure.code(), dbfile::error::kDiskFull);
    }
    // One failed write means that the error was reported at once and the send was not tried again.
    EXPECT_EQ(ops.injected(), 1);
}

}  // namespace
