/*
 * Runs whole search-and-replace passes over a small database in a temporary folder and compares
 * the files left there with the expected bytes. For ordinary cases the fixture's Pass writes the
 * data file, resolves the entries' field names, calls RunPass and gathers both files and the
 * totals in an Outcome. Tests that need a dry run, every occurrence or a save file fill list_ and
 * the data file themselves and start from Settings(). What happens during a run is checked from
 * inside it, by handing RunPass file operations or events that take notes as it works.
 */
#include "engine/record_pass.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <memory>
#include <optional>

#include "console/console.h"
#include "console/headless.h"
#include "dbfile/file_error.h"
#include "engine/progress.h"
#include "pass_run.h"
#include "record_files.h"
#include "sync_noting_ops.h"

namespace {

using testfiles::OldRecordFile;

const std::vector<int> kLengths = {10, 12};  // NAME, CITY: TL = 22

// A record takes 23 bytes in the data file: the 22 of the two fields and one more. Expected
// records are built with the same 'Z' as the originals, so a pass that disturbed anything beyond
// the field it changes would fail the comparison.
std::string Rec(const std::string& name, const std::string& city) {
    return testfiles::Record(kLengths, {name, city}, 'Z');
}
// The old-record file holds a record without its last byte, so a 23-byte record gives a 22-byte
// image.
std::string Image(const std::string& record) {
    return record.substr(0, record.size() - 1);
}

// An entry as a test writes it, with the field by name only; Pass adds the field number, which
// depends on the header in force.
struct Entry {
    std::string field, caseFlag, search, replace;
};

// What one pass left behind. The log's existence is kept apart from its content, so that a log
// never created can be told from one with nothing in it.
struct Outcome {
    std::string data;
    std::string oldRecords;
    bool oldRecordFileExists = false;
    int changed = 0;
    int notUndoable = 0;
};

// Each test gets a fresh folder, but the cases of a table inside one test share it: files left by
// one case are still there when the next begins.
class RecordPassTest : public ::testing::Test {
  protected:
    RecordPassTest() : session_(std::make_unique<console::HeadlessBackend>()) {
        testfiles::WriteFile(dir_ / "DB.HDR", "NAME,10\r\nCITY,12\r\n");
        fields_ = dbfile::ReadHeader(dir_ / "DB");
    }

    // The data file is written anew on each call, but a header given here stays in force for later
    // calls in the same test. DB.OLD is not removed between calls either, so the table tests,
    // which expect only their own case's records in it, also show that a pass starts the log
    // afresh instead of adding to it.
    Outcome Pass(const std::vector<Entry>& entries, const std::vector<std::string>& records,
                 bool withOldRecordFile = true, const std::string& header = "") {
        if (!header.empty()) {
            testfiles::WriteFile(dir_ / "DB.HDR", header);
            fields_ = dbfile::ReadHeader(dir_ / "DB");
        }
        list_.entries.clear();
        for (const Entry& e : entries) {
            // The lookup uses fields_, so it has to come after a new header has been read. A name
            // the header lacks still goes into the list, which is how the test with ZIP gets its
            // entry.
            list_.entries.push_back({e.field, e.caseFlag, e.search, e.replace,
                                     engine::LookUpFieldNumber(e.field, fields_)});
        }
        std::string data;
        for (const std::string& r : records) data += r;
        testfiles::WriteFile(dir_ / "DB.DTA", data);
        // An empty name is how a pass is told to keep no log.
        const std::string oldName = withOldRecordFile ? dir_ / "DB.OLD" : "";
        engine::ScreenProgress progress;
        const engine::PassTotals totals = engine::RunPass(Settings(oldName), progress);
        outcome_.changed = totals.recordsChanged;
        outcome_.notUndoable = totals.recordsNotUndoable;
        outcome_.data = testfiles::ReadFile(dir_ / "DB.DTA");
        outcome_.oldRecordFileExists = std::filesystem::exists(dir_ / "DB.OLD");
        outcome_.oldRecords = testfiles::ReadFile(dir_ / "DB.OLD");
        return outcome_;
    }

    // Built from fields_ and list_ as they stand, so a test sets both before calling this. Without
    // an argument the pass keeps no log.
    engine::PassSettings Settings(const std::string& oldRecordFileName = "") const {
        return testsupport::PassSettingsFor(dir_ / "DB", fields_, list_, oldRecordFileName);
    }

    // Declared first and so destroyed last: the folder outlives the other members.
    testfiles::TempDir dir_;
    console::Session session_;
    dbfile::FieldTable fields_;
    engine::SearchList list_;
    Outcome outcome_;
};

std::string Join(const std::vector<std::string>& records) {
    std::string all;
    for (const auto& r : records) all += r;
    return all;
}

// One record per case. The entries are tried in list order and the first that matches is the only
// one applied, at its first occurrence only.
TEST_F(RecordPassTest, ReplacesTheFirstOccurrenceOfTheFirstMatchingEntry) {
    struct Case {
        const char* what;
        std::vector<Entry> entries;
        std::string before, after;
    };
    // The result is cut or padded to the field's length. "ABCDEFGHIJ" with C replaced by xyz would
    // be the 12 bytes "ABxyzDEFGHIJ", and the field of 10 keeps "ABxyzDEFGH". An empty search text
    // matches at the very start, so "Dr. " pushes "Annabelle" along and "Dr. Annabe" is what fits.
    // Padding counts as text to search: "Ann  " is found in "Ann" and its seven blanks.
    const Case cases[] = {
        {"only the first of two occurrences",
         {{"CITY", "", "Oak", "Elm"}},
         Rec("Ann", "Oak Oak"),
         Rec("Ann", "Elm Oak")},
        {"the first entry in list order, even for another field",
         {{"CITY", "", "Oak", "Elm"}, {"NAME", "", "Ann", "Bea"}},
         Rec("Ann", "Oak"),
         Rec("Ann", "Elm")},
        {"a later entry when the first does not match",
         {{"CITY", "", "Pine", "Elm"}, {"NAME", "", "Ann", "Bea"}},
         Rec("Ann", "Oak"),
         Rec("Bea", "Oak")},
        {"a longer replace text in a full field loses the field's last bytes",
         {{"NAME", "", "C", "xyz"}},
         Rec("ABCDEFGHIJ", "Oak"),
         Rec("ABxyzDEFGH", "Oak")},
        {"a shorter replace text pads the field with blanks",
         {{"CITY", "", "Elmcrest", "Elm"}},
         Rec("Ann", "Elmcrest Rd"),
         Rec("Ann", "Elm Rd")},
        {"an empty search text puts the replace text in front",
         {{"NAME", "", "", "Dr. "}},
         Rec("Annabelle", "Oak"),
         Rec("Dr. Annabe", "Oak")},
        {"trailing blanks in the search text match the padding",
         {{"NAME", "", "Ann  ", "Anne "}},
         Rec("Ann", "Oak"),
         Rec("Anne", "Oak")},
        {"case-free: upper-case search text, replace text as written, rest keeps its case",
         {{"CITY", "C", "ELMCREST", "Ashdown"}},
         Rec("Ann", "elmCrest Rd"),
         Rec("Ann", "Ashdown Rd")},
        {"a replace text holding the search text is applied once",
         {{"CITY", "", "Oak", "Oak Oak"}},
         Rec("Ann", "Oak"),
         Rec("Ann", "Oak Oak")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome out = Pass(c.entries, {c.before});
        EXPECT_EQ(out.data, c.after);
        // The log carries the record's number, counted from 1, and its image from before the
        // change.
        EXPECT_EQ(out.oldRecords, OldRecordFile({{1, Image(c.before)}}));
        EXPECT_EQ(out.changed, 1);
    }
}

// A log is asked for in each case, and it must still come out as the file for no records at all.
TEST_F(RecordPassTest, RecordsThatDoNotMatchAreNeitherWrittenNorLogged) {
    struct Case {
        const char* what;
        std::vector<Entry> entries;
        std::string record;
    };
    // Each record fails to match for one reason only. ZIP has an empty search text, which would
    // match any field the database did have. The deleted record, marked by a backslash as its
    // first byte, does contain "Ann". "Elmcrest Road" is 13 bytes against a CITY of 12, so it is
    // not found although the field holds its first 12 bytes.
    const Case cases[] = {
        {"exact matching differs in case", {{"CITY", "", "elm", "x"}}, Rec("Ann", "Elm")},
        {"a lower-case c flag is exact matching", {{"CITY", "c", "ELM", "x"}}, Rec("Ann", "Elm")},
        {"a field the database does not have", {{"ZIP", "C", "", "x"}}, Rec("Ann", "Elm")},
        {"a deleted record, even when it matches", {{"NAME", "", "Ann", "x"}}, Rec("\\Ann", "")},
        {"trailing blanks that the field has no room for",
         {{"CITY", "", "Elmcrest Road", "x"}},
         Rec("Ann", "Elmcrest Roa")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome out = Pass(c.entries, {c.record});
        EXPECT_EQ(out.data, c.record);
        EXPECT_EQ(out.oldRecords, OldRecordFile({}));
        EXPECT_EQ(out.changed, 0);
    }
}

// Record numbers in the log are positions in the data file: deleted and unchanged records count
// too, which makes the changed ones 1, 4 and 5. Record 3 would match but is deleted, and the comma
// in record 6 breaks the match. Only the finished files are compared here; that lines precede
// changes during the run is checked by the test with WriteWatchingOps.
TEST_F(RecordPassTest, LogsEachChangedRecordBeforeItsChangeInRecordOrder) {
    const std::vector<std::string> before = {
        Rec("Ann", "Elmcrest"), Rec("Bob", "Oak"),  Rec("\\Cy", "elmcrest"),
        Rec("Dee", "ELMCREST"), Rec("Eve", "Pine"), Rec("Fay", "Elm, crest"),
    };
    const std::vector<std::string> after = {
        Rec("Ann", "Ashdown"), Rec("Bob", "Oak"),   Rec("\\Cy", "elmcrest"),
        Rec("Dee", "Ashdown"), Rec("Eve", "Cedar"), Rec("Fay", "Elm, crest"),
    };
    const Outcome out =
        Pass({{"CITY", "C", "ELMCREST", "Ashdown"}, {"CITY", "", "Pine", "Cedar"}}, before);
    EXPECT_EQ(out.data, Join(after));
    EXPECT_EQ(out.oldRecords,
              OldRecordFile({{1, Image(before[0])}, {4, Image(before[3])}, {5, Image(before[4])}}));
    EXPECT_EQ(out.changed, 3);
}

// The quote in the first record would keep it from being changed if a log were kept. With no log
// there is nothing it could spoil, so it is changed and not counted as impossible to undo.
TEST_F(RecordPassTest, WithoutAnOldRecordFileNothingIsLogged) {
    const Outcome out = Pass({{"NAME", "", "A", "B"}}, {Rec("Ann", "x\"y"), Rec("Al", "")}, false);
    EXPECT_EQ(out.data, Rec("Bnn", "x\"y") + Rec("Bl", ""));
    EXPECT_FALSE(out.oldRecordFileExists);
    EXPECT_EQ(out.notUndoable, 0);
}

// The entry's empty search text would match any record, so only the lack of records keeps the
// count at 0.
TEST_F(RecordPassTest, ZeroRecordsChangeNothingAndLeaveAnEmptyLog) {
    const Outcome out = Pass({{"NAME", "", "", "x"}}, {});
    EXPECT_EQ(out.data, "");
    EXPECT_EQ(out.oldRecords, OldRecordFile({}));
    EXPECT_EQ(out.changed, 0);
}

// The byte the log cannot carry is in NAME while the change would be in CITY: the whole image is
// logged, so one such byte anywhere rules the record out. The others are still handled, and the
// plain one keeps its number 3.
TEST_F(RecordPassTest, RecordsTheLogCannotCarryAreLeftUnchangedAndCounted) {
    const std::string quote = Rec("Ann \"A\"", "Elm");
    // The length is given because a string built from the literal alone would end before the zero
    // byte.
    const std::string nul = Rec(std::string("Ann\0", 4), "Elm");
    const std::string marker = Rec("Ann\x1a", "Elm");
    const std::string plain = Rec("Ann", "Elm");
    const Outcome out = Pass({{"CITY", "", "Elm", "Oak"}}, {quote, nul, plain, marker});
    EXPECT_EQ(out.data, quote + nul + Rec("Ann", "Oak") + marker);
    EXPECT_EQ(out.oldRecords, OldRecordFile({{3, Image(plain)}}));
    EXPECT_EQ(out.changed, 1);
    EXPECT_EQ(out.notUndoable, 3);
}

// 10 + 245 is 255, one byte over the limit. The limit belongs to the log, not to the replacing:
// the same change goes through once no log is kept.
TEST_F(RecordPassTest, ADatabaseAbove254BytesIsNotChangedWhenLogging) {
    const std::string header = "NAME,10\r\nCITY,245\r\n";  // TL = 255
    const std::string record = testfiles::Record({10, 245}, {"Ann", "Elm"}, 'Z');
    const Outcome logged = Pass({{"CITY", "", "Elm", "Oak"}}, {record, record}, true, header);
    EXPECT_EQ(logged.data, record + record);
    EXPECT_EQ(logged.notUndoable, 2);
    const Outcome unlogged = Pass({{"CITY", "", "Elm", "Oak"}}, {record}, false, header);
    EXPECT_EQ(unlogged.data, testfiles::Record({10, 245}, {"Ann", "Oak"}, 'Z'));
}

// Every occurrence replaced in a long field makes only the field's length of the result, and
// the work buffers stay a few times the field however long the whole result would be: here
// every byte begins an empty match whose replacement holds the rest of the field.
TEST_F(RecordPassTest, EveryOccurrenceInALongFieldMakesNoMoreThanTheField) {
    constexpr size_t kLength = 4000;
    testfiles::WriteFile(dir_ / "DB.HDR", "LONG,4000\r\n");
    fields_ = dbfile::ReadHeader(dir_ / "DB");
    std::string value;
    while (value.size() < kLength) value += "ab";
    // An empty plain text is found before every byte, the padding's too.
    const auto beforeEveryByte = [](const std::string& field, const std::string& text = "xyz") {
        // Built in full and cut to the field by the caller. With "xyz" each byte of the field
        // becomes four, so 4,000 bytes give 16,000 before the cut.
        std::string result;
        for (const char c : field) result += text + std::string(1, c);
        return result;
    };
    const std::string shortValue = "ab";
    struct Case {
        const char* what;
        bool pattern;
        std::string search, replace, longResult, shortResult;
    };
    // The pattern sees the value without its padding: "ab" gives "<ab>a<b>b<>", whose last match
    // is right after the b. The plain text is also found before the padding blanks, so its short
    // result is built from the padded field. Uncut, the pattern's long result would be about 8
    // million bytes, since the group holds 4,000 bytes, then 3,999, and so on. With "xy", 1,333
    // steps fill 3,999 bytes and the last byte is the x of the next replacement.
    const Case cases[] = {
        {"a pattern's empty matches", true, "(?=(.*))", "<$1>", "<" + value, "<ab>a<b>b<>"},
        {"an empty plain text", false, "", "xyz", beforeEveryByte(value),
         beforeEveryByte(shortValue + std::string(kLength - shortValue.size(), ' '))},
        // Steps of three bytes: the field's end falls inside a replacement.
        {"an empty plain text whose step does not divide the field", false, "", "xy",
         beforeEveryByte(value, "xy"),
         beforeEveryByte(shortValue + std::string(kLength - shortValue.size(), ' '), "xy")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        list_.entries = {{"LONG", "", c.search, c.replace, 1}};
        testfiles::WriteFile(dir_ / "DB.DTA", testfiles::Record({kLength}, {value}, 'Z') +
                                                  testfiles::Record({kLength}, {shortValue}, 'Z'));
        // The settings hold only a pointer to the pattern list, so it is declared outside them and
        // lives until the checks after the pass. It is left empty for the plain-text cases.
        std::optional<engine::PatternList> patterns;
        engine::PassSettings settings = Settings();
        settings.everyOccurrence = true;
        if (c.pattern) settings.patterns = &patterns.emplace(list_);
        engine::PassEvents noEvents;
        const engine::PassTotals totals = engine::RunPass(settings, noEvents);
        EXPECT_EQ(testfiles::ReadFile(dir_ / "DB.DTA"),
                  testfiles::Record({kLength}, {c.longResult.substr(0, kLength)}, 'Z') +
                      testfiles::Record({kLength}, {c.shortResult.substr(0, kLength)}, 'Z'));
        // Twice the field's length is 8,000 bytes, far below any of the uncut long results, so a
        // pass that built the whole result and then cut it would fail here.
        EXPECT_LE(totals.resultBufferBytes, 2 * kLength);
        if (patterns) {
            EXPECT_LE(patterns->WorkBufferCapacity(), 2 * kLength);
        }
    }
}

// The system's operations, noting for every write to the data file how many old-record
// lines stood on the disk at that moment.
struct WriteWatchingOps : dbfile::FileOps {
    // Both paths have to be set before the pass opens its files, because the data file is
    // recognised by its path at Open.
    std::string dataPath, logPath;
    // No open file has the number -1, so nothing is noted until the data file has been opened.
    int dataFd = -1;
    std::vector<std::pair<off_t, size_t>> dataWrites;  // offset, size
    std::vector<size_t> linesOnDiskAtDataWrite;
    dbfile::FileOps& real = dbfile::SystemFileOps();
    int Open(const char* path, int flags, mode_t mode) override {
        const int fd = real.Open(path, flags, mode);
        // One side is a std::string, so this compares the text of the paths and not their
        // addresses.
        if (path == dataPath) dataFd = fd;
        return fd;
    }
    ssize_t Pread(int fd, void* b, size_t s, off_t o) override { return real.Pread(fd, b, s, o); }
    ssize_t Pwrite(int fd, const void* bytes, size_t size, off_t offset) override {
        if (fd == dataFd) {
            dataWrites.emplace_back(offset, size);
            // Read before the write is passed on, and through the file system: lines the pass
            // still holds in its own buffers are not counted.
            const std::string log = testfiles::ReadFile(logPath);
            // The fields in this test contain no line ends, so each CR LF closes one record's
            // line.
            size_t lines = 0;
            for (size_t at = log.find("\r\n"); at != std::string::npos;
                 at = log.find("\r\n", at + 2))
                ++lines;
            linesOnDiskAtDataWrite.push_back(lines);
        }
        return real.Pwrite(fd, bytes, size, offset);
    }
    int Fsync(int fd) override { return real.Fsync(fd); }
    off_t FileSize(int fd) override { return real.FileSize(fd); }
    int Close(int fd) override { return real.Close(fd); }
    int Unlink(const char* path) override { return real.Unlink(path); }
};

// Every other record changes: each block read ahead goes out in one write that carries the
// unchanged records between, after the lines of all the records it changes.
TEST_F(RecordPassTest, ABlockOfScatteredChangesGoesOutInOneWriteAfterItsLines) {
    constexpr int kRecords = 12000;  // 276,000 bytes: a block of 256 KB and the rest
    std::vector<std::string> before, after;
    std::vector<std::pair<int, std::string>> lines;
    for (int n = 1; n <= kRecords; ++n) {
        const std::string name = "N" + std::to_string(n);
        before.push_back(Rec(name, n % 2 == 1 ? "Elm" : "Oak"));
        after.push_back(Rec(name, n % 2 == 1 ? "Ash" : "Oak"));
        // The odd records are the ones that change, 6,000 in all, and their images are taken from
        // before the change.
        if (n % 2 == 1) lines.push_back({n, Image(before.back())});
    }
    list_.entries = {{"CITY", "", "Elm", "Ash", 2}};
    testfiles::WriteFile(dir_ / "DB.DTA", Join(before));
    WriteWatchingOps ops;
    ops.dataPath = dir_ / "DB.DTA";
    ops.logPath = dir_ / "DB.OLD";
    engine::ScreenProgress progress;
    engine::RunPass(Settings(dir_ / "DB.OLD"), progress, ops);
    EXPECT_EQ(testfiles::ReadFile(dir_ / "DB.DTA"), Join(after));
    EXPECT_EQ(testfiles::ReadFile(dir_ / "DB.OLD"), OldRecordFile(lines));
    // The first block holds records 1 to 11,397 (262,144 / 23), the second the rest; the
    // changed ones run from 1 to 11,397 and from 11,399 to 11,999.
    const std::vector<std::pair<off_t, size_t>> writes = {{0, 11397 * 23},
                                                          {11398 * 23, (11999 - 11398) * 23}};
    // A write is trimmed to run from the block's first changed record to its last. Record 11,398
    // opens the second block unchanged, so that write starts one record later, at 11398 * 23, and
    // record 12,000 is left off its end.
    EXPECT_EQ(ops.dataWrites, writes);
    ASSERT_EQ(ops.linesOnDiskAtDataWrite.size(), 2u);
    // The first block changes the odd records up to 11,397, which is 5,699 of them. More lines
    // than that would do no harm, since a line may come early but not late; by the last write the
    // number is exact.
    EXPECT_GE(ops.linesOnDiskAtDataWrite[0], (11397 + 1) / 2u);
    EXPECT_EQ(ops.linesOnDiskAtDataWrite[1], lines.size());
}

// Turns the events into values a test can compare. The change's texts are copied at once, so
// nothing here relies on the views after the call.
struct Recorder : engine::PassEvents {
    std::vector<int> read;
    std::vector<std::string> changes;
    void RecordRead(const engine::PassTotals& totals) override {
        read.push_back(totals.recordsRead);
    }
    void RecordChanged(const engine::PassTotals& totals, const engine::SearchEntry& entry,
                       std::string_view before, std::string_view after) override {
        // The running count serves as the record's number, which works because the current record
        // is already counted when its change is reported.
        changes.push_back(std::to_string(totals.recordsRead) + " " + entry.fieldName + " [" +
                          std::string(before) + "] [" + std::string(after) + "]");
    }
};

// The deleted second record is reported as read but not as changed. The texts reported are the
// whole field with its padding, 12 bytes each, and the change is counted although it is not
// written.
TEST_F(RecordPassTest, DryRunReportsTheChangesAndWritesNothing) {
    list_.entries = {{"CITY", "C", "OAK", "Elm", 2}};
    const std::string data = Rec("Ann", "oak") + Rec("\\Bo", "Oak") + Rec("Cy", "Pine");
    testfiles::WriteFile(dir_ / "DB.DTA", data);
    Recorder recorder;
    engine::PassSettings settings = Settings();
    settings.dryRun = true;
    const engine::PassTotals totals = engine::RunPass(settings, recorder);
    EXPECT_EQ(testfiles::ReadFile(dir_ / "DB.DTA"), data);
    EXPECT_EQ(recorder.read, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(recorder.changes, (std::vector<std::string>{"1 CITY [oak         ] [Elm         ]"}));
    EXPECT_EQ(totals.recordsChanged, 1);
}

// A missing data file counts as one with no records. A real pass would create it, as the next test
// shows; a dry run must not.
TEST_F(RecordPassTest, DryRunOnAMissingDataFileCreatesNothing) {
    list_.entries = {{"CITY", "", "", "x", 2}};
    engine::PassSettings settings = Settings();
    settings.dryRun = true;
    engine::ScreenProgress progress;
    EXPECT_EQ(engine::RunPass(settings, progress).recordCount, 0);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "DB.DTA"));
}

TEST_F(RecordPassTest, MissingDataFileIsCreatedEmpty) {
    list_.entries = {{"CITY", "", "", "x", 2}};
    engine::ScreenProgress progress;
    EXPECT_EQ(engine::RunPass(Settings(), progress).recordCount, 0);
    EXPECT_EQ(testfiles::ReadFile(dir_ / "DB.DTA"), "");
}

// The files and names that hold what the run needs before its first record are on the disk
// by then: the save file and its name, then the old-record file's name.
TEST_F(RecordPassTest, TheSaveFileAndTheNamesAreSyncedBeforeTheFirstRecord) {
    list_.entries = {{"CITY", "", "Oak", "Elm", 2}};
    testfiles::WriteFile(dir_ / "DB.DTA", Rec("Ann", "Oak"));
    // Started is taken as the moment before the first record: copying the list of syncs there
    // leaves out whatever is synced later in the run.
    struct SyncsAtTheStart : engine::PassEvents {
        testsupport::SyncNotingOps* ops = nullptr;
        std::vector<std::string> syncs;
        void Started(const engine::PassSettings&, const engine::PassTotals&) override {
            syncs = ops->syncs;
        }
    } events;
    testsupport::SyncNotingOps ops;
    events.ops = &ops;
    engine::PassSettings settings = Settings(dir_ / "DB.OLD");
    settings.saveFileName = dir_ / "SAVE.TXT";
    engine::RunPass(settings, events, ops);
    const std::string folder = dir_.path().lexically_normal().filename().string();
    // The order matters as well as the names: the save file's bytes come first, then the folder
    // that holds its name. The second sync of the folder is for the name of the old-record file.
    EXPECT_EQ(events.syncs, (std::vector<std::string>{"SAVE.TXT", folder, folder}));
}

// The save file holds what the user typed: it is written after the checks that can refuse a
// run before anything is written (a data file in use by another program), and before the
// data file is created or counted, which can fail.
TEST_F(RecordPassTest, TheSaveFileIsWrittenAfterTheLockAndBeforeTheDataFileIsCounted) {
    list_.entries = {{"CITY", "", "Oak", "Elm", 2}};
    // The saved list has each text in quotes, the fields parted by commas, a CR LF after the entry
    // and a closing 0x1a byte.
    const std::string saved = "\"CITY\",\"\",\"Oak\",\"Elm\"\r\n\x1a";
    // 32,768 records of 23 bytes: more than a count can hold.
    const std::string overflowing(32768 * 23, 'x');
    struct Case {
        const char* what;
        std::optional<std::string> data;  // none: no data file
        std::string saveFile;
        bool lockedByAnother;
        int code;
        std::optional<std::string> saveFileAfter;  // none: no save file
    };
    // The three cases stop the run at successive points, given here from last to first: at the
    // count, when the save file is already written; at the save file, when the data file is not
    // yet created; and at the lock, before anything is written.
    const Case cases[] = {
        {"an overflowing count keeps the save file", overflowing, "SAVE.TXT", false,
         dbfile::error::kOverflow, saved},
        {"a save file that cannot be created leaves no data file", std::nullopt,
         "NOFOLDER/SAVE.TXT", false, dbfile::error::kTooManyFiles, std::nullopt},
        {"a data file locked by another program writes nothing", Rec("Ann", "Oak"), "SAVE.TXT",
         true, dbfile::error::kDiskNotReady, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one folder, so what the last one left is cleared away. Removing a file
        // that is not there is no error.
        std::filesystem::remove(dir_ / "DB.DTA");
        std::filesystem::remove(dir_ / "SAVE.TXT");
        if (c.data) testfiles::WriteFile(dir_ / "DB.DTA", *c.data);
        int other = -1;
        if (c.lockedByAnother) {
            // A lock made with flock belongs to the open file, not to the process, so this second
            // opening keeps the pass out just as another program would. LOCK_NB makes the test
            // fail at once, instead of hanging, if the lock cannot be had.
            other = ::open((dir_ / "DB.DTA").c_str(), O_RDONLY);
            ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
        }
        engine::PassSettings settings = Settings(dir_ / "DB.OLD");
        settings.saveFileName = dir_ / c.saveFile;
        engine::PassEvents noEvents;
        // Stays 0 if the pass ends without a failure, which then shows up as a wrong code below.
        int code = 0;
        try {
            engine::RunPass(settings, noEvents);
        } catch (const dbfile::FileError& failure) {
            code = failure.code();
        }
        // Closing also gives up the lock, so it cannot reach into the next case.
        if (other >= 0) ::close(other);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(std::filesystem::exists(dir_ / "SAVE.TXT"), c.saveFileAfter.has_value());
        if (c.saveFileAfter) {
            EXPECT_EQ(testfiles::ReadFile(dir_ / "SAVE.TXT"), *c.saveFileAfter);
        }
        EXPECT_EQ(std::filesystem::exists(dir_ / "DB.DTA"), c.data.has_value());
        if (c.data) {
            EXPECT_EQ(testfiles::ReadFile(dir_ / "DB.DTA"), *c.data);
        }
        // Each of these failures comes before the old-record file is begun, so none may leave one
        // behind.
        EXPECT_FALSE(std::filesystem::exists(dir_ / "DB.OLD"));
    }
}

}  // namespace
