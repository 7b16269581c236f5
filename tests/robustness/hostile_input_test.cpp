// Files that no user should have, and that the programs meet anyway: each ends with a clear
// report, and what was changed can be restored from the old-record file.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>
#include <sstream>

#include "console/console.h"
#include "console/headless.h"
#include "dbfile/file_error.h"
#include "engine/record_pass.h"
#include "pass_files.h"
#include "pass_run.h"
#include "temp_dir.h"
#include "undo/restora.h"

namespace {

// The generator is seeded explicitly and mt19937's sequence is fixed by the standard, so a seed
// gives the same bytes on each run and a failing case can be repeated from its seed.
std::string Garbage(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random() & 0xff);
    return bytes;
}

// times must not be negative: the cast would turn it into a huge size for reserve.
std::string Repeat(const std::string& text, int times) {
    std::string out;
    out.reserve(text.size() * static_cast<size_t>(times));
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

// Records of one CITY field of 10 bytes (plus padding fields), every third one "Oldtown".
std::string CityRecords(int records, int padding) {
    // A record takes 10 + padding + 1 bytes, the last being the CR. With no padding that is 11, so
    // record n begins at offset (n - 1) * 11. The header a test pairs with this data should
    // describe the same length.
    std::string data;
    const std::string pad(static_cast<size_t>(padding), '.');
    for (int n = 1; n <= records; ++n)
        data += (n % 3 == 0 ? "Oldtown   " : "Elsewhere ") + pad + "\r";
    return data;
}

// Each test gets its own fixture and so its own directory and session, but cases looped over
// inside one test share them and must write their files anew.
class HostileInput : public ::testing::Test {
  protected:
    HostileInput() : session_(std::make_unique<console::HeadlessBackend>()) {}

    // The header read and the pass as the program runs them; the code of the report, or 0.
    int RunPass(const std::string& header, const std::string& data) {
        testsupport::WriteWholeFile(dir_ / "DB.HDR", header);
        testsupport::WriteWholeFile(dir_ / "DB.DTA", data);
        // A log left by the previous case would make RestoreIfLogged write that case's records
        // into this one's data.
        std::filesystem::remove(dir_ / "DB.OLD");
        // Reading the header is inside the try too, so a header refused before the pass starts
        // yields its code in the same way. An exception of another type is not caught and fails
        // the test.
        try {
            const dbfile::FieldTable fields = dbfile::ReadHeader(dir_ / "DB");
            engine::SearchList list;
            list.entries = {{"CITY", "C", "OLDTOWN", "Newville", 0}};
            // The 0 in the entry above is only a placeholder; the number depends on the header
            // just read.
            list.entries[0].fieldNumber = engine::LookUpFieldNumber("CITY", fields);
            engine::PassEvents noEvents;
            engine::RunPass(
                testsupport::PassSettingsFor(dir_ / "DB", fields, list, dir_ / "DB.OLD"), noEvents);
        } catch (const dbfile::FileError& failure) {
            EXPECT_FALSE(failure.place().empty()) << failure.what();
            return failure.code();
        }
        return 0;
    }

    // RESTORA's run with the old-record file the pass left, when it left one.
    void RestoreIfLogged() {
        // Without a log there is nothing to put back, and the caller's comparison of the data then
        // shows that the pass changed nothing.
        if (!std::filesystem::exists(dir_ / "DB.OLD")) return;
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(undo::RunRestora({dir_ / "DB", dir_ / "DB.OLD"}, out, err, false), 0)
            << err.str();
    }

    testsupport::TempDir dir_;
    console::Session session_;
};

struct BadDatabase {
    const char* what;
    std::string header;
    std::string data;
    int code;  // -1: any report, or none
};

TEST_F(HostileInput, BadDatabasesAreReportedAndWhatChangedIsRestorable) {
    // The sizes sit just past their limits. Lengths 10 + 30000 + 3000 make 33,010, though each
    // fits alone. With 4090 bytes of padding a record is 4101 bytes, so record 2047 is the first
    // to begin past 8,388,608, at 2046 * 4101 = 8,390,646. In the first negative case -5 + 20
    // gives 15, which agrees with the 15 bytes before each CR; in the second the sum is 5, but
    // CITY alone needs 10.
    const BadDatabase cases[] = {
        {"a header of 100,000 fields", Repeat("F,1\r\n", 100000), "x\r", dbfile::error::kOverflow},
        {"a negative field length", "A,-5\r\nCITY,20\r\n", CityRecords(4, 5),
         dbfile::error::kIllegalFunctionCall},
        {"a negative length putting a field past the record's end", "CITY,10\r\nA,-5\r\n",
         CityRecords(4, 0), dbfile::error::kFieldOverflow},
        {"field lengths summing past 32,767", "CITY,10\r\nA,30000\r\nB,3000\r\n", CityRecords(2, 0),
         dbfile::error::kOverflow},
        {"a length past the integer range", "CITY,10\r\nA,40000\r\n", CityRecords(2, 0),
         dbfile::error::kOverflow},
        {"records beginning past byte 8,388,608", "CITY,10\r\nPAD,4090\r\n",
         CityRecords(2100, 4090), dbfile::error::kIllegalFunctionCall},
        {"more than 32,767 records", "CITY,10\r\n", CityRecords(32768, 0),
         dbfile::error::kOverflow},
        {"binary garbage as header", Garbage(4096, 1), CityRecords(30, 0), -1},
        {"binary garbage as header, ending in its end marker", Garbage(300, 2) + "\x1a",
         CityRecords(30, 0), -1},
    };
    for (const BadDatabase& bad : cases) {
        SCOPED_TRACE(bad.what);
        const int code = RunPass(bad.header, bad.data);
        // Garbage may happen to parse as a header, so for -1 the outcome is left open and only the
        // state of the data is checked.
        if (bad.code >= 0) {
            EXPECT_EQ(code, bad.code);
        }
        // The restore must come before the comparison: a pass that fails midway, or succeeds on a
        // garbage header, may already have changed records.
        RestoreIfLogged();
        EXPECT_EQ(testsupport::ReadWholeFile(dir_ / "DB.DTA"), bad.data);
    }
}

TEST_F(HostileInput, AZeroLengthFieldIsAllowedAndNeverMatches) {
    const std::string data = CityRecords(6, 0);
    EXPECT_EQ(RunPass("EMPTY,0\r\nCITY,10\r\n", data), 0);
    std::string expected = data;
    // Records 3 and 6 hold Oldtown and begin at 2 * 11 = 22 and 5 * 11 = 55, since the empty field
    // takes no bytes. The new name is padded to 10 so that the record length stays the same.
    for (size_t at : {22u, 55u}) expected.replace(at, 10, "Newville  ");
    EXPECT_EQ(testsupport::ReadWholeFile(dir_ / "DB.DTA"), expected);
}

struct BadSearchFile {
    const char* what;
    std::string bytes;
};

TEST_F(HostileInput, SearchTextFilesOfGarbageOrOneHugeLineGiveABoundedList) {
    // The table is built by hand instead of read from a header, so the count and total length must
    // be kept in step with the list of fields.
    dbfile::FieldTable fields;
    fields.fields = {{"CITY", 10}};
    fields.fieldCount = 1;
    fields.totalLength = 10;
    const BadSearchFile cases[] = {
        {"10 MB on one line", std::string(10 * 1024 * 1024, 'A')},
        {"10 MB of commas", std::string(10 * 1024 * 1024, ',')},
        {"binary garbage", Garbage(64 * 1024, 3)},
    };
    for (const BadSearchFile& bad : cases) {
        SCOPED_TRACE(bad.what);
        testsupport::WriteWholeFile(dir_ / "S.TXT", bad.bytes);
        // Two outcomes pass: a list within the bounds, or a report that input ended too early. A
        // report with another code fails.
        try {
            const engine::SearchList list = engine::ReadSearchTextFile(dir_ / "S.TXT", fields);
            EXPECT_LE(list.entries.size(), static_cast<size_t>(engine::kMaxEntries));
            for (const engine::SearchEntry& entry : list.entries) {
                EXPECT_LE(entry.searchText.size(), 255u);
                EXPECT_LE(entry.replaceText.size(), 255u);
            }
        } catch (const dbfile::FileError& failure) {
            EXPECT_EQ(failure.code(), dbfile::error::kInputPastEnd) << failure.what();
        }
    }
}

TEST_F(HostileInput, AnOldRecordFileOfGarbageIsReportedOrWritesOnlyWithinTheRecordRange) {
    const std::string data = CityRecords(30, 0);
    testsupport::WriteWholeFile(dir_ / "DB.HDR", "CITY,10\r\n");
    for (unsigned seed = 10; seed < 30; ++seed) {
        SCOPED_TRACE("garbage seed " + std::to_string(seed));
        // The data is written again for each seed because the garbage before it may have changed
        // or lengthened the file.
        testsupport::WriteWholeFile(dir_ / "DB.DTA", data);
        testsupport::WriteWholeFile(dir_ / "DB.OLD", Garbage(2048, seed));
        std::ostringstream out;
        std::ostringstream err;
        const int status = undo::RunRestora({dir_ / "DB", dir_ / "DB.OLD"}, out, err, false);
        if (status != 0) {
            EXPECT_FALSE(err.str().empty());
        }
        // Status 0 is accepted as well, so the size is what bounds the damage: 32,767 records of
        // 11 bytes are 360,437 bytes, and a write to a higher record number would make the file
        // longer.
        EXPECT_LE(std::filesystem::file_size(dir_ / "DB.DTA"), 32767u * 11u);
    }
}

TEST_F(HostileInput, AnOldRecordLineForRecord32767GrowsASmallDatabaseToIt) {
    const std::string data = CityRecords(3, 0);
    testsupport::WriteWholeFile(dir_ / "DB.HDR", "CITY,10\r\n");
    testsupport::WriteWholeFile(dir_ / "DB.DTA", data);
    // The text is padded to the full 10 bytes of CITY, and the line names the highest record
    // number although the database has only three records.
    testsupport::WriteWholeFile(dir_ / "DB.OLD", "32767,\"Far away  \"\r\n\x1a");
    std::ostringstream out;
    std::ostringstream err;
    ASSERT_EQ(undo::RunRestora({dir_ / "DB", dir_ / "DB.OLD"}, out, err, false), 0) << err.str();
    const std::string after = testsupport::ReadWholeFile(dir_ / "DB.DTA");
    ASSERT_EQ(after.size(), 32767u * 11u);
    EXPECT_EQ(after.substr(0, data.size()), data);
    // Record 32767 begins at 32766 * 11 = 360,426. The bytes between the third record and this one
    // are not checked.
    EXPECT_EQ(after.substr(32766u * 11u, 10), "Far away  ");
}

}  // namespace
