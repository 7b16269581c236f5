// The old-record file: the bytes of its lines and how they read back.
#include "dbfile/old_record.h"

#include <gtest/gtest.h>

#include <string>

#include "dbfile/database.h"
#include "dbfile/file_error.h"
#include "temp_dir.h"

namespace {

using testsupport::ReadWholeFile;
using testsupport::WriteWholeFile;

class OldRecordTest : public ::testing::Test {
  protected:
    testsupport::TempDir dir;
    // Built from dir, so it must stay declared after it: members are initialized in the order of
    // their declaration. Each test gets a fixture of its own and so a directory of its own.
    std::string path = dir / "PHONES.OLD";
};

TEST_F(OldRecordTest, LinesHoldTheNumberAndTheImageWithoutTheRecordsLastByte) {
    dbfile::FieldTable fields;
    fields.fields = {{"NAME", 20}, {"PHONE", 12}};
    fields.fieldCount = 2;
    fields.totalLength = 32;
    dbfile::DataFile data = dbfile::OpenDataFile(dir / "PHONES", fields);
    // The view is taken once and applied to whatever data.record holds at each ReadView, so it
    // serves both records set below. It covers the 32 bytes of the two fields, 20 + 12, and leaves
    // out the Z that follows them.
    const dbfile::View image = dbfile::RecordImageView(data, fields);
    const std::string seven = "Smith, John         555-1234    ";
    // Only 20 bytes, shorter than a whole image: the line holds the bytes it is given and is not
    // padded to 32.
    const std::string nine = "Doe                 ";

    dbfile::ItemFile file = dbfile::CreateOldRecordFile(path);
    data.record = "Jones               555-0000    Z";
    dbfile::AppendOldRecord(file, 3, dbfile::ReadView(data, image));
    data.record = seven + "Z";
    dbfile::AppendOldRecord(file, 7, dbfile::ReadView(data, image));
    dbfile::AppendOldRecord(file, 9, nine);
    dbfile::CloseItemFile(file);
    // Each line is the number, a comma, the image in quotes and CR LF. The end marker stands once,
    // after the last line, and is looked for only after the file is closed.
    EXPECT_EQ(ReadWholeFile(path), "3,\"Jones               555-0000    \"\r\n7,\"" + seven +
                                       "\"\r\n9,\"" + nine + "\"\r\n\x1a");

    dbfile::ItemFile back = dbfile::OpenItemFileForReading(path);
    const std::pair<int, std::string> expected[] = {
        {3, "Jones               555-0000    "}, {7, seven}, {9, nine}};
    for (const auto& [number, text] : expected) {
        ASSERT_FALSE(dbfile::AtEndOfData(back));
        const dbfile::OldRecordLine line = dbfile::ReadOldRecord(back);
        EXPECT_EQ(line.recordNumber, number);
        EXPECT_EQ(line.image, text);
    }
    // One byte, the end marker, still follows the third line, yet it counts as the end of the data
    // and not as another record.
    EXPECT_TRUE(dbfile::AtEndOfData(back));
}

TEST_F(OldRecordTest, AFileWithNoRecordsHoldsOnlyTheEndMarker) {
    dbfile::ItemFile file = dbfile::CreateOldRecordFile(path);
    dbfile::CloseItemFile(file);
    EXPECT_EQ(ReadWholeFile(path), "\x1a");
    EXPECT_TRUE(dbfile::AtEndOfData(dbfile::OpenItemFileForReading(path)));
}

TEST_F(OldRecordTest, DamagedLinesAreRefusedWithTheRecordNumber) {
    // The place depends on how far the read came. In the first three rows the number was read, so
    // the message names the record; 40000 does not fit 16 bits, so the number itself fails and
    // only the file can be named. In the row 12 the line end closes the number and nothing is left
    // for the image.
    const struct {
        std::string bytes;
        int code;
        std::string place;
    } cases[] = {
        {"7,\"Smith", dbfile::error::kInputPastEnd, "reading the image of record 7 from " + path},
        {"7,\"Smith\r\n\x1a", dbfile::error::kInputPastEnd,
         "reading the image of record 7 from " + path},
        {"12\r\n", dbfile::error::kInputPastEnd, "reading the image of record 12 from " + path},
        {"40000,\"x\"\r\n", dbfile::error::kOverflow, "reading " + path},
    };
    for (const auto& c : cases) {
        WriteWholeFile(path, c.bytes);
        dbfile::ItemFile file = dbfile::OpenItemFileForReading(path);
        try {
            // No image length is given here, so an image without its closing quote is refused
            // however many bytes it has.
            dbfile::ReadOldRecord(file);
            ADD_FAILURE() << "accepted " << c.bytes;
        } catch (const dbfile::FileError& failure) {
            EXPECT_EQ(failure.code(), c.code) << c.bytes;
            EXPECT_EQ(failure.place(), c.place);
        }
    }
}

// The data ending before a closing quote ends the item: an image that holds all its bytes
// then lacks only the quote; a shorter one was cut short. Fractions round as integers do.
TEST_F(OldRecordTest, AnImageWholeButForItsClosingQuoteIsRead) {
    const struct {
        std::string bytes;
        int16_t number;
        std::string image;  // "" for a refusal with 62
    } cases[] = {
        {"7,\"Smith", 7, "Smith"},         {"7,\"Smith\x1a", 7, "Smith"},       {"7,\"Smit", 7, ""},
        {"2.5,\"Smith\"\r\n", 3, "Smith"}, {"-2.5,\"Smith\"\r\n", -3, "Smith"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        WriteWholeFile(path, c.bytes);
        dbfile::ItemFile file = dbfile::OpenItemFileForReading(path);
        try {
            // The 5 is the length a whole image has. Smith without its closing quote has all 5
            // bytes and is accepted; Smit has 4 and is refused.
            const dbfile::OldRecordLine line = dbfile::ReadOldRecord(file, 5);
            EXPECT_EQ(line.recordNumber, c.number);
            EXPECT_EQ(line.image, c.image);
        } catch (const dbfile::FileError& failure) {
            // Reached only on a refusal, which is right only for a row with an empty image. A
            // short image wrongly accepted fails above instead, since its text is not empty.
            EXPECT_EQ(c.image, "");
            EXPECT_EQ(failure.code(), dbfile::error::kInputPastEnd);
        }
    }
}

TEST(ImageCanBeLogged, OnlyImagesThatReadBackWhole) {
    using namespace std::string_literals;
    // An image is refused if reading would change it: a double quote would close the item early, a
    // NUL is passed over, 1A ends the data, and a 255th byte exceeds the item limit, where the
    // opening quote takes one place. Commas and line ends are kept inside quotes. The literal with
    // 1A is split because the b after it would be taken as another hex digit.
    const struct {
        std::string image;
        bool loggable;
    } cases[] = {
        {"", true},
        {std::string(254, 'a'), true},
        {std::string(255, 'a'), false},
        {"a,b\r\nc", true},
        {"say \"hi\"", false},
        {"a\0b"s, false},
        {"a\x1a"
         "b",
         false},
    };
    for (const auto& c : cases) EXPECT_EQ(dbfile::ImageCanBeLogged(c.image), c.loggable) << c.image;
}

TEST_F(OldRecordTest, ALoggableImageOf254BytesReadsBackWhole) {
    std::string image;
    // Every second byte is a comma, which would end the item at once if the quotes did not protect
    // it.
    for (int i = 0; i < 254; ++i) image += static_cast<char>(i % 2 ? ',' : 'a' + i % 26);
    // Replaces the last comma with a blank, to show that a blank just before the closing quote is
    // kept.
    image.back() = ' ';
    ASSERT_TRUE(dbfile::ImageCanBeLogged(image));
    dbfile::ItemFile file = dbfile::CreateOldRecordFile(path);
    dbfile::AppendOldRecord(file, 32767, image);
    // A short line after the longest one: its number reads correctly only if the closing quote and
    // line end of the first were consumed with it.
    dbfile::AppendOldRecord(file, 1, "x");
    dbfile::CloseItemFile(file);
    dbfile::ItemFile back = dbfile::OpenItemFileForReading(path);
    EXPECT_EQ(dbfile::ReadOldRecord(back).image, image);
    const dbfile::OldRecordLine second = dbfile::ReadOldRecord(back);
    EXPECT_EQ(second.recordNumber, 1);
    EXPECT_EQ(second.image, "x");
}

}  // namespace
