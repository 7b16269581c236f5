// Databases whose shape the undo could not take back: a pass with an old-record file either
// leaves such records alone or refuses to start, so that RESTORA always gives back the
// original byte for byte.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <vector>

#include "console/console.h"
#include "console/headless.h"
#include "dbfile/file_error.h"
#include "engine/record_pass.h"
#include "pass_files.h"
#include "pass_run.h"
#include "temp_dir.h"
#include "undo/restora.h"

namespace {

// Each test builds a database called DB in a temporary folder, runs one search-and-replace pass
// over it and compares the data file with bytes worked out beforehand. RunPass writes the header
// and data, runs the engine and turns a FileError into a code and place; Restore then applies
// DB.OLD to the same DB.DTA. The order matters, because Restore works on the files the last
// RunPass left in the folder. The tests cover records the log cannot hold, passes without a log,
// and files around the highest byte where a record may begin.
struct PassOutcome {
    int code = 0;  // of the report, or 0
    std::string place;
    int changed = 0;
    int notUndoable = 0;
};

// The search texts as patterns, and every occurrence replaced, as in batch mode.
struct Matching {
    // The large-record test expects OLDTOWN here to find "Oldtown", so the CITY entry matches
    // regardless of case.
    std::vector<engine::SearchEntry> entries = {{"NAME", "", "P", "Q", 0},
                                                {"CITY", "C", "OLDTOWN", "Newville", 0}};
    bool patterns = false;
    bool everyOccurrence = false;
};

class ExactUndo : public ::testing::Test {
  protected:
    ExactUndo() : session_(std::make_unique<console::HeadlessBackend>()) {}

    PassOutcome RunPass(const std::string& header, const std::string& data,
                        const std::string& oldRecordFileName, const Matching& matching = {}) {
        // Header and data are rewritten on each call, so every loop round starts from the
        // original. DB.OLD is not touched here, which lets a test plant an earlier log.
        testsupport::WriteWholeFile(dir_ / "DB.HDR", header);
        testsupport::WriteWholeFile(dir_ / "DB.DTA", data);
        PassOutcome outcome;
        try {
            // Reading the header is inside the try as well, so its failure also ends up in the
            // outcome. After any FileError both counts stay 0.
            const dbfile::FieldTable fields = dbfile::ReadHeader(dir_ / "DB");
            engine::SearchList list;
            list.entries = matching.entries;
            // Entries name their field; the number depends on this header and must be filled in
            // before the patterns are built from the list.
            for (engine::SearchEntry& entry : list.entries)
                entry.fieldNumber = engine::LookUpFieldNumber(entry.fieldName, fields);
            std::optional<engine::PatternList> patterns;
            if (matching.patterns) patterns.emplace(list);
            engine::PassSettings settings =
                testsupport::PassSettingsFor(dir_ / "DB", fields, list, oldRecordFileName);
            // The settings hold only a pointer, so the optional has to outlive RunPass. Null means
            // plain text search.
            settings.patterns = patterns ? &*patterns : nullptr;
            settings.everyOccurrence = matching.everyOccurrence;
            engine::PassEvents noEvents;
            const engine::PassTotals totals = engine::RunPass(settings, noEvents);
            outcome.changed = totals.recordsChanged;
            outcome.notUndoable = totals.recordsNotUndoable;
        } catch (const dbfile::FileError& failure) {
            outcome.code = failure.code();
            outcome.place = failure.place();
        }
        return outcome;
    }

    void Restore() {
        std::ostringstream out;
        std::ostringstream err;
        // A non-fatal check: the caller still compares the data after a failed restore, and the
        // message shows RESTORA's report.
        EXPECT_EQ(undo::RunRestora({dir_ / "DB", dir_ / "DB.OLD"}, out, err, false), 0)
            << err.str();
    }

    std::string Data() const { return testsupport::ReadWholeFile(dir_ / "DB.DTA"); }

    testsupport::TempDir dir_;
    console::Session session_;
};

// Every record of the people database matches (NAME "P1", "P2", ... becomes "Q1", ...).
struct ShortLastRecord {
    int records;
    int bytesMissing;  // from the last one, which still counts (at least half of it is there)
};

TEST_F(ExactUndo, AnIncompleteLastRecordIsLeftAloneWhenLoggingAndTheRestoreIsExact) {
    const ShortLastRecord cases[] = {{3, 1}, {3, 9}, {6, 5}};
    for (const ShortLastRecord& c : cases) {
        SCOPED_TRACE(std::to_string(c.records) + " records, " + std::to_string(c.bytesMissing) +
                     " bytes missing");
        std::string original = robustness::PeopleData(c.records);
        // Records are 19 bytes long. Three of them less 9 bytes leave 48, so the last has 10 of
        // its 19 bytes, just over half.
        original.resize(original.size() - static_cast<size_t>(c.bytesMissing));
        const PassOutcome pass = RunPass(robustness::kPeopleHeader, original, dir_ / "DB.OLD");
        ASSERT_EQ(pass.code, 0) << pass.place;
        EXPECT_EQ(pass.changed, c.records - 1);
        EXPECT_EQ(pass.notUndoable, 1);
        // Filling the short record up to full length would change the file's size, so the size is
        // checked before the restore too.
        EXPECT_EQ(Data().size(), original.size());
        Restore();
        EXPECT_EQ(Data(), original);
    }
}

// Records the log cannot carry (a quote, a NUL) and an incomplete last record stay as they
// are whatever matches them; the others change in several places and come back whole.
TEST_F(ExactUndo, PatternsAndEveryOccurrenceLeaveAnUndoThatGivesTheOriginalBack) {
    std::string original;
    using namespace std::string_literals;
    // The s suffix keeps the bytes after the NUL; a plain literal would end at "P5".
    for (std::string name : {"P1P2P3"s, "P\"4"s, "P5\0P5"s, "xP6"s, "P7P7"s}) {
        name.resize(8, ' ');
        original += name + (original.empty() ? "Oldtown   " : "OLDTOWN   ") + '\r';
    }
    // The fifth record keeps 16 of its 19 bytes. With the quote in the second and the NUL in the
    // third, three records cannot be logged, which leaves the first and fourth to change.
    original.resize(original.size() - 3);
    // The replacements change the text's length both ways. The first turns P1P2P3 into
    // <11><22><33>, 12 characters for a field of 8; the second case also deletes letters; the
    // third doubles a 7-letter city in a field of 10. The file size must stay the same each time.
    const Matching cases[] = {
        {{{"NAME", "", "P(\\d)", "<$1$1>", 0}, {"CITY", "C", "o", "0", 0}}, true, true},
        {{{"NAME", "", "P", "QQ", 0}, {"CITY", "C", "O", "", 0}}, false, true},
        {{{"CITY", "C", "^(\\w+)", "$1$1", 0}}, true, false},
    };
    for (const Matching& matching : cases) {
        SCOPED_TRACE(matching.entries[0].searchText);
        const PassOutcome pass =
            RunPass(robustness::kPeopleHeader, original, dir_ / "DB.OLD", matching);
        ASSERT_EQ(pass.code, 0) << pass.place;
        EXPECT_EQ(pass.changed, 2);
        EXPECT_EQ(pass.notUndoable, 3);
        // Without this check, a pass that wrote nothing would also satisfy the comparison after
        // the restore.
        EXPECT_NE(Data(), original);
        EXPECT_EQ(Data().size(), original.size());
        Restore();
        EXPECT_EQ(Data(), original);
    }
}

TEST_F(ExactUndo, WithoutAnOldRecordFileTheIncompleteLastRecordIsChangedAndWrittenWhole) {
    std::string original = robustness::PeopleData(3);
    original.resize(original.size() - 4);
    const PassOutcome pass = RunPass(robustness::kPeopleHeader, original, "");
    ASSERT_EQ(pass.code, 0) << pass.place;
    EXPECT_EQ(pass.changed, 3);
    EXPECT_EQ(pass.notUndoable, 0);
    std::string expected = robustness::PeopleData(3);
    // Only the P that starts each NAME becomes Q, at offsets 0, 19 and 38; CITY is expected to
    // stay as it was.
    for (int record = 0; record < 3; ++record)
        expected[static_cast<size_t>(record * robustness::kPeopleRecordLength)] = 'Q';
    // The 53 bytes grow back to 57. The four missing ones, three of CITY and the closing carriage
    // return, come back as NULs, not as their former values.
    expected.replace(expected.size() - 4, 4, std::string(4, '\0'));
    EXPECT_EQ(Data(), expected);
}

// Records of 32,768 bytes, too long for the old-record file: record 256 begins at byte
// 8,355,840, record 257 at 8,388,608.
std::string LargeRecords(int records) {
    std::string data;
    for (int n = 1; n <= records; ++n) {
        data += n % 3 == 0 ? "Oldtown   " : "Elsewhere ";
        data += std::string(32757, '.') + '\r';
    }
    return data;
}
// The widths add up to 32767; the carriage return that ends each record is not listed as a field.
const std::string kLargeHeader = "CITY,10\r\nPAD,32757\r\n";

TEST_F(ExactUndo, ALastRecordAtOrPastTheStartLimitRefusesTheWholePassBeforeAnyWrite) {
    const std::string original = LargeRecords(257);
    const std::string earlierLog = "1,\"an earlier run\"\r\n\x1a";
    for (const bool logging : {false, true}) {
        SCOPED_TRACE(logging ? "with an old-record file" : "without an old-record file");
        // The planted log shows that the refusal comes before the old-record file is replaced: a
        // pass that fails later would already have destroyed the earlier run's undo.
        testsupport::WriteWholeFile(dir_ / "DB.OLD", earlierLog);
        const PassOutcome pass = RunPass(kLargeHeader, original, logging ? dir_ / "DB.OLD" : "");
        EXPECT_EQ(pass.code, dbfile::error::kIllegalFunctionCall);
        // The / binds tighter than +, so the path is joined first and then added to the message.
        EXPECT_EQ(pass.place, "opening " + dir_ / "DB.DTA" +
                                  ": its last record, 257, begins at byte 8388608, not before "
                                  "byte 8388608");
        EXPECT_EQ(Data(), original);
        EXPECT_EQ(testsupport::ReadWholeFile(dir_ / "DB.OLD"), earlierLog);
    }
}

TEST_F(ExactUndo, ALastRecordJustBelowTheStartLimitIsChanged) {
    const std::string original = LargeRecords(256);
    const PassOutcome pass = RunPass(kLargeHeader, original, "");
    ASSERT_EQ(pass.code, 0) << pass.place;
    // Of 256 records, those divisible by 3 match: 256 / 3 gives 85.
    EXPECT_EQ(pass.changed, 85);
    const std::string after = Data();
    ASSERT_EQ(after.size(), original.size());
    // Record 255 is the last match and begins at 254 * 32768 = 8,323,072. The 8 letters of
    // Newville are padded with spaces to the field's 10.
    EXPECT_EQ(after.substr(254u * 32768u, 10), "Newville  ");
}

}  // namespace
