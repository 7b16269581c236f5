// The header file, the data file with its record numbers, count and views.
#include "dbfile/database.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "dbfile/data_file.h"
#include "dbfile/file_error.h"
#include "fault_file_ops.h"
#include "temp_dir.h"

namespace {

using dbfile::FileError;
using testsupport::FaultKind;
using testsupport::ReadWholeFile;
using testsupport::WriteWholeFile;

// Gives the code of the FileError that the call raises, or 0 when it returns normally, so a table
// can use 0 for input that must be accepted. An exception of any other type is not caught here and
// fails the test.
int ErrorCodeOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const FileError& failure) {
        return failure.code();
    }
    return 0;
}

// Builds a field table without a header file, naming the fields F1, F2 and so on. Lengths are
// summed as given, negative ones included, so a test can pass layouts that must be refused: {20,
// 12} totals 32, {4, -6} totals -2.
dbfile::FieldTable Fields(std::initializer_list<int16_t> lengths) {
    dbfile::FieldTable table;
    for (const int16_t length : lengths) {
        table.fields.push_back({"F" + std::to_string(table.fields.size() + 1), length});
        table.totalLength = static_cast<int16_t>(table.totalLength + length);
    }
    table.fieldCount = static_cast<int16_t>(table.fields.size());
    return table;
}

// Each test gets a directory of its own and a database name in it without extension; the tests add
// .HDR or .DTA. The directory is declared first because the name is built from it.
class DatabaseTest : public ::testing::Test {
  protected:
    testsupport::TempDir dir;
    std::string db = dir / "PHONES";

    // Gives the data file an exact size without building its contents: it is emptied first, then
    // extended, and the added bytes read as 0.
    void SetDataFileSize(off_t size) {
        WriteWholeFile(db + ".DTA", "");
        ASSERT_EQ(::truncate((db + ".DTA").c_str(), size), 0);
    }
};

TEST_F(DatabaseTest, HeaderGivesUpperCaseNamesLengthsAndTheRecordLayout) {
    // A comma and a line end both separate items, so the second field's length may stand on a line
    // of its own. The quotes are not part of the name, byte 0xE9 is left as it is by the
    // upper-casing, and 0x1A ends the header.
    WriteWholeFile(db + ".HDR", "name,20\r\n\"Phone\xe9\"\r\n12\r\n\x1a");
    const dbfile::FieldTable table = dbfile::ReadHeader(db);
    ASSERT_EQ(table.fieldCount, 2);
    EXPECT_EQ(table.fields[0].name, "NAME");
    EXPECT_EQ(table.fields[1].name, "PHONE\xe9");
    EXPECT_EQ(table.totalLength, 32);

    dbfile::DataFile data = dbfile::OpenDataFile(db, table);
    // The record is one byte longer than its fields: 20 + 12 = 32, and byte 32 follows them.
    EXPECT_EQ(data.recordLength, 33);
    const std::vector<dbfile::View> views = dbfile::FieldViews(data, table);
    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(views[0].offset, 0);
    EXPECT_EQ(views[0].length, 20);
    EXPECT_EQ(views[1].offset, 20);
    EXPECT_EQ(views[1].length, 12);
    // The image covers the fields alone and leaves out the byte after them.
    const dbfile::View image = dbfile::RecordImageView(data, table);
    EXPECT_EQ(image.length, 32);

    // Record 3 begins at byte 66; the bytes before it in a new file are 0.
    dbfile::StoreView(data, views[0], "SMITH");
    dbfile::StoreView(data, views[1], "555");
    // No field view reaches this last byte, so it is set in the record directly; it must still go
    // out with the record.
    data.record[32] = '!';
    dbfile::WriteRecord(data, 3);
    // Writes may be held in memory, so the file is closed before its bytes are compared.
    dbfile::CloseDataFile(data);
    EXPECT_EQ(ReadWholeFile(db + ".DTA"), std::string(66, '\0') + "SMITH" + std::string(15, ' ') +
                                              "555" + std::string(9, ' ') + "!");
}

TEST_F(DatabaseTest, AnEmptyHeaderHasNoFields) {
    WriteWholeFile(db + ".HDR", "\x1a");
    const dbfile::FieldTable table = dbfile::ReadHeader(db);
    EXPECT_EQ(table.fieldCount, 0);
    EXPECT_EQ(table.totalLength, 0);
}

TEST_F(DatabaseTest, HeaderFailures) {
    std::string fortyNine;
    // The fields are one byte each, so their total of 49 is far below the length limit and only
    // their number can be the cause of the failure.
    for (int i = 1; i <= 49; ++i) fortyNine += "F" + std::to_string(i) + ",1\r\n";
    // In order: a name whose length is missing, a length one above the 16-bit maximum, lengths
    // that fit singly but not together (20000 + 12767 is exactly 32767, and the last field makes
    // it 32768), and one field too many.
    const struct {
        std::string bytes;
        int code;
        std::string place;
    } cases[] = {
        {"NAME,20\r\nPHONE\r\n", dbfile::error::kInputPastEnd, "reading " + db + ".HDR"},
        {"NAME,32768\r\n", dbfile::error::kOverflow, "reading " + db + ".HDR"},
        {"A,20000\r\nB,12767\r\nC,1\r\n", dbfile::error::kOverflow,
         "reading " + db + ".HDR: the total length of its fields"},
        {fortyNine, dbfile::error::kOverflow,
         "reading " + db + ".HDR, which has more than 48 fields"},
    };
    for (const auto& c : cases) {
        WriteWholeFile(db + ".HDR", c.bytes);
        try {
            dbfile::ReadHeader(db);
            ADD_FAILURE() << "accepted " << c.bytes;
        } catch (const FileError& failure) {
            EXPECT_EQ(failure.code(), c.code) << c.bytes;
            EXPECT_EQ(failure.place(), c.place);
        }
    }
    // Cutting from the last name to the end leaves 48 fields, the largest number accepted.
    fortyNine.erase(fortyNine.rfind("F49"));
    WriteWholeFile(db + ".HDR", fortyNine);
    EXPECT_EQ(dbfile::ReadHeader(db).fieldCount, 48);

    EXPECT_EQ(ErrorCodeOf([&] { dbfile::ReadHeader(dir / "NONE"); }), dbfile::error::kFileNotFound);
    // With an empty name nothing stands before the extension, which is a bad file number and not a
    // missing file.
    EXPECT_EQ(ErrorCodeOf([&] { dbfile::ReadHeader(""); }), dbfile::error::kBadFileNumber);
}

TEST_F(DatabaseTest, CountRoundsHalfARecordUpAndOverflowsAt32767AndAHalf) {
    // The record is totalLength + 1 bytes. With 33-byte records, 346 bytes are 10.48 records and
    // count as 10, while 347 are 10.52 and count as 11. 357 bytes at 34 each are exactly 10.5 and
    // give 11, where rounding half to even would give 10. 65535 bytes at 2 each are 32767.5, which
    // rounds to 32768 and no longer fits.
    const struct {
        int16_t totalLength;
        off_t size;
        int count;  // -1: Overflow
    } cases[] = {
        {32, 0, 0},        {32, 330, 10},  {32, 346, 10},     {32, 347, 11},  {33, 357, 11},
        {1, 65534, 32767}, {1, 65535, -1}, {0, 32767, 32767}, {0, 32768, -1},
    };
    for (const auto& c : cases) {
        SetDataFileSize(c.size);
        dbfile::DataFile data = dbfile::OpenDataFile(db, Fields({c.totalLength}));
        if (c.count < 0) {
            EXPECT_EQ(ErrorCodeOf([&] { dbfile::CountRecords(data); }), dbfile::error::kOverflow)
                << c.size;
        } else {
            EXPECT_EQ(dbfile::CountRecords(data), c.count) << c.size;
        }
    }
}

TEST_F(DatabaseTest, AMissingDataFileIsCreatedEmpty) {
    // Nothing has written a data file in this test's directory, so opening has to create it.
    dbfile::DataFile data = dbfile::OpenDataFile(db, Fields({20, 12}));
    EXPECT_EQ(dbfile::CountRecords(data), 0);
    dbfile::CloseDataFile(data);
    EXPECT_EQ(ReadWholeFile(db + ".DTA"), "");
}

TEST_F(DatabaseTest, BytesPastTheEndReadAsZeroAndWritingBeyondExtendsTheFile) {
    std::string bytes;
    // 347 bytes are ten records of 33 and the first 17 bytes of an eleventh.
    for (int i = 0; i < 347; ++i) bytes += static_cast<char>('A' + i % 26);
    WriteWholeFile(db + ".DTA", bytes);
    dbfile::DataFile data = dbfile::OpenDataFile(db, Fields({20, 12}));
    dbfile::ReadRecord(data, 11);
    // Bytes 330 to 346 come from the file and the other 16 are filled with zeros, so nothing of an
    // earlier record is left in the buffer.
    EXPECT_EQ(data.record, bytes.substr(330) + std::string(16, '\0'));
    dbfile::ReadRecord(data, 2);
    EXPECT_EQ(data.record, bytes.substr(33, 33));

    dbfile::WriteRecord(data, 12);  // record 2's bytes as record 12
    // Record 12 ends at byte 396, and 396 / 33 is 12: the count takes in a record written before
    // the file is closed.
    EXPECT_EQ(dbfile::CountRecords(data), 12);
    dbfile::ReadRecord(data, 11);
    EXPECT_EQ(data.record, bytes.substr(330) + std::string(16, '\0'));
    dbfile::CloseDataFile(data);
    // Record 12 begins at byte 363, so the 16 bytes from the old end at 347 up to it become zeros.
    EXPECT_EQ(ReadWholeFile(db + ".DTA"), bytes + std::string(16, '\0') + bytes.substr(33, 33));
}

TEST_F(DatabaseTest, RecordNumbersThatCannotBeAreRefused) {
    // Record n begins at (n - 1) times the record length, and that start must lie below 8,388,608.
    // Only the start is limited: record 32641 of 257 bytes is accepted although it ends at byte
    // 8,388,737. Record 0 has a code of its own, apart from the negative numbers.
    const struct {
        int16_t fieldLength;  // the record is one byte longer
        int recordNumber;
        int code;
    } cases[] = {
        {256, 0, dbfile::error::kBadRecordNumber},
        {256, -1, dbfile::error::kIllegalFunctionCall},
        {256, -32768, dbfile::error::kIllegalFunctionCall},
        {256, 32642, dbfile::error::kIllegalFunctionCall},
        {256, 32641, 0},                                    // begins at byte 8,388,480
        {511, 16385, dbfile::error::kIllegalFunctionCall},  // begins at byte 8,388,608 exactly
        {511, 16384, 0},                                    // begins at byte 8,388,096
    };
    for (const auto& c : cases) {
        dbfile::DataFile data = dbfile::OpenDataFile(db, Fields({c.fieldLength}));
        // An accepted number can be read even where the file is shorter, since bytes past the end
        // read as zeros. Reading and writing must refuse the same numbers with the same code.
        EXPECT_EQ(ErrorCodeOf([&] { dbfile::ReadRecord(data, c.recordNumber); }), c.code)
            << c.recordNumber;
        EXPECT_EQ(ErrorCodeOf([&] { dbfile::WriteRecord(data, c.recordNumber); }), c.code)
            << c.recordNumber;
        dbfile::CloseDataFile(data);
    }
    dbfile::DataFile data = dbfile::OpenDataFile(db, Fields({256}));
    try {
        dbfile::ReadRecord(data, 0);
        ADD_FAILURE() << "record 0 was read";
    } catch (const FileError& failure) {
        // The message is the text for the code, a colon and the place, which names the record and
        // the file.
        EXPECT_EQ(std::string(failure.what()),
                  "Bad record number: reading record 0 of " + db + ".DTA");
    }
}

TEST_F(DatabaseTest, ViewsStoreLeftAlignedAndBindWithinTheRecord) {
    // Three fields of 2, 5 and 3 bytes begin at 0, 2 and 7; with the byte after them the record
    // has 11 bytes.
    dbfile::DataFile data = dbfile::OpenDataFile(db, Fields({2, 5, 3}));
    const std::vector<dbfile::View> views = dbfile::FieldViews(data, Fields({2, 5, 3}));
    data.record = "xxxxxxxxxxx";
    // A value shorter than its view is filled with blanks on the right, so nothing of the old
    // value remains; the bytes around the view stay.
    dbfile::StoreView(data, views[1], "ABC");
    EXPECT_EQ(data.record, "xxABC  xxxx");
    // A longer value is cut to the view's 5 bytes and does not run into the next field.
    dbfile::StoreView(data, views[1], "ABCDEFG");
    EXPECT_EQ(data.record, "xxABCDExxxx");
    // Views overlap on the one record buffer: what is stored through the first byte's view is seen
    // through the first field's.
    dbfile::StoreView(data, dbfile::FirstByteView(data), "\\");
    EXPECT_EQ(dbfile::ReadView(data, views[0]), "\\x");
    EXPECT_EQ(dbfile::ReadView(data, dbfile::RecordImageView(data, Fields({2, 5, 3}))),
              "\\xABCDExxx");

    // The limit is the open record's 11 bytes, whatever table is passed: 8 and 4 make 12 and are
    // refused, while 0 and 11 take the whole record. In {4, -1, 3} the total of 6 would fit, so it
    // is the single negative length that must be refused.
    const struct {
        std::function<void()> bind;
        int code;
    } cases[] = {
        {[&] { dbfile::BindView(data, 0, -1); }, dbfile::error::kIllegalFunctionCall},
        {[&] { dbfile::BindView(data, 8, 4); }, dbfile::error::kFieldOverflow},
        {[&] { dbfile::BindView(data, 0, 11); }, 0},
        {[&] {
             dbfile::FieldViews(data, Fields({4, -1, 3}));
         },
         dbfile::error::kIllegalFunctionCall},
        {[&] {
             dbfile::FieldViews(data, Fields({8, 4}));
         },
         dbfile::error::kFieldOverflow},
        {[&] { dbfile::RecordImageView(data, Fields({12})); }, dbfile::error::kFieldOverflow},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(ErrorCodeOf(cases[i].bind), cases[i].code) << i;
    // Here the total itself is negative, -2, and opening already fails.
    EXPECT_EQ(ErrorCodeOf([&] {
                  dbfile::OpenDataFile(db, Fields({4, -6}));
              }),
              dbfile::error::kIllegalFunctionCall);
}

// One read serves many records; adjacent records go out in one write, only when flushed (the
// change writer flushes after the old-record lines that cover them), and later reads see what
// was written.
TEST_F(DatabaseTest, ReadsAheadAndSendsAdjacentRecordsInOneWrite) {
    WriteWholeFile(db + ".DTA", std::string(100 * 4, '.'));
    // Counts the file calls by kind, which shows when bytes reach the system and in how many
    // pieces.
    testsupport::FaultFileOps ops;
    dbfile::DataFile data = dbfile::OpenDataFile(db, Fields({3}), ops);
    for (int n = 1; n <= 100; ++n) {
        dbfile::ReadRecord(data, n);
        if (n >= 10 && n < 20) {
            // The new value has exactly the record's 4 bytes, such as "R10!".
            data.record = "R" + std::to_string(n) + "!";
            dbfile::WriteRecord(data, n);
        }
    }
    // All 400 bytes came with the first read, and the ten changed records are still held in
    // memory.
    EXPECT_EQ(ops.calls(FaultKind::kRead), 1);
    EXPECT_EQ(ops.calls(FaultKind::kWrite), 0);
    // The file still has dots here, so this value can only come from the held records.
    dbfile::ReadRecord(data, 15);
    EXPECT_EQ(data.record, "R15!");

    dbfile::FlushDataFile(data);
    EXPECT_EQ(ops.calls(FaultKind::kWrite), 1);
    std::string expected(400, '.');
    for (int n = 10; n < 20; ++n) expected.replace((n - 1) * 4, 4, "R" + std::to_string(n) + "!");
    EXPECT_EQ(ReadWholeFile(db + ".DTA"), expected);

    data.record = "gap!";
    dbfile::WriteRecord(data, 30);
    dbfile::WriteRecord(data, 40);  // 36 unchanged bytes after 30: the same write carries them
    dbfile::WriteRecord(data, 5);   // before the held run: a run of its own, held too
    EXPECT_EQ(ops.calls(FaultKind::kWrite), 1);
    dbfile::CloseDataFile(data);
    // One write from the flush before, one for record 5, and one that carries records 30 to 40.
    EXPECT_EQ(ops.calls(FaultKind::kWrite), 3);
    for (const int n : {5, 30, 40}) expected.replace((n - 1) * 4, 4, "gap!");
    EXPECT_EQ(ReadWholeFile(db + ".DTA"), expected);  // closing writes nothing extra
}

// The held records' memory is set up once for a run: holding up to the room reserved (and a
// read-ahead block more) never moves it, and a flush leaves it for the records held next;
// the bytes sent are the records held, in runs.
TEST_F(DatabaseTest, HeldRecordsStayInTheRoomReservedOnceForTheRun) {
    constexpr int kLength = 100;
    constexpr int kRecords = 8000;  // 800 KB: more than three read-ahead blocks
    std::string expected;
    for (int n = 1; n <= kRecords; ++n)
        expected += std::string(kLength - 1, static_cast<char>('a' + n % 26)) + '\r';
    WriteWholeFile(db + ".DTA", expected);
    testsupport::FaultFileOps ops;
    dbfile::DataFile data = dbfile::OpenDataFile(db, Fields({kLength - 1}), ops);
    // More than the 256 KB one write takes, so each round's flush needs two writes.
    const size_t unit = 300 * 1024;
    dbfile::ReserveHeldBytes(data, unit);
    // The address of the held bytes; if it changes later, the memory was allocated anew.
    const char* room = data.held.data();
    for (int round = 0; round < 2; ++round) {
        int held = 0;
        // Stops once 3072 records of 100 bytes, exactly 307,200, are held. The rounds cover
        // records 1 to 3072 and 4001 to 7072, so they never touch the same record.
        for (int n = 1 + round * 4000; held * kLength < static_cast<int>(unit); ++n, ++held) {
            dbfile::ReadRecord(data, n);
            // Adding 100000 and dropping the first digit pads the number with zeros: record 1
            // becomes "W00001", always the six bytes replaced.
            data.record.replace(0, 6, "W" + std::to_string(100000 + n).substr(1));
            expected.replace(static_cast<size_t>(n - 1) * kLength, kLength, data.record);
            dbfile::WriteRecord(data, n);
            ASSERT_EQ(data.held.data(), room) << "record " << n;
        }
        EXPECT_EQ(dbfile::HeldBytes(data), static_cast<size_t>(held) * kLength);
        dbfile::FlushDataFile(data);
        EXPECT_EQ(dbfile::HeldBytes(data), 0u);
        EXPECT_EQ(data.held.data(), room);
    }
    dbfile::CloseDataFile(data);
    EXPECT_EQ(ops.calls(FaultKind::kWrite), 4);  // a run ends at 256 KB
    // Compared as a truth value, so a mismatch does not print both 800,000-byte strings.
    EXPECT_TRUE(ReadWholeFile(db + ".DTA") == expected);
}

// Changed records a few KB apart inside the block read ahead go out in one write with the
// unchanged bytes between them; anything else keeps its own write, and every byte ends as
// the records written make it, the file growing only where a record lies beyond its end.
TEST_F(DatabaseTest, NearbyChangedRecordsShareAWriteThatCarriesTheBytesBetween) {
    constexpr int kLength = 100;  // 4 KB is 40.96 records; the 256 KB block 2621.44
    // Record 10 ends at byte 1000; record 51 begins at 5000, a gap of 4000 within 4 KB, but record
    // 52 begins at 5100, a gap of 4100. The gap from record 2600 to 2623 is only 2200 bytes, yet
    // it passes the block's end at 262,144. In the last two cases the gap holds bytes beyond the
    // file's end, which were never read.
    const struct {
        const char* what;
        int fileRecords;
        int read;  // the one record read, where the block read ahead begins
        std::vector<int> written;
        int writes;
    } cases[] = {
        {"4,000 bytes apart", 5000, 10, {10, 51}, 1},
        {"4,100 bytes apart", 5000, 10, {10, 52}, 2},
        {"three, each 40 records apart", 5000, 100, {100, 141, 182}, 1},
        {"the bytes between pass the end of the block", 5000, 1, {2600, 2623}, 2},
        {"beyond the end of the file", 10, 1, {12, 14}, 2},
        {"the last and one beyond the end", 10, 1, {9, 12}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string expected;
        for (int n = 1; n <= c.fileRecords; ++n) {
            expected += std::string(kLength - 1, static_cast<char>('a' + n % 26)) + '\r';
        }
        WriteWholeFile(db + ".DTA", expected);
        testsupport::FaultFileOps ops;
        dbfile::DataFile data = dbfile::OpenDataFile(db, Fields({kLength - 1}), ops);
        // Fixes where the block read ahead begins; the bytes between two changed records can only
        // be taken from it.
        dbfile::ReadRecord(data, c.read);
        for (const int n : c.written) {
            const size_t start = static_cast<size_t>(n - 1) * kLength;
            // Grows the expected contents with zeros, as the file grows when a record lies beyond
            // its end.
            if (expected.size() < start + kLength) expected.resize(start + kLength, '\0');
            expected.replace(start, 6, "W" + std::to_string(100000 + n).substr(1));
            data.record = expected.substr(start, kLength);
            dbfile::WriteRecord(data, n);
        }
        dbfile::CloseDataFile(data);
        EXPECT_EQ(ops.calls(FaultKind::kWrite), c.writes);
        EXPECT_TRUE(ReadWholeFile(db + ".DTA") == expected);
    }
}

// Another program cuts the file after this run wrote to it: a write that would reach past the
// cut is not made, be the cut below the length the file was opened with or only below the
// length this run grew it to, since it would make the file long again with zeros inside.
TEST_F(DatabaseTest, AWriteReachingPastACutMadeByAnotherProgramIsNotMade) {
    const std::string opened(40, '.');  // ten records of 4 bytes
    // The file is 48 bytes long before the cut, and record n takes bytes 4(n - 1) to 4n - 1. Cut
    // to 44, it no longer holds record 12, which needs bytes 44 to 47. Record 3 ends at byte 12,
    // so a cut to 12 still leaves it whole and the write is made.
    const struct {
        const char* what;
        off_t cut;
        int written;       // the record written after the cut
        int firstMissing;  // 0: the write is made
    } cases[] = {
        {"below the length this run grew the file to", 44, 12, 12},
        {"below the length the file was opened with", 20, 8, 8},
        {"in the middle of the record written", 46, 12, 12},
        {"a record that ends before the cut", 44, 3, 0},
        {"a record that ends at the cut", 12, 3, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteWholeFile(db + ".DTA", opened);
        dbfile::DataFile data = dbfile::OpenDataFile(db, Fields({3}));
        data.record = "R12!";
        dbfile::WriteRecord(data, 12);
        // The flush must come before the cut: it makes the file grow from 40 to 48 bytes, so the
        // length to compare with is one this run made itself.
        dbfile::FlushDataFile(data);
        ASSERT_EQ(ReadWholeFile(db + ".DTA"), opened + std::string(4, '\0') + "R12!");
        ASSERT_EQ(::truncate((db + ".DTA").c_str(), c.cut), 0);
        std::string expected = (opened + std::string(4, '\0') + "R12!").substr(0, c.cut);
        data.record = "NEW!";
        int code = 0;
        std::string place;
        // The refusal may come while writing or only on closing, when held records are sent, so
        // both calls are in the block.
        try {
            dbfile::WriteRecord(data, c.written);
            dbfile::CloseDataFile(data);
        } catch (const FileError& failure) {
            code = failure.code();
            place = failure.place();
        }
        if (c.firstMissing == 0) {
            EXPECT_EQ(code, 0) << place;
            expected.replace(static_cast<size_t>(c.written - 1) * 4, 4, "NEW!");
        } else {
            EXPECT_EQ(code, dbfile::error::kDeviceIoError);
            EXPECT_EQ(place, "writing record " + std::to_string(c.firstMissing) + " of " + db +
                                 ".DTA (the file is shorter than when it was opened)");
        }
        // Closing again, after a refusal or after a close that worked, must neither raise nor send
        // the refused record; the comparison below would show a file grown past the cut.
        dbfile::CloseDataFile(data);
        EXPECT_EQ(ReadWholeFile(db + ".DTA"), expected);
    }
}

TEST_F(DatabaseTest, SystemFailuresOfTheDataFile) {
    WriteWholeFile(db + ".DTA", std::string(40, '.'));
    // An error number of 0 stands for a write that takes fewer bytes than asked and sets no error,
    // which is why its place has no system message.
    const struct {
        FaultKind kind;
        int err;
        int code;
        std::string place;
    } cases[] = {
        {FaultKind::kWrite, ENOSPC, dbfile::error::kDiskFull, "writing " + db + ".DTA"},
        {FaultKind::kWrite, EROFS, dbfile::error::kDiskWriteProtect, "writing " + db + ".DTA"},
        {FaultKind::kWrite, 0, dbfile::error::kDeviceIoError, "writing " + db + ".DTA"},  // short
        {FaultKind::kSync, EIO, dbfile::error::kDeviceIoError,
         "writing " + db + ".DTA (Input/output error)"},
        {FaultKind::kRead, EIO, dbfile::error::kDeviceIoError,
         "reading " + db + ".DTA (Input/output error)"},
    };
    for (const auto& c : cases) {
        testsupport::FaultFileOps ops;
        dbfile::DataFile data = dbfile::OpenDataFile(db, Fields({3}), ops);
        // Set after opening, so the fault hits the steps below: the read comes first, and the held
        // record is written and synced by the close at the latest.
        ops.FailNth(c.kind, 1, c.err);
        try {
            dbfile::ReadRecord(data, 1);
            dbfile::WriteRecord(data, 1);
            dbfile::CloseDataFile(data);
            ADD_FAILURE() << "no failure for " << c.place;
        } catch (const FileError& failure) {
            EXPECT_EQ(failure.code(), c.code) << c.place;
            EXPECT_EQ(failure.place(), c.place);
        }
        // Shows that the failure came from the planned fault, and that it struck just once.
        EXPECT_EQ(ops.injected(), 1);
    }
    testsupport::FaultFileOps ops;
    // Permission denied on opening is reported under the code for too many files, not as a missing
    // file.
    ops.FailNth(FaultKind::kOpen, 1, EACCES);
    EXPECT_EQ(ErrorCodeOf([&] { dbfile::OpenDataFile(db, Fields({3}), ops); }),
              dbfile::error::kTooManyFiles);
}

}  // namespace
