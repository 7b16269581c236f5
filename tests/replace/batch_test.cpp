// Runs without screens: the same files as the screens give for the same entries, the preview,
// UTF-8 search texts, --entry items, exit statuses, and the quit between two records.

#include "replace/batch.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "console/headless.h"
#include "console/keys.h"
#include "dbfile/item_file.h"
#include "quit_cases.h"
#include "replace/batch_text.h"
#include "run_fixture.h"

namespace replace_test {
namespace {

using console::key::kTab;

// An entry as four texts, the case flag as the pairs form holds it ("C" or " ").
struct Entry {
    std::string field, caseFlag, search, replace;
};

// Puts one quote on each side and doubles none inside, so a text passed here must hold no double
// quote itself.
std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// Quotes all four items, so a blank case flag or a comma survives the reading. The entry STREET,
// blank, Elmcrest, Elm becomes "STREET"," ","Elmcrest","Elm". The same text serves as the value of
// --entry and as a line of a search text file, which keeps both routes to the program alike.
std::string EntryArgument(const Entry& entry) {
    return Quoted(entry.field) + "," + Quoted(entry.caseFlag) + "," + Quoted(entry.search) + "," +
           Quoted(entry.replace);
}

// Each entry becomes a line that ends in CR LF, and byte 26 closes the file. An empty list gives a
// file of the end marker alone.
std::string SearchTextFile(const std::vector<Entry>& entries) {
    std::string text;
    for (const Entry& entry : entries) text += EntryArgument(entry) + "\r\n";
    return text + "\x1a";
}

// Types the entries into the rows of the pairs form; the case flag starts as "C".
void TypePairs(Script& script, const std::vector<Entry>& entries) {
    script.When(3, "Enter Search/Replace Pairs");
    for (size_t row = 0; row < entries.size(); ++row) {
        const Entry& entry = entries[row];
        // Typing the replace text leaves the cursor in the last item of a row, so a Tab is needed
        // to reach the next row. The first row needs none.
        if (row > 0) script.Key(kTab);
        script.Type(entry.field).Key(kTab);
        // A flag of "C" is already on the form, so the script only tabs past it. A blank flag has
        // to be typed over the "C", or the entry would match case-free on the screens and exactly
        // in batch mode.
        if (entry.caseFlag != "C") script.Type(entry.caseFlag);
        script.Key(kTab).Type(entry.search).Key(kTab).Type(entry.replace);
    }
    // The pairs stand one to a row from row 7, so two entries end in row 8: 7 + 2 - 1. F9 is tied
    // to the last replace text in that row, so that it follows the typing. The list must hold at
    // least one entry, since back() of an empty vector is undefined.
    script.When(7 + static_cast<int>(entries.size()) - 1, entries.back().replace).F9();
}

class BatchFixture : public RunFixture {
  protected:
    using Result = BatchResult;

    Result Batch(std::vector<std::string> arguments) { return RunWithoutScreens(arguments); }

    // Empties the folder before it writes the two database files, so that a save file or
    // old-record file of an earlier run cannot pass for the work of the next one. A link is
    // removed itself and not what it points to. A subfolder with files in it would make remove
    // throw.
    void Reset(const std::string& data) {
        for (const auto& item : std::filesystem::directory_iterator(directory)) {
            std::filesystem::remove(item.path());
        }
        WriteFile("PHONES.HDR", kPhonesHeader);
        WriteFile("PHONES.DTA", data);
    }
};

// One job that is done twice, on the screens and then in batch mode, from the same starting data.
// The two flags choose which of the optional output files both runs are asked for.
struct SameFilesCase {
    const char* name;
    std::string data;
    std::vector<Entry> entries;
    bool oldRecords;
    bool save;  // the screens then take the entries on the pairs form, the batch as --entry
};
// Names the case in test listings (the default prints the object's bytes).
void PrintTo(const SameFilesCase& c, std::ostream* os) {
    *os << c.name;
}

class BatchMatchesScreensTest : public BatchFixture,
                                public ::testing::WithParamInterface<SameFilesCase> {};

// The screens' run comes first and its folder is kept in a map. The folder is then set back and
// the batch run repeats the job, so what the screens leave is the expected value and no file
// contents are spelled out in the cases.
TEST_P(BatchMatchesScreensTest, SameDataOldRecordAndSaveFiles) {
    const SameFilesCase& c = GetParam();
    // An empty name leaves the item blank for the screens. The batch run has to leave the whole
    // option out instead, because it refuses an empty value after --old or --save.
    const std::string oldName = c.oldRecords ? "PHONES.OLD" : "";
    const std::string saveName = c.save ? "SAVE.TXT" : "";

    Reset(c.data);
    Script script;
    // With a save file the entries are typed on the pairs form, and without one they come from
    // SEARCH.TXT. WithFileNames therefore gets either a search text file or a save file in these
    // cases, not both.
    if (c.save) {
        script = RunFixture::WithFileNames("PHONES", "", saveName, oldName);
        TypePairs(script, c.entries);
    } else {
        WriteFile("SEARCH.TXT", SearchTextFile(c.entries));
        script = RunFixture::WithFileNames("PHONES", "SEARCH.TXT", "", oldName);
    }
    script.When(22, "JOB IS COMPLETED").F10();
    ASSERT_EQ(Run(std::move(script)).exitStatus, 0);
    const std::map<std::string, std::string> screens = FolderFiles();
    ASSERT_NE(screens.at("PHONES.DTA"), c.data);  // every case changes something

    // Both runs must start from the same bytes. Without this the batch run would find records that
    // the screens have already changed, and output files that they have already written.
    Reset(c.data);
    std::vector<std::string> arguments = {"--database", "PHONES"};
    if (c.save) {
        for (const Entry& entry : c.entries) arguments.push_back("--entry=" + EntryArgument(entry));
        arguments.insert(arguments.end(), {"--save", saveName});
    } else {
        // Reset has removed SEARCH.TXT, so it is written again with the same bytes. It also has to
        // be there for the comparison at the end, since the screens' folder map holds it too.
        WriteFile("SEARCH.TXT", SearchTextFile(c.entries));
        arguments.insert(arguments.end(), {"--search", "SEARCH.TXT"});
    }
    if (c.oldRecords) arguments.insert(arguments.end(), {"--old", oldName});
    const Result batch = Batch(arguments);

    EXPECT_EQ(batch.status, 0) << batch.err;
    EXPECT_EQ(WithoutUnchangedEntryWarnings(batch.err), "");
    // The maps hold names with contents, so this fails on a file that one run left and the other
    // did not, as well as on a differing byte.
    EXPECT_EQ(FolderFiles(), screens);
}

// A record of the usual 23 bytes: ten of name, twelve of street and the '#'. Its name holds double
// quotes, while a line of the old-record file puts the record between double quotes, so the quotes
// inside would end the item early. The other record of its case, Smith's, does change, which the
// test needs.
const std::string kQuotedImage = "Gray \"Al\" 9 Elmcrest  #";

// The four cases cover old records alone (twice), a save file alone, and both together. In the
// second case the exact "Elmcrest" finds record 1 but not the "ELMCREST Rd" of record 4. That
// record is reached by the case-free "brown" in its name.
INSTANTIATE_TEST_SUITE_P(Cases, BatchMatchesScreensTest,
                         ::testing::Values(SameFilesCase{"CaseFreeWithOldRecords",
                                                         kPhonesData,
                                                         {{"street", "C", "elmcrest", "Ashdown"}},
                                                         true,
                                                         false},
                                           SameFilesCase{"FirstMatchingEntryWinsWithSave",
                                                         kPhonesData,
                                                         {{"STREET", " ", "Elmcrest", "Elm"},
                                                          {"NAME", "C", "brown", "Braun"}},
                                                         false,
                                                         true},
                                           SameFilesCase{"OldRecordsAndSaveTogether",
                                                         kPhonesData,
                                                         {{"NAME", "C", "jones", "Jonas"},
                                                          {"STREET", " ", "Oak St", "Elm Avenue"}},
                                                         true,
                                                         true},
                                           SameFilesCase{"ImageTheUndoCannotCarryIsLeftUnchanged",
                                                         kRecord1 + kQuotedImage,
                                                         {{"STREET", "C", "ELMCREST", "Ashdown"}},
                                                         true,
                                                         false}),
                         [](const ::testing::TestParamInfo<SameFilesCase>& info) {
                             return std::string(info.param.name);
                         });

// A search text file that cannot be used, with the two wordings of the same failure: the short
// report of the screens and the longer one of batch mode, which ends with the old error name in
// brackets.
struct FailureCase {
    const char* name;
    std::string searchText;  // empty: no search text file at all
    std::string screensReport;
    std::string batchReport;  // after "swapwright: "
};
// Names the case in test listings (the default prints the object's bytes).
void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class BatchFailureTest : public BatchFixture, public ::testing::WithParamInterface<FailureCase> {};

// Both ways of running get the same bad search text file and must fail with status 1. The screens
// go first, and the folder they leave is the state that the batch run must not alter.
TEST_P(BatchFailureTest, TheScreensReportAndNothingWritten) {
    if (!GetParam().searchText.empty()) WriteFile("SEARCH.TXT", GetParam().searchText);
    Script script = RunFixture::WithFileNames("PHONES", "SEARCH.TXT", "", "PHONES.OLD");
    const replace::RunOutcome screens = Run(std::move(script));
    ASSERT_EQ(screens.exitStatus, 1);
    const std::map<std::string, std::string> before = FolderFiles();

    const Result batch =
        Batch({"--database", "PHONES", "--search", "SEARCH.TXT", "--old", "PHONES.OLD"});
    EXPECT_EQ(batch.status, 1);
    // The screens' report keeps the old texts; batch mode says it in words, with the old
    // error name after it, marked as the program's on a standard error shared with others.
    EXPECT_EQ(screens.report, GetParam().screensReport);
    EXPECT_EQ(batch.err, "swapwright: " + GetParam().batchReport + "\n");
    EXPECT_EQ(batch.out, "");
    EXPECT_EQ(FolderFiles(), before);
    // The map was taken after the screens' run, so equality with it would not show damage that the
    // screens had done. This line and the next check against the fixed starting state and so cover
    // both runs.
    EXPECT_EQ(ReadFile("PHONES.DTA"), kPhonesData);
    EXPECT_FALSE(Exists("PHONES.OLD"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BatchFailureTest,
    ::testing::Values(FailureCase{"MissingSearchTextFile", "",
                                  "File not found: opening SEARCH.TXT for reading",
                                  "SEARCH.TXT does not exist; check the name and the "
                                  "folder (File not found)"},
                      FailureCase{"EntryCutShort", "STREET,C\r\n\x1a",
                                  "Input past end: reading SEARCH.TXT",
                                  "SEARCH.TXT ends in the middle of an entry: each entry "
                                  "is four items (field name, case flag, search text, "
                                  "replace text) separated by commas (Input past end)"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

using BatchTest = BatchFixture;

// Record numbers of the records that differ between two data files of 23-byte records.
std::vector<int> ChangedRecords(const std::string& before, const std::string& after) {
    // Steps through the records by their fixed length and numbers them from 1: a difference in the
    // record at byte 69 gives 69 / 23 + 1 = 4. Only the length of the first text counts, so
    // records added at the end of the second go unnoticed. A second text that ends more than a
    // record early makes compare throw.
    std::vector<int> changed;
    for (size_t at = 0; at < before.size(); at += kRecord1.size()) {
        if (before.compare(at, kRecord1.size(), after, at, kRecord1.size()) != 0) {
            changed.push_back(static_cast<int>(at / kRecord1.size()) + 1);
        }
    }
    return changed;
}

// Reads the record numbers back out of a preview, in the order of its lines, for comparison with
// ChangedRecords.
std::vector<int> PreviewedRecords(const std::string& preview) {
    std::vector<int> records;
    std::istringstream lines(preview);
    for (std::string line; std::getline(lines, line);) {
        // The blank after "record" keeps the summary out, as "records read 5" has an 's' there.
        // For "record 5, STREET: ..." the number starts at character 7 and stoi stops at the
        // comma. A record with two changed fields on two lines would be listed twice.
        if (line.rfind("record ", 0) == 0) records.push_back(std::stoi(line.substr(7)));
    }
    return records;
}

TEST_F(BatchTest, PreviewChangesNothingAndListsWhatTheRunThenChanges) {
    // The length 23 is given because the text holds a NUL, at which a plain literal would end. The
    // literal is split after \x01 because the 'E' of Elmcrest is a hex digit and would be drawn
    // into the escape. The bytes are ten of name, twelve of street and the '#'.
    const std::string data = kPhonesData + std::string(
                                               "Gray      \x01"
                                               "Elmcrest\t\0 #",
                                               23);
    WriteFile("PHONES.DTA", data);
    WriteFile("SEARCH.TXT", "NAME,,Jones,Jonas\r\nSTREET,C,ELMCREST,Ashdown\r\n\x1a");
    // The times are set back by an hour so that a preview which rewrites a file with the very same
    // bytes is still found out. The contents alone would not show it.
    const auto past = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    for (const auto& item : std::filesystem::directory_iterator(directory)) {
        std::filesystem::last_write_time(item.path(), past);
    }
    const std::map<std::string, std::string> files = FolderFiles();

    const Result preview = Batch({"--database", "PHONES", "--search", "SEARCH.TXT", "--dry-run"});
    EXPECT_EQ(preview.status, 0) << preview.err;
    EXPECT_EQ(FolderFiles(), files);
    for (const auto& item : std::filesystem::directory_iterator(directory)) {
        EXPECT_EQ(std::filesystem::last_write_time(item.path()), past) << item.path();
    }
    // "Ashdown" is one letter shorter than "Elmcrest", so each new street gains a blank at its end
    // and stays twelve wide. In record 5 the bytes 1, 9 and 0 are shown as visible signs, which
    // keeps each change on one line. Record 3 matches neither entry and is not listed.
    EXPECT_EQ(preview.out,
              "record 1, STREET: \"12 Elmcrest \" -> \"12 Ashdown  \"\n"
              "record 2, NAME: \"Jones     \" -> \"Jonas     \"\n"
              "record 4, STREET: \"ELMCREST Rd \" -> \"Ashdown Rd  \"\n"
              "record 5, STREET: \"☺Elmcrest○␀ \" -> \"☺Ashdown○␀  \"\n"
              "records read 5, would change 4\n");

    // The real run uses the same options without --dry-run on the untouched files. The records
    // that then differ must be the ones the preview listed, in the same order, so the preview is
    // held to what the run does and not only to fixed text.
    const Result run = Batch({"--database", "PHONES", "--search", "SEARCH.TXT"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ChangedRecords(data, ReadFile("PHONES.DTA")), PreviewedRecords(preview.out));
    EXPECT_EQ(run.out, "records read 5, changed 4, no old-record file\n");
}

// A data file that is not there counts as one without records, so the preview succeeds with zeros.
// It must not bring the file into being on the way.
TEST_F(BatchTest, PreviewOfAMissingDataFileCreatesNothing) {
    std::filesystem::remove(directory / "PHONES.DTA");
    const Result preview =
        Batch({"--database", "PHONES", "--entry", "STREET,C,ELMCREST,Ashdown", "--dry-run"});
    EXPECT_EQ(preview.status, 0) << preview.err;
    EXPECT_EQ(preview.out, "records read 0, would change 0\n");
    EXPECT_FALSE(Exists("PHONES.DTA"));
}

// A link to nowhere under the data file's name is no missing data file: the run refuses it,
// so the preview must too, and neither creates the file it points to.
TEST_F(BatchTest, PreviewOfADataFileNameTakenByALinkToNowhereFailsAsTheRun) {
    // The name has to be free first, because create_symlink fails when something stands there. The
    // target is relative, so a program that followed the link would create NOWHERE.DTA in this
    // same folder, where the last check looks for it.
    std::filesystem::remove(directory / "PHONES.DTA");
    std::filesystem::create_symlink("NOWHERE.DTA", directory / "PHONES.DTA");
    const std::vector<std::string> run = {"--database", "PHONES", "--entry", "STREET,,a,b"};
    std::vector<std::string> preview = run;
    preview.push_back("--dry-run");
    // The preview goes first, so that it meets the folder before the real run has had a chance to
    // change it. Its status and message are then compared with those of the run.
    const Result previewed = Batch(preview);
    const Result ran = Batch(run);
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.err,
              "swapwright: PHONES.DTA cannot be created: something that cannot be opened (a link "
              "to nowhere) stands under its name; remove it or give another name (Too many "
              "files)\n");
    EXPECT_EQ(previewed.status, ran.status);
    EXPECT_EQ(previewed.err, ran.err);
    EXPECT_EQ(previewed.out, "");
    // is_symlink looks at the link itself and not at its target, so this holds only while the link
    // still stands and no file has taken its place.
    EXPECT_TRUE(std::filesystem::is_symlink(directory / "PHONES.DTA"));
    EXPECT_FALSE(Exists("NOWHERE.DTA"));
}

// Code page 437 letters in both fields: Müller, Café Road.
const std::string kRecord5 = "M\x81ller    Caf\x82 Road   #";

// Entries given as options, in a search text file or both, with the whole data file that must
// result. The expected data includes the records that stay as they are.
struct EntryCase {
    const char* name;
    std::vector<std::string> options;  // after --database PHONES
    std::string searchFile;            // written as SEARCH.TXT when not empty
    std::string expectedData;
};
// Names the case in test listings (the default prints the object's bytes).
void PrintTo(const EntryCase& c, std::ostream* os) {
    *os << c.name;
}

class BatchEntryTest : public BatchFixture, public ::testing::WithParamInterface<EntryCase> {};

// Checks the status and the data file. Standard error is printed on failure but not compared,
// because some cases hold an entry that matches no record, which is no error.
TEST_P(BatchEntryTest, EntriesChangeTheRecords) {
    const EntryCase& c = GetParam();
    // The fifth record adds the bytes 0x81 and 0x82, the code page 437 forms of ü and é. The
    // --utf8 cases need them to find a match.
    WriteFile("PHONES.DTA", kPhonesData + kRecord5);
    if (!c.searchFile.empty()) WriteFile("SEARCH.TXT", c.searchFile);
    std::vector<std::string> arguments = {"--database", "PHONES"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const Result result = Batch(arguments);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(ReadFile("PHONES.DTA"), c.expectedData);
}

// In an entry ü is the two bytes C3 BC, in the record the one byte 81. So "Müller" finds record 5
// only with --utf8. Without it "Jü" is written as three bytes and filled with seven blanks to the
// ten of the name. In the last case --entry comes first on the command line, yet the text "First"
// from the file wins on both records that the two entries match.
INSTANTIATE_TEST_SUITE_P(
    Cases, BatchEntryTest,
    ::testing::Values(
        EntryCase{"QuotedCommas",
                  {"--entry", "STREET,,\"12 Elmcrest\",\"12, Elm\""},
                  "",
                  "Smith     12, Elm     #" + kRecord2 + kRecord3 + kRecord4 + kRecord5},
        EntryCase{"Utf8EntryMatchesAndWritesCodePage437",
                  {"--utf8", "--entry", "NAME,,Müller,Brüné"},
                  "",
                  kPhonesData + "Br\x81n\x82     Caf\x82 Road   #"},
        EntryCase{"Utf8SearchTextFile",
                  {"--search", "SEARCH.TXT", "--utf8"},
                  "street,C,\"café\",Rué\r\n\x1a",
                  kPhonesData + "M\x81ller    Ru\x82 Road    #"},
        EntryCase{"WithoutUtf8BytesStandAsTheyAre",
                  {"--entry", "NAME,,Müller,Brü"},
                  "",
                  kPhonesData + kRecord5},
        EntryCase{"WithoutUtf8TheReplaceTextKeepsItsBytes",
                  {"--entry", "NAME,,Jones,Jü"},
                  "",
                  kRecord1 + "J\xC3\xBC       4 Oak St    #" + kRecord3 + kRecord4 + kRecord5},
        EntryCase{
            "EmptyReplaceTextInAFile",
            {"--search", "SEARCH.TXT"},
            "STREET,C,ELMCREST,\r\n\x1a",
            "Smith     12          #" + kRecord2 + kRecord3 + "Brown      Rd         #" + kRecord5},
        EntryCase{
            "EmptyReplaceTextInAnEntryAsInAFile",
            {"--entry", "STREET,C,ELMCREST,"},
            "",
            "Smith     12          #" + kRecord2 + kRecord3 + "Brown      Rd         #" + kRecord5},
        EntryCase{"Utf8SearchTextFileAfterAByteOrderMark",
                  {"--search", "SEARCH.TXT", "--utf8"},
                  "\xEF\xBB\xBFstreet,C,\"café\",Rué\r\n\x1a",
                  kPhonesData + "M\x81ller    Ru\x82 Road    #"},
        EntryCase{"FileEntriesComeBeforeEntryOptions",
                  {"--entry", "STREET,C,ELMCREST,Second", "--search", "SEARCH.TXT"},
                  "STREET,C,ELMCREST,First\r\n\x1a",
                  "Smith     12 First    #" + kRecord2 + kRecord3 + "Brown     First Rd    #" +
                      kRecord5}),
    [](const ::testing::TestParamInfo<EntryCase>& info) { return std::string(info.param.name); });

// Gives the same line as often as asked, each with CR LF, and no end marker. The callers add byte
// 26 themselves, as several of them put something between the lines and the marker.
std::string Entries(int count, const std::string& line) {
    std::string lines;
    for (int i = 0; i < count; ++i) lines += line + "\r\n";
    return lines;
}

// One hundred entries, from a file and an --entry together, are all used: the last one too.
TEST_F(BatchTest, OneHundredEntriesAreAllUsed) {
    // The file's 99 entries match nothing and the one from --entry is the hundredth, so record 1
    // changes only if the last permitted entry is really used. A limit that is off by one would
    // either refuse the run or leave "Smith" in place.
    WriteFile("SEARCH.TXT", Entries(99, "NAME,,nobody,x") + "\x1a");
    const Result result = Batch({"--database", "PHONES", "--search", "SEARCH.TXT", "--entry",
                                 "NAME,,Smith,Hundredth", "--save", "SAVE.TXT"});
    EXPECT_EQ(result.status, 0) << result.err;
    // "Hundredth" has nine letters and takes one blank to fill the ten bytes of the name. From
    // byte 23 on, the start of record 2, the data stays the same.
    EXPECT_EQ(ReadFile("PHONES.DTA"), "Hundredth 12 Elmcrest #" + kPhonesData.substr(23));
    const std::string save = ReadFile("SAVE.TXT");
    // The save file holds one line for each entry, so 100 line feeds show that the entry from the
    // option was saved with those of the file.
    EXPECT_EQ(std::count(save.begin(), save.end(), '\n'), 100);
}

// A search text file of exactly one hundred entries reads as the screens read it: an empty
// line, blanks or the end marker after the hundredth entry are no entry, in every reading.
TEST_F(BatchTest, OneHundredEntriesInAFileThenEmptyLinesAreAllUsed) {
    const std::string hundred = Entries(99, "NAME,,nobody,x") + "NAME,,Smith,Hundredth\r\n";
    // The tails are the end marker at once, an empty line before it, an empty line with no marker,
    // blank and empty lines together, and blanks without a line end. Each is tried in three
    // readings, fifteen runs in all. None of them may count as the start of a 101st entry.
    for (const char* tail : {"\x1a", "\r\n\x1a", "\r\n", "\r\n  \r\n\r\n\x1a", "   "}) {
        for (const std::vector<std::string>& mode :
             std::vector<std::vector<std::string>>{{}, {"--utf8"}, {"--regex"}}) {
            SCOPED_TRACE(testing::PrintToString(std::string(tail)) + testing::PrintToString(mode));
            // The data is set back before each run, because a run that succeeds turns "Smith" into
            // "Hundredth" and the next one would then find nothing to change.
            WriteFile("PHONES.DTA", kPhonesData);
            WriteFile("SEARCH.TXT", hundred + tail);
            std::vector<std::string> arguments = {"--database", "PHONES", "--search", "SEARCH.TXT"};
            arguments.insert(arguments.end(), mode.begin(), mode.end());
            const Result result = Batch(arguments);
            EXPECT_EQ(result.status, 0) << result.err;
            EXPECT_EQ(ReadFile("PHONES.DTA"), "Hundredth 12 Elmcrest #" + kPhonesData.substr(23));
        }
    }
}

// An entry that stops the run with status 2. The message names its place: the text of the option
// itself, or the file with the number of the entry, counted from 1.
struct EntryRefusedCase {
    const char* name;
    std::vector<std::string> options;  // after --database PHONES
    std::string searchFile;            // written as SEARCH.TXT when not empty
    std::string message;               // after "swapwright: "
};
// Names the case in test listings (the default prints the object's bytes).
void PrintTo(const EntryRefusedCase& c, std::ostream* os) {
    *os << c.name;
}

class BatchEntryRefusedTest : public BatchFixture,
                              public ::testing::WithParamInterface<EntryRefusedCase> {};

// An entry that the screens would take without a word but that could never do what a script
// meant stops the run before anything is written, naming the entry.
TEST_P(BatchEntryRefusedTest, NamesTheEntryAndWritesNothing) {
    const EntryRefusedCase& c = GetParam();
    if (!c.searchFile.empty()) WriteFile("SEARCH.TXT", c.searchFile);
    std::vector<std::string> arguments = {"--database", "PHONES"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    // Each case also asks for a save file and an old-record file. That neither exists afterwards
    // shows that the entries are checked before any output file is created.
    arguments.insert(arguments.end(), {"--save", "SAVE.TXT", "--old", "PHONES.OLD"});
    const Result result = Batch(arguments);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "swapwright: " + c.message + "\n");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(ReadFile("PHONES.DTA"), kPhonesData);
    EXPECT_FALSE(Exists("SAVE.TXT"));
    EXPECT_FALSE(Exists("PHONES.OLD"));
}

// The name stands in capitals because the message gives it so, even when the entry says "phone".
// The two cases that use this text differ in that spelling and in where the entry comes from.
const std::string kNoPhoneField =
    "database PHONES has no field 'PHONE'; its fields are 'NAME', 'STREET'";

// The file's entries are counted before those of --entry, so after 100 from the file the option
// holds the 101st and is the one named. A quoted empty item on the line after the hundredth is an
// item, unlike an empty line. It begins entry 101, and the report is of too many entries, not of
// an entry cut short.
INSTANTIATE_TEST_SUITE_P(
    Cases, BatchEntryRefusedTest,
    ::testing::Values(
        EntryRefusedCase{"FieldNotInTheDatabase",
                         {"--entry", "STREET,C,ELMCREST,Ashdown", "--entry", "phone,C,SMITH,x"},
                         "",
                         "--entry 'phone,C,SMITH,x': " + kNoPhoneField},
        EntryRefusedCase{"FieldNotInTheDatabaseInAFile",
                         {"--search", "SEARCH.TXT"},
                         "NAME,,Smith,Smythe\r\nPHONE,,1,2\r\n\x1a",
                         "SEARCH.TXT, entry 2: " + kNoPhoneField},
        EntryRefusedCase{"EmptyFieldName",
                         {"--entry", ",C,SMITH,x"},
                         "",
                         "--entry ',C,SMITH,x': database PHONES has no field ''; its fields "
                         "are 'NAME', 'STREET'"},
        EntryRefusedCase{"LowerCaseCaseFlag",
                         {"--entry", "STREET,c,elmcrest,Ashdown"},
                         "",
                         "--entry 'STREET,c,elmcrest,Ashdown': the case flag 'c' is neither C "
                         "(case-free) nor blank (exact)"},
        EntryRefusedCase{"OtherCaseFlagInAFile",
                         {"--search", "SEARCH.TXT", "--utf8"},
                         "STREET,C,x,y\r\nSTREET,\" C\",x,y\r\n\x1a",
                         "SEARCH.TXT, entry 2: the case flag ' C' is neither C (case-free) nor "
                         "blank (exact)"},
        EntryRefusedCase{"OneHundredAndOneInAFile",
                         {"--search", "SEARCH.TXT"},
                         Entries(101, "NAME,,nobody,x") + "\x1a",
                         "SEARCH.TXT, entry 101: more than 100 entries in all"},
        EntryRefusedCase{"OneHundredAndOneInAFileThenAnEmptyLine",
                         {"--search", "SEARCH.TXT"},
                         Entries(101, "NAME,,nobody,x") + "\r\n\x1a",
                         "SEARCH.TXT, entry 101: more than 100 entries in all"},
        EntryRefusedCase{"OneHundredAndOneWithTheLastQuotedEmpty",
                         {"--search", "SEARCH.TXT", "--utf8"},
                         Entries(100, "NAME,,nobody,x") + "\"\"\r\n\x1a",
                         "SEARCH.TXT, entry 101: more than 100 entries in all"},
        EntryRefusedCase{"OneHundredAndOneInAll",
                         {"--search", "SEARCH.TXT", "--entry", "NAME,,Smith,x"},
                         Entries(100, "NAME,,nobody,x") + "\x1a",
                         "--entry 'NAME,,Smith,x': more than 100 entries in all"}),
    [](const ::testing::TestParamInfo<EntryRefusedCase>& info) {
        return std::string(info.param.name);
    });

// A blank case flag, empty or of blanks, is exact matching, as on the form.
TEST_F(BatchTest, BlankCaseFlagsMatchExactly) {
    // The three flags are two blanks, nothing at all and one blank. Were the first taken as
    // case-free, its ELMCREST would also match the "Elmcrest" of record 1 and make it "12
    // Ashdown". Matched exactly, it leaves that record to the entry from the option, which gives
    // "12 Elm".
    WriteFile("SEARCH.TXT", "STREET,\"  \",ELMCREST,Ashdown\r\nSTREET,,Oak St,Oak Road\r\n\x1a");
    const Result result = Batch(
        {"--database", "PHONES", "--search", "SEARCH.TXT", "--entry", "STREET,\" \",Elmcrest,Elm"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(ReadFile("PHONES.DTA"), "Smith     12 Elm      #Jones     4 Oak Road  #" + kRecord3 +
                                          "Brown     Ashdown Rd  #");
}

struct RefusedCase {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    std::string message;  // the line after the usage line, or the whole report for status 1
};
// Names the case in test listings (the default prints the object's bytes).
void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.name;
}

const std::string kTryHelp = "Try 'swapwright --help' for more information.\n";

class BatchRefusedTest : public BatchFixture, public ::testing::WithParamInterface<RefusedCase> {};

// Runs the arguments just as the case gives them, so a case must bring its own --database and
// entries unless their absence is what it tests.
TEST_P(BatchRefusedTest, RefusedWithItsStatusAndNothingWritten) {
    const RefusedCase& c = GetParam();
    const Result result = Batch(c.arguments);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, "");
    // For status 2, a mistake in the command line, the program's name and the pointer to --help
    // are added here. For status 1 the case holds the full line with the name in it, and no
    // pointer to --help may follow.
    const std::string expected =
        c.status == 2 ? "swapwright: " + c.message + "\n" + kTryHelp : c.message + "\n";
    EXPECT_EQ(result.err, expected);
    EXPECT_EQ(ReadFile("PHONES.DTA"), kPhonesData);
    // Counts what stands in the folder, the header and the data file. Any output file, whatever
    // its name, would make it three.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory),
                            std::filesystem::directory_iterator()),
              2);
}

// An entry that is valid and would change records, so that a case which adds it is refused for its
// other arguments alone.
const std::vector<std::string> kEntry = {"--entry", "STREET,C,ELMCREST,Ashdown"};

// Appends the second list to a copy of the first and keeps the order. In most cases the entry
// therefore stands last, behind the arguments under test. After "--" the first word that follows
// is the one the message names.
std::vector<std::string> With(std::vector<std::string> arguments,
                              const std::vector<std::string>& more) {
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
}

// The overlong cases spell '/' (0x2F) in two, three and four bytes, which UTF-8 forbids. The
// message names the first byte of the sequence. Where the entry is repeated in it, the byte 0x80
// is written out as the four characters \x80, while the other bytes stand as they came.
INSTANTIATE_TEST_SUITE_P(
    Cases, BatchRefusedTest,
    ::testing::Values(
        RefusedCase{"NoDatabase", kEntry, 2, "--database is needed"},
        RefusedCase{
            "NoEntry", {"--database", "PHONES"}, 2, "at least one --search or --entry is needed"},
        RefusedCase{"DryRunWithOld",
                    With({"--database", "PHONES", "--dry-run", "--old", "X"}, kEntry), 2,
                    "--dry-run writes no old-record file: --old cannot go with it"},
        RefusedCase{"DryRunWithSave",
                    With({"--database", "PHONES", "--save=X", "--dry-run"}, kEntry), 2,
                    "--dry-run writes no save file: --save cannot go with it"},
        RefusedCase{"DatabaseTwice", With({"--database", "PHONES", "--database", "P"}, kEntry), 2,
                    "--database is given more than once"},
        RefusedCase{
            "MissingValue", {"--database", "PHONES", "--entry"}, 2, "--entry needs a value"},
        RefusedCase{
            "APlainWord", With({"PHONES"}, kEntry), 2,
            "'PHONES' is a name without its option; a database is named with --database PHONES"},
        RefusedCase{"UnknownOption", With({"--database", "PHONES", "-x"}, kEntry), 2,
                    "unknown option '-x'"},
        RefusedCase{"AnOptionAfterTheEndOfOptions",
                    With({"--database", "PHONES", "--", "--dry-run"}, kEntry), 2,
                    "'--dry-run' is a name without its option; a database is named with --database "
                    "--dry-run"},
        RefusedCase{
            "HelpAfterTheEndOfOptions", With({"--database", "PHONES", "--", "--help"}, kEntry), 2,
            "'--help' is a name without its option; a database is named with --database --help"},
        RefusedCase{"EntryOfThreeItems",
                    {"--database", "PHONES", "--entry", "STREET,C,ELMCREST"},
                    2,
                    "--entry 'STREET,C,ELMCREST' holds fewer than four items"},
        RefusedCase{"EntryOfFiveItems",
                    {"--database", "PHONES", "--entry", "A,B,C,D,E"},
                    2,
                    "--entry 'A,B,C,D,E' holds more than four items; an item that holds a comma is "
                    "put in double quotes, "
                    "as in 'NAME,,\"Smith, J\",Smith'"},
        RefusedCase{"EntryWithAFifthItemAfterAnEmptyFourth",
                    {"--database", "PHONES", "--entry", "STREET,C,ELMCREST,X,"},
                    2,
                    "--entry 'STREET,C,ELMCREST,X,' holds more than four items; an item that holds "
                    "a comma is put in double quotes, "
                    "as in 'NAME,,\"Smith, J\",Smith'"},
        RefusedCase{"EntryWithAQuoteNeverClosed",
                    {"--database", "PHONES", "--entry", "STREET,C,ELMCREST,\"Ash"},
                    2,
                    "--entry 'STREET,C,ELMCREST,\"Ash' has a quote that is never closed"},
        RefusedCase{"DryRunWithAValue", With({"--database", "PHONES", "--dry-run=no"}, kEntry), 2,
                    "--dry-run takes no value"},
        RefusedCase{"ForceWithAValue", With({"--database", "PHONES", "--force=no"}, kEntry), 2,
                    "--force takes no value"},
        RefusedCase{"AllWithAValue", With({"--database", "PHONES", "--all=0"}, kEntry), 2,
                    "--all takes no value"},
        RefusedCase{"EmptyDatabaseName", With({"--database="}, kEntry), 2,
                    "--database needs a name, not an empty value"},
        RefusedCase{"EmptyOldRecordFileNameWithDryRun",
                    With({"--database", "PHONES", "--dry-run", "--old", ""}, kEntry), 2,
                    "--old needs a name, not an empty value"},
        RefusedCase{"EmptySaveFileName", With({"--database", "PHONES", "--save", ""}, kEntry), 2,
                    "--save needs a name, not an empty value"},
        RefusedCase{"EmptySearchTextFileName",
                    With({"--database", "PHONES", "--search", ""}, kEntry), 2,
                    "--search needs a name, not an empty value"},
        RefusedCase{"MissingHeader", With({"--database", "NOSUCH"}, kEntry), 1,
                    "swapwright: NOSUCH.HDR does not exist; check the database's name (given "
                    "without .HDR) and the folder (File not found)"},
        RefusedCase{"Utf8EntryWithoutCodePage437Form",
                    {"--database", "PHONES", "--utf8", "--entry", "NAME,,Smith,Smith €"},
                    2,
                    "--entry 'NAME,,Smith,Smith €': '€' (U+20AC) has no code page "
                    "437 form"},
        RefusedCase{"Utf8EntryOverlongTwoBytes",
                    {"--database", "PHONES", "--utf8", "--entry", "N,,S,\xC0\xAF"},
                    2,
                    "--entry 'N,,S,\xC0\xAF': byte 0xC0 is not UTF-8"},
        RefusedCase{"Utf8EntryOverlongThreeBytes",
                    {"--database", "PHONES", "--utf8", "--entry", "N,,S,\xE0\x80\xAF"},
                    2,
                    "--entry 'N,,S,\xE0\\x80\xAF': byte 0xE0 is not UTF-8"},
        RefusedCase{"Utf8EntryOverlongFourBytes",
                    {"--database", "PHONES", "--utf8", "--entry", "N,,S,\xF0\x80\x80\xAF"},
                    2,
                    "--entry 'N,,S,\xF0\\x80\\x80\xAF': byte 0xF0 is not UTF-8"},
        RefusedCase{"Utf8EntryWhoseFirstByteIsNotUtf8",
                    {"--database", "PHONES", "--utf8", "--entry", "\xE9,,S,x"},
                    2,
                    "--entry '\xE9,,S,x': byte 0xE9 is not UTF-8"},
        RefusedCase{"Utf8EntryNotUtf8",
                    {"--database", "PHONES", "--utf8", "--entry", "N,,S,\xE9"},
                    2,
                    "--entry 'N,,S,\xE9': byte 0xE9 is not UTF-8"}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

// An old-record file holds the only undo of the run that wrote it: a script that names one
// that exists is stopped before anything is read or written, however the name finds it.
TEST_F(BatchTest, AnExistingOldRecordFileIsReplacedOnlyWithForce) {
    struct Case {
        const char* what;
        std::string existing;  // the file in the folder, or a link when link is true
        std::string given;     // the name after --old
        bool link;
    };
    // The file is found by a name in another letter case and behind a drive letter, so a check for
    // the exact spelling would miss it. A link to nowhere needs a row of its own, since a test
    // that follows links would call the name free.
    const Case cases[] = {
        {"the same name", "PHONES.OLD", "PHONES.OLD", false},
        {"another letter case", "phones.old", "PHONES.OLD", false},
        {"behind a lower-case drive letter", "PHONES.OLD", "c:phones.old", false},
        {"a link to nowhere", "PHONES.OLD", "PHONES.OLD", true},
    };
    const std::string earlierUndo = "1,\"Smith     12 Elmcrest\"\r\n\x1a";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset(kPhonesData);
        if (c.link) {
            std::filesystem::create_symlink("NOWHERE", directory / c.existing);
        } else {
            WriteFile(c.existing, earlierUndo);
        }
        const std::map<std::string, std::string> before = FolderFiles();
        // --save is given as well, so the comparison of the folder also shows that no save file is
        // written before the refusal.
        const Result refused =
            Batch({"--database", "PHONES", "--entry", "STREET,C,ELMCREST,Ashdown", "--save",
                   "SAVE.TXT", "--old", c.given});
        EXPECT_EQ(refused.status, 2);
        EXPECT_EQ(refused.err, "swapwright: " + c.given + " exists; remove it or give --force\n");
        EXPECT_EQ(refused.out, "");
        EXPECT_EQ(FolderFiles(), before);
        // Looks at the link itself, so that it is known to stand unreplaced. For the other rows
        // the same line checks that the name is still a plain file.
        EXPECT_EQ(std::filesystem::is_symlink(directory / c.existing), c.link);
    }

    // With --force the run writes into the file found under its lower-case name and makes no
    // second one in capitals. The earlier undo line for Smith is gone: the file is replaced, not
    // added to.
    Reset(kPhonesData);
    WriteFile("phones.old", earlierUndo);
    const Result forced = Batch(
        {"--database", "PHONES", "--entry", "NAME,,Jones,Jonas", "--old", "PHONES.OLD", "--force"});
    EXPECT_EQ(forced.status, 0) << forced.err;
    // An old-record line is the record's number and its first 22 bytes in quotes, without the '#'
    // that ends the record. Here that is record 2, as it was before "Jones" became "Jonas".
    EXPECT_EQ(ReadFile("phones.old"), "2,\"" + kRecord2.substr(0, 22) + "\"\r\n\x1a");
    EXPECT_FALSE(Exists("PHONES.OLD"));
}

// Wherever the failing bytes stand, the first byte of the file or of an entry too.
TEST_F(BatchTest, Utf8SearchTextFileNamesTheEntryOfACharacterCodePage437Lacks) {
    const struct {
        const char* what;
        std::string file;
        std::string err;
    } cases[] = {
        {"a character in the second entry",
         "NAME,,Smith,Smíth\r\nSTREET,C,ELMCREST,Ashdown ✓\r\n\x1a",
         "swapwright: SEARCH.TXT, entry 2: '✓' (U+2713) has no code page 437 form\n"},
        {"a byte first in the file", "\xE9NAME,,Smith,Smíth\r\n\x1a",
         "swapwright: SEARCH.TXT, entry 1: byte 0xE9 is not UTF-8\n"},
        {"a byte first after a byte-order mark", "\xEF\xBB\xBF\xE9NAME,,Smith,Smíth\r\n\x1a",
         "swapwright: SEARCH.TXT, entry 1: byte 0xE9 is not UTF-8\n"},
        {"a byte first in the second entry",
         "NAME,,Smith,Smíth\r\n\xE9STREET,C,ELMCREST,Ashdown\r\n\x1a",
         "swapwright: SEARCH.TXT, entry 2: byte 0xE9 is not UTF-8\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile("SEARCH.TXT", c.file);
        const Result result = Batch({"--database", "PHONES", "--utf8", "--search", "SEARCH.TXT"});
        // A text that cannot be converted gives status 1 when it comes from a file. The same fault
        // in an --entry is a mistake in the command line and gives status 2.
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(ReadFile("PHONES.DTA"), kPhonesData);
    }
}

// The file is converted a block at a time: a character that the block boundary cuts is
// converted whole, and a failure in a later block names its own entry.
TEST_F(BatchTest, Utf8SearchTextFileReadInBlocks) {
    // NULs inside quotes are passed over: they move the second entry past the first block.
    const std::string first = "NAME,,\"nobody" + std::string(70000, '\0') + "\",x\r\n";
    // The text of the second entry up to the character under test, 14 bytes long. The padding is
    // worked out from its length, and the cases append the character and the line end.
    const std::string cut = "NAME,,Smith,Sm";
    // Blanks that put the character's first byte on the last byte of the second block. The first
    // entry is 70,018 bytes, so with blocks of 65,536 the remainder is 4,482 and the padding
    // 65,535 - 4,482 - 14 = 61,039. The character then starts at 131,071. The remainder plus 14
    // must stay below the block size, or the unsigned count wraps.
    const std::string padding(
        dbfile::kItemReadBlock - 1 - first.size() % dbfile::kItemReadBlock - cut.size(), ' ');
    const struct {
        const char* what;
        std::string secondEntry;
        int status;
        std::string err;
        std::string data;
    } cases[] = {
        {"cut character", cut + "\xC3\xADth\r\n", 0, "",
         "Sm\xA1th     12 Elmcrest #" + kRecord2 + kRecord3 + kRecord4},
        {"failure past the first block", cut + "\xE2\x9C\x93\r\n", 1,
         "swapwright: SEARCH.TXT, entry 2: '\xE2\x9C\x93' (U+2713) has no code page 437 form\n",
         kPhonesData},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile("PHONES.DTA", kPhonesData);
        const std::string file = first + padding + c.secondEntry + "\x1a";
        // Checks the layout before the run. If the block size or the first entry changes, the
        // character may no longer straddle a boundary, and the test would go on passing without
        // testing it.
        ASSERT_EQ(file.find(c.secondEntry.substr(cut.size())) + 1, 2 * dbfile::kItemReadBlock)
            << "the character starts a block's last byte";
        WriteFile("SEARCH.TXT", file);
        const Result result = Batch({"--database", "PHONES", "--utf8", "--search", "SEARCH.TXT"});
        EXPECT_EQ(result.status, c.status);
        // The first entry, "nobody", changes no record and is warned about when the run gets that
        // far. That warning is no part of these cases and is taken out before the comparison.
        EXPECT_EQ(WithoutUnchangedEntryWarnings(result.err), c.err);
        EXPECT_EQ(ReadFile("PHONES.DTA"), c.data);
    }
}

// The search text file of the line-end tests: an entry that matches nothing, whose NULs inside
// quotes (passed over) make the file longer than a block, blanks before the next entry (also
// passed over) that put its line end where the case wants it, then entries that change
// records 1 and 4, and 2. Each line ends as ends says, first to last.
struct LineEndFile {
    // The ends of the four lines: the entry that matches nothing, then kEntryOne, kEntryTwo and
    // kEntryThree.
    std::array<std::string, 4> ends;
    // With -1 the line end starts on the last byte of the second block, and with 0 on the first
    // byte of the third. With 1 the é before it lies across the boundary. Without a value the file
    // is short and has neither NULs nor padding.
    std::optional<long> lineEndAt;  // where the second line's end starts, from the 2nd block's end
};

// Ends in a character of two UTF-8 bytes, so that the file can be laid out with the block boundary
// inside the last character before a line end.
const std::string kEntryOne = "STREET,C,ELMCREST,Ashdowné";
const std::string kEntryTwo = "STREET,,\"Oak St \",Oak Street";
const std::string kEntryThree = "NAME,,Jones,Jonas";

std::string LineEndFileBytes(const LineEndFile& f) {
    std::string first = "NAME,,nobody";
    if (f.lineEndAt) first = "NAME,,\"nobody" + std::string(70000, '\0') + "\"";
    first += ",x" + f.ends[0];
    std::string padding;
    if (f.lineEndAt) {
        // The place in the file where the second line's end must start. The blanks fill what the
        // first line and kEntryOne leave open before it, so the line end falls there whatever the
        // length of the first one. The 70,000 NULs must not reach past that place, or the negative
        // count turns into a huge one and assign throws.
        const long end = 2 * static_cast<long>(dbfile::kItemReadBlock) + *f.lineEndAt;
        padding.assign(static_cast<size_t>(end) - first.size() - kEntryOne.size(), ' ');
    }
    return first + padding + kEntryOne + f.ends[1] + kEntryTwo + f.ends[2] + kEntryThree +
           f.ends[3] + "\x1a";
}

// An LF that follows no CR ends a line as CR LF does, with --utf8 or without, wherever the
// block boundary falls: the run changes the data file, writes the save file and warns exactly
// as for the same file with CR LF lines. A CR LF line end keeps its one CR, a block boundary
// between the two too.
TEST_F(BatchTest, SearchTextFileWithLineFeedLineEnds) {
    const LineEndFile kCrLf = {{"\r\n", "\r\n", "\r\n", "\r\n"}, std::nullopt};
    const struct {
        const char* what;
        LineEndFile file;
    } cases[] = {
        {"LF alone", {{"\n", "\n", "\n", "\n"}, std::nullopt}},
        {"CR LF and LF mixed", {{"\n", "\r\n", "\n", "\r\n"}, std::nullopt}},
        {"LF alone, then CR LF", {{"\r\n", "\n", "\r\n", "\n"}, std::nullopt}},
        {"CR LF only", kCrLf},
        {"CR ends a block, LF starts the next", {{"\n", "\r\n", "\n", "\n"}, -1}},
        {"CR LF only, CR ends a block", {{"\r\n", "\r\n", "\r\n", "\r\n"}, -1}},
        {"LF alone starts a block", {{"\n", "\n", "\n", "\n"}, 0}},
        {"LF alone ends a block", {{"\n", "\n", "\n", "\n"}, -1}},
        {"LF alone after a character the block boundary cuts", {{"\n", "\n", "\n", "\n"}, 1}},
    };
    for (const bool utf8 : {true, false}) {
        SCOPED_TRACE(utf8 ? "--utf8" : "code page 437");
        std::vector<std::string> arguments = {"--database", "PHONES", "--search",
                                              "SEARCH.TXT", "--save", "SAVE.TXT"};
        if (utf8) arguments.push_back("--utf8");
        Reset(kPhonesData);
        WriteFile("SEARCH.TXT", LineEndFileBytes(kCrLf));
        // The run with CR LF lines is the measure for the cases below: its files and its warnings
        // are what each of them must give. It is made anew for each of the two readings, as é is
        // written differently in them.
        const Result crLf = Batch(arguments);
        ASSERT_EQ(crLf.status, 0) << crLf.err;
        const std::map<std::string, std::string> expected = FolderFiles();
        // Makes sure that the reference run did its work. If it had changed nothing, files that
        // agree with it would prove little.
        ASSERT_EQ(ChangedRecords(kPhonesData, expected.at("PHONES.DTA")),
                  (std::vector<int>{1, 2, 4}));
        // The é stands right before the line end. It comes out as the one byte 82 with --utf8 and
        // as C3 A9 without, so finding it whole shows that the end of the line took nothing from
        // the text.
        ASSERT_NE(expected.at("PHONES.DTA").find(utf8 ? "Ashdown\x82" : "Ashdown\xC3\xA9"),
                  std::string::npos);

        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            Reset(kPhonesData);
            const std::string file = LineEndFileBytes(c.file);
            if (c.file.lineEndAt) {
                // An offset of -1 becomes a huge unsigned number, but the sum wraps round to the
                // last byte of the second block, as meant.
                const size_t at = 2 * dbfile::kItemReadBlock + *c.file.lineEndAt;
                ASSERT_EQ(file.substr(at, c.file.ends[1].size()), c.file.ends[1]);
                // Only the last case puts the first byte of a character at the block's end.
                ASSERT_EQ(file[2 * dbfile::kItemReadBlock - 1] == '\xC3', *c.file.lineEndAt == 1);
            }
            WriteFile("SEARCH.TXT", file);
            const Result result = Batch(arguments);
            EXPECT_EQ(result.status, 0);
            EXPECT_EQ(result.err, crLf.err);
            std::map<std::string, std::string> files = FolderFiles();
            // The search text files differ in their line ends on purpose, so the reference's bytes
            // are put in before the maps are compared. The data file, the header and the save file
            // must still agree byte for byte.
            files["SEARCH.TXT"] = expected.at("SEARCH.TXT");
            EXPECT_EQ(files, expected);
        }
    }
}

const std::string kEntryCutShort =
    "LF.TXT ends in the middle of an entry: each entry is four items (field name, case flag, "
    "search text, replace text) separated by commas (Input past end)";

// A search text file that ends inside an entry fails as the screens fail it, whatever its
// line ends, and nothing is written.
TEST_F(BatchTest, ASearchTextFileEndingInsideAnEntryFailsWhateverItsLineEnds) {
    const std::string padded = "NAME,,\"nobody" + std::string(70000, '\0') + "\",x\r\n";
    // An entry with two of its four items. Where the file is padded, the blanks are counted from
    // its eight bytes and the 70,018 before it, so that the next byte is the last of the second
    // block. The line end, CR LF or LF alone, starts there.
    const std::string cutShort = "STREET,C";
    // Blanks before the second entry put the CR of its line end at the 2nd block's last byte.
    const std::string blanks(
        dbfile::kItemReadBlock - 1 - (padded.size() + cutShort.size()) % dbfile::kItemReadBlock,
        ' ');
    const std::string crLfAcrossBlocks = padded + blanks + cutShort + "\r\n\x1a";
    const struct {
        const char* what;
        std::string file;
        std::vector<std::string> options;
    } cases[] = {
        {"LF alone", "STREET,C,ELMCREST,Ashdown\nSTREET,C\n", {}},
        {"LF alone, patterns", "STREET,C,ELMCREST,Ashdown\nSTREET,C\n", {"--regex"}},
        {"LF alone in a later block", padded + blanks + cutShort + "\n\x1a", {}},
        {"CR LF across two blocks", crLfAcrossBlocks, {}},
        {"CR LF", "STREET,C,ELMCREST,Ashdown\r\nSTREET,C\r\n", {}},
        {"CR LF, UTF-8", "STREET,C,ELMCREST,Ashdown\r\nSTREET,C\r\n", {"--utf8"}},
    };
    ASSERT_EQ(crLfAcrossBlocks.substr(2 * dbfile::kItemReadBlock - 1, 2), "\r\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Reset(kPhonesData);
        WriteFile("LF.TXT", c.file);
        // The old-record file is asked for so that its absence afterwards shows that the run
        // stopped before it opened its output.
        std::vector<std::string> arguments = {"--database", "PHONES", "--search",
                                              "LF.TXT",     "--old",  "PHONES.OLD"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const Result result = Batch(arguments);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "swapwright: " + kEntryCutShort + "\n");
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(ReadFile("PHONES.DTA"), kPhonesData);
        EXPECT_FALSE(Exists("PHONES.OLD"));
    }
}

TEST(BatchCommandTest, HelpListsEachOptionOnALineOfItsOwnWithinSeventyNineColumns) {
    const std::vector<std::string> help = {"--help"};
    std::ostringstream out, err;
    EXPECT_EQ(replace::ProgramMain(help, nullptr, out, err), 0);
    const std::string text = out.str();
    EXPECT_EQ(text.rfind("Usage: swapwright\n", 0), 0u) << text;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // Counts bytes, which equal columns as long as the help text is plain ASCII.
        EXPECT_LE(line.size(), 79u) << line;
    }
    for (const char* option :
         {"--database NAME", "--search FILE", "--entry ITEMS", "--old FILE", "--save FILE",
          "--force", "--dry-run, -n", "--quiet, -q", "--utf8", "--regex", "--all", "--every-entry",
          "--help, -h", "--version, -V"}) {
        // The line break and two blanks before the option and the two blanks after it tie the
        // match to the start of a line with a description behind it. A mention of the option
        // inside another description does not count.
        EXPECT_NE(text.find(std::string("\n  ") + option + "  "), std::string::npos) << option;
    }
    // The statuses are searched for from this heading on, so that a line higher up that starts
    // with the same digit cannot stand in for them.
    const size_t statuses = text.find("\nExit status:\n");
    ASSERT_NE(statuses, std::string::npos) << text;
    for (const char* status : {"\n  0 ", "\n  1 ", "\n  2 ", "\n  128+N "}) {
        EXPECT_NE(text.find(status, statuses), std::string::npos) << status;
    }
    EXPECT_EQ(err.str(), "");
}

TEST(BatchCommandTest, VersionNamesThePackageVersionTheTitleVersionAndTheLicence) {
    const std::vector<std::string> version = {"--version"};
    std::ostringstream out, err;
    EXPECT_EQ(replace::ProgramMain(version, nullptr, out, err), 0);
    // The version is joined to the text as a neighbouring literal, so the macro must expand to a
    // quoted string.
    EXPECT_EQ(out.str(), "swapwright " SW_PACKAGE_VERSION
                         " (1.0e)\n"
                         "Copyright (c) 2026 the SWAPWRIGHT authors\n"
                         "License: MIT <https://opensource.org/licenses/MIT>.\n"
                         "This is free software: you are free to change and share it.\n"
                         "There is NO WARRANTY, to the extent permitted by law.\n");
    EXPECT_EQ(err.str(), "");
}

using testfiles::QuitCase;

// A device whose quit signal arrives once `arrived` holds: here after the pass's last polling
// point, while its files are written and synced at the end, or once the summary is out.
class LateSignal : public console::HeadlessBackend {
  public:
    explicit LateSignal(std::function<bool()> arrived) : arrived_(std::move(arrived)) {}
    std::optional<console::InputEvent> NextInput(int timeoutMs) override {
        // The condition is asked at each poll until it first holds, and after that no more, so the
        // signal is sent once. Polls without it go to the headless device, which keeps its own
        // behaviour.
        if (!sent_ && arrived_()) {
            sent_ = true;
            return console::QuitSignalEvent(SIGTERM);
        }
        return HeadlessBackend::NextInput(timeoutMs);
    }

  private:
    std::function<bool()> arrived_;
    bool sent_ = false;
};

TEST_F(BatchFixture, AQuitSignalAfterTheLastPollingPointEndsWithItsStatusAndTheSummary) {
    for (const bool dryRun : {false, true}) {
        SCOPED_TRACE(dryRun ? "dry run" : "run");
        // The data is set back for the second round, the dry run, which would otherwise find no
        // Elmcrest left and count no changes. The first round also needs it, as its signal waits
        // for the file to differ from kPhonesData.
        WriteFile("PHONES.DTA", kPhonesData);
        replace::BatchOptions options;
        options.databaseName = "PHONES";
        options.entryTexts = {"STREET,C,ELMCREST,Ashdown"};
        options.dryRun = dryRun;
        std::ostringstream out, err;
        // The run's data file is written once, at the end; a dry run writes nothing, so its
        // signal comes with its summary.
        const auto arrived = [&] {
            // Called from inside the run, through the device, so it sees the output and the file
            // as they are at that poll. It holds references to locals of this loop, which outlive
            // the call of RunBatch.
            return dryRun ? out.str().find("records read") != std::string::npos
                          : ReadFile("PHONES.DTA") != kPhonesData;
        };
        const auto device = [&arrived] { return std::make_unique<LateSignal>(arrived); };
        // The signal decides the status, 128 plus its number, though the work is complete. The
        // summary still goes to standard output as for a finished run, and standard error stays
        // empty. A run stopped between records has it the other way round.
        EXPECT_EQ(replace::RunBatch(options, device, {out, err, false}), 128 + SIGTERM);
        EXPECT_NE(out.str().find(dryRun ? "would change 2" : "changed 2"), std::string::npos)
            << out.str();
        EXPECT_EQ(err.str(), "");
    }
}

class BatchQuitTest : public BatchFixture, public ::testing::WithParamInterface<QuitCase> {};

// The run ends between two records with every file closed; its summary goes to standard
// error and says where the pass stopped, so that no script takes it for a finished run.
TEST_P(BatchQuitTest, BetweenTwoRecordsClosesTheFilesAndTellsWhereItStopped) {
    const QuitCase& c = GetParam();
    std::string data;
    // Each of the 3,000 records is the same and matches the entry, so each record that is read is
    // also changed. The checks below rest on this: one number serves for the records read, the
    // records changed and the last record.
    for (int i = 0; i < 3000; ++i) data += kRecord1;
    WriteFile("PHONES.DTA", data);
    replace::BatchOptions options;
    options.databaseName = "PHONES";
    options.entryTexts = {"STREET,C,ELMCREST,Ashdown"};
    options.oldRecordFileName = "PHONES.OLD";
    const auto device = [&c] {
        auto backend = std::make_unique<console::HeadlessBackend>();
        // A signal number of 0 marks the case in which the F10 key ends the run and no signal is
        // sent.
        if (c.signal == 0) {
            backend->PressFunction(console::FunctionKey::kF10, 20);
        } else {
            backend->Signal(20, c.signal);
        }
        return backend;
    };
    std::ostringstream out, err;
    EXPECT_EQ(replace::RunBatch(options, device, {out, err, false}), c.status);
    EXPECT_EQ(out.str(), "");

    const std::vector<int> changed = ChangedRecords(data, ReadFile("PHONES.DTA"));
    // At least one record must have changed, or the expected log would be empty and the message
    // would have no record to name. Fewer than 3,000 shows that the quit came before the pass was
    // over.
    ASSERT_FALSE(changed.empty());
    EXPECT_LT(changed.size(), 3000u);
    std::string expectedLog;
    for (const int record : changed) {
        // The log holds the old record under its number, for the first one 1 and the 22 bytes of
        // Smith's name and street in quotes. It is built from the records that differ in the data
        // file, so a change without its undo line, or a line without its change, fails the
        // comparison.
        expectedLog += std::to_string(record) + ",\"" + kRecord1.substr(0, 22) + "\"\r\n";
    }
    // The end marker after the last line shows that the old-record file was finished properly
    // despite the early stop.
    EXPECT_EQ(ReadFile("PHONES.OLD"), expectedLog + "\x1a");
    // Every record read before the quit matched, so the last record, the records read and
    // the records changed are all the number changed.
    const std::string n = std::to_string(changed.size());
    EXPECT_EQ(err.str(), "swapwright: interrupted after record " + n + "; records read " + n +
                             ", changed " + n + ", old records in PHONES.OLD\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, BatchQuitTest, testfiles::QuitCases(), testfiles::QuitCaseName);

}  // namespace
}  // namespace replace_test
