// DOS names on a case-sensitive file system.
#include "dbfile/dos_name.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "dbfile/file_error.h"
#include "dbfile/item_file.h"
#include "temp_dir.h"

namespace {

using dbfile::NameUse;
using dbfile::ResolveDosName;
using testsupport::ReadWholeFile;
using testsupport::WriteWholeFile;

class DosNameTest : public ::testing::Test {
  protected:
    DosNameTest() {
        ::mkdir((dir / "Data").c_str(), 0777);
        WriteWholeFile(dir / "Data/list.txt", "list");
        WriteWholeFile(dir / "phones.hdr", "lower");
        WriteWholeFile(dir / "Phones.HDR", "mixed");
        WriteWholeFile(dir / "exact.DTA", "one");
    }
    testsupport::TempDir dir;
    std::string dos = "C:" + dir.path() + "\\";  // the folder as a DOS name with a drive
};

TEST_F(DosNameTest, MapsEachPartToTheEntryThatMatchesWithoutCase) {
    const struct {
        std::string dosName;
        std::string path;
    } cases[] = {
        {dos + "PHONES.HDR", dir / "Phones.HDR"},  // first of two matches in byte order
        {dos + "phones.hdr", dir / "phones.hdr"},  // the exact spelling wins
        {dos + "EXACT.dta", dir / "exact.DTA"},
        {dos + "DATA\\LIST.TXT", dir / "Data/list.txt"},  // a folder part too
        {dos + "DATA\\NEW.TXT", dir / "Data/NEW.TXT"},    // a missing file keeps its spelling
        {dos + "NOFOLDER\\DATA",
         dir / "NOFOLDER/DATA"},  // below a missing folder nothing is looked up
        {"A:NOSUCH.HDR", "NOSUCH.HDR"},
        {"a:NOSUCH.HDR", "NOSUCH.HDR"},  // a drive letter in either case, up to z
        {"z:NOSUCH.HDR", "NOSUCH.HDR"},
        {"@:X", "@:X"},  // the bytes around A..Z and a..z are no drive letters
        {"[:X", "[:X"},
        {"`:X", "`:X"},
        {"{:X", "{:X"},
        {"NOSUCH\\X.Y", "NOSUCH/X.Y"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResolveDosName(c.dosName, NameUse::kExisting), c.path) << c.dosName;
}

TEST_F(DosNameTest, AFileCreatedUnderAnotherCaseReplacesTheOneThatMatches) {
    dbfile::ItemFile file = dbfile::OpenItemFileForWriting(dos + "EXACT.DTA");
    dbfile::CloseItemFile(file);
    EXPECT_EQ(ReadWholeFile(dir / "exact.DTA"), "\x1a");
    EXPECT_FALSE(std::filesystem::exists(dir / "EXACT.DTA"));

    dbfile::ItemFile read = dbfile::OpenItemFileForReading(dos + "DATA\\LIST.TXT");
    EXPECT_EQ(dbfile::ReadTextItem(read), "list");
}

TEST_F(DosNameTest, ANameWithNothingBeforeItsExtensionIsBadFileNumber) {
    for (const std::string name : {"", ".HDR", "A:", "A:.HDR", "C:\\DATA\\.DTA", "C:\\DATA\\"}) {
        for (const NameUse use : {NameUse::kExisting, NameUse::kCreate}) {
            try {
                ResolveDosName(name, use);
                ADD_FAILURE() << "accepted \"" << name << "\"";
            } catch (const dbfile::FileError& failure) {
                EXPECT_EQ(failure.code(), dbfile::error::kBadFileNumber) << name;
            }
        }
    }
    try {
        dbfile::OpenItemFileForWriting(".OLD");
        ADD_FAILURE() << "created .OLD";
    } catch (const dbfile::FileError& failure) {
        EXPECT_EQ(std::string(failure.what()), "Bad file number: creating .OLD");
    }
}

}  // namespace
