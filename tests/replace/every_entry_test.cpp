// Every matching entry applied (--every-entry) in runs without screens: the records and the
// old-record file they leave, byte for byte, and the preview that lists each entry's change.

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "console/headless.h"
#include "record_files.h"
#include "replace/batch.h"
#include "three_field_fixture.h"

namespace replace_test {
namespace {

using EveryEntryFixture = ThreeFieldFixture;

// One row of the table below. The members are filled by position, and a row may stop after the
// changed records, which leaves both counts at 0. The test walks before and after with one index,
// so after must hold at least as many records as before, including those that stay as they were.
struct EveryEntryCase {
    const char* name;
    std::vector<std::string> options;  // after --database PHONES, before --old PHONES.OLD
    std::vector<std::string> before;   // the records
    std::vector<std::string> after;
    int notUndoable = 0;  // records left unchanged because the old-record file cannot carry them
    int cut = 0;          // changes whose result lost text to the field's length
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// EveryEntryCase. A failing case is then reported by its name instead of a dump of its bytes.
void PrintTo(const EveryEntryCase& c, std::ostream* os) {
    *os << c.name;
}

// The fixture already brings the ::testing::Test base, so only the parameter interface is added;
// TestWithParam would bring in that base a second time.
class EveryEntryChangeTest : public EveryEntryFixture,
                             public ::testing::WithParamInterface<EveryEntryCase> {};

// Each changed record is logged once, as it was before its first change, and counted once.
TEST_P(EveryEntryChangeTest, RecordsOldRecordFileAndSummary) {
    const EveryEntryCase& c = GetParam();
    std::string data, expected;
    std::vector<std::pair<int, std::string>> logged;
    // A row states only records; the data file, the expected data and the expected log are all
    // derived here. In TwoEntriesOnOneField records 1, 2 and 3 differ and "Cy" does not, so three
    // are logged, and record 1 goes in once as "Ann Smith", not as the "Anna Smith" between its
    // two changes.
    for (size_t i = 0; i < c.before.size(); ++i) {
        data += c.before[i];
        expected += c.after[i];
        // Record numbers count from 1, the index from 0.
        if (c.after[i] != c.before[i]) logged.emplace_back(i + 1, Image(c.before[i]));
    }
    WriteFile("PHONES.DTA", data);
    std::vector<std::string> options = c.options;
    // The fixed name lets the log be read back below. Coming after the row's own words, it relies
    // on the row ending with a complete option and value.
    options.insert(options.end(), {"--old", "PHONES.OLD"});
    const Result result = Batch(options);
    EXPECT_EQ(result.status, 0) << result.err;
    // Some rows hold an entry that changes nothing on purpose, such as Bob to Cy on a lone "Ann".
    // Whatever the helper leaves of standard error must be empty.
    EXPECT_EQ(WithoutUnchangedEntryWarnings(result.err), "");
    EXPECT_EQ(ReadFile("PHONES.DTA"), expected);
    EXPECT_EQ(ReadFile("PHONES.OLD"), testfiles::OldRecordFile(logged));
    const std::string cut = c.cut > 0 ? " (" + std::to_string(c.cut) + " cut)" : "";
    // For the last row this gives "records read 3, changed 1, 1 skipped (no undo), old records in
    // PHONES.OLD". The record that begins with a backslash is read and left alone, but not counted
    // as skipped.
    EXPECT_EQ(
        result.out,
        "records read " + std::to_string(c.before.size()) + ", changed " +
            std::to_string(logged.size()) + cut +
            (c.notUndoable > 0 ? ", " + std::to_string(c.notUndoable) + " skipped (no undo)" : "") +
            ", old records in PHONES.OLD\n");
}

// In the row with a cut, NAME holds 10 characters. "Ann Lee" becomes "Annabelle Lee" and is cut to
// "Annabelle ", so the entry for " Lee" finds nothing, and the last one turns "le" into "!" for
// "Annabel!". Without --all an entry replaces one occurrence: "aab" becomes "bab", then "cab".
// With it "abab" becomes "bbbb", then "cccc". The regex row shows that $ matches before the
// padding blanks of a field.
INSTANTIATE_TEST_SUITE_P(
    Cases, EveryEntryChangeTest,
    ::testing::Values(
        EveryEntryCase{"WithoutTheOptionOnlyTheFirstMatchingEntry",
                       {"--entry", "NAME,,Ann,Anna", "--entry", "NAME,,Smith,Smyth"},
                       {Rec("Ann Smith")},
                       {Rec("Anna Smith")}},
        EveryEntryCase{
            "TwoEntriesOnOneField",
            {"--every-entry", "--entry", "NAME,,Ann,Anna", "--entry", "NAME,,Smith,Smyth"},
            {Rec("Ann Smith"), Rec("Bo Smith"), Rec("Ann"), Rec("Cy")},
            {Rec("Anna Smyth"), Rec("Bo Smyth"), Rec("Anna"), Rec("Cy")}},
        EveryEntryCase{
            "EntriesOnSeveralFields",
            {"--every-entry", "--entry", "NAME,,Ann,Bea", "--entry", "PHONE,,555,666", "--entry",
             "NOTE,C,VIP,-"},
            {Rec("Ann", "555-1234", "vip"), Rec("Bob", "555-1234"), Rec("Cy", "", "VIP")},
            {Rec("Bea", "666-1234", "-"), Rec("Bob", "666-1234"), Rec("Cy", "", "-")}},
        EveryEntryCase{"ALaterEntryMatchesWhatAnEarlierOneMade",
                       {"--every-entry", "--entry", "NAME,,Ann,Bob", "--entry", "NAME,,Bob,Cy"},
                       {Rec("Ann"), Rec("Bob"), Rec("Di")},
                       {Rec("Cy"), Rec("Cy"), Rec("Di")}},
        EveryEntryCase{"AnEarlierEntryIsNotTriedAgainOnWhatALaterOneMade",
                       {"--every-entry", "--entry", "NAME,,Bob,Cy", "--entry", "NAME,,Ann,Bob"},
                       {Rec("Ann")},
                       {Rec("Bob")}},
        EveryEntryCase{"AnEntryIsAppliedOnceWithoutAll",
                       {"--every-entry", "--entry", "NAME,,a,b", "--entry", "NAME,,b,c"},
                       {Rec("aab")},
                       {Rec("cab")}},
        EveryEntryCase{"WithAllEveryOccurrenceOfEachEntry",
                       {"--every-entry", "--all", "--entry", "NAME,,a,b", "--entry", "NAME,,b,c",
                        "--entry", "PHONE,,-,"},
                       {Rec("abab", "555-12-34"), Rec("xyz", "1-2")},
                       {Rec("cccc", "5551234"), Rec("xyz", "12")}},
        EveryEntryCase{"AResultCutToItsFieldIsWhatTheNextEntrySees",
                       {"--every-entry", "--entry", "NAME,,Ann,Annabelle", "--entry",
                        "NAME,,\" Lee\",!", "--entry", "NAME,,le,!"},
                       {Rec("Ann Lee")},
                       {Rec("Annabel!")},
                       0,
                       1},
        EveryEntryCase{"WithRegex",
                       {"--every-entry", "--regex", "--entry", R"(NAME,,^(\w+) (\w+)$,$2 $1)",
                        "--entry", "NAME,C,^smith,Mr", "--entry", R"(PHONE,,^(\d{3})$,555-$1)"},
                       {Rec("Ann Smith", "123"), Rec("Bo Jones", "1234")},
                       {Rec("Mr Ann", "555-123"), Rec("Jones Bo", "1234")}},
        EveryEntryCase{"WithRegexAndAll",
                       {"--every-entry", "--regex", "--all", "--entry", R"(PHONE,,\d,#)", "--entry",
                        "PHONE,,#-,-"},
                       {Rec("Ann", "555-12-34")},
                       {Rec("Ann", "##-#-##")}},
        EveryEntryCase{"ARecordTheOldRecordFileCannotCarryIsLeftWholeAndCountedOnce",
                       {"--every-entry", "--entry", "NAME,,Ann,Bea", "--entry", "PHONE,,5,6"},
                       {Rec("Ann \"A\"", "555"), Rec("Ann", "555"), Rec("\\Ann", "555")},
                       {Rec("Ann \"A\"", "555"), Rec("Bea", "655"), Rec("\\Ann", "555")},
                       1}),
    [](const ::testing::TestParamInfo<EveryEntryCase>& info) {
        // GoogleTest takes only letters, digits and underscores here and wants each name once, so
        // case names are written without blanks or hyphens.
        return std::string(info.param.name);
    });

// These tests write their own data and take no parameter; the empty subclass gives them a suite
// name apart from the table's.
class EveryEntryTest : public EveryEntryFixture {};

// One line per entry's change, each with its field as that entry found and left it; the
// record counted once. The run then makes what the preview listed.
TEST_F(EveryEntryTest, PreviewListsEachEntrysChangeAndCountsTheRecordOnce) {
    WriteFile("PHONES.DTA", Rec("Ann Smith", "555-1234") + Rec("Bo", "555"));
    // The PHONE entry stands between the two NAME entries, so the preview shows whether its lines
    // follow the order of entries or of fields.
    const std::vector<std::string> entries = {
        "--every-entry",  "--entry", "NAME,,Ann,Anna",   "--entry",
        "PHONE,,555,666", "--entry", "NAME,,Smith,Smyth"};
    // A copy, because the real run below needs the same entries without --dry-run.
    std::vector<std::string> options = entries;
    options.push_back("--dry-run");
    const Result preview = Batch(options);
    EXPECT_EQ(preview.status, 0) << preview.err;
    // The third line starts from "Anna Smith", which the first line made. Record 1 has three lines
    // and record 2 has one, yet the total is 2.
    EXPECT_EQ(preview.out,
              "record 1, NAME: \"Ann Smith \" -> \"Anna Smith\"\n"
              "record 1, PHONE: \"555-1234      \" -> \"666-1234      \"\n"
              "record 1, NAME: \"Anna Smith\" -> \"Anna Smyth\"\n"
              "record 2, PHONE: \"555           \" -> \"666           \"\n"
              "records read 2, would change 2\n");
    // Checked before the real run, which would hide a write made by the preview.
    EXPECT_EQ(ReadFile("PHONES.DTA"), Rec("Ann Smith", "555-1234") + Rec("Bo", "555"));
    const Result run = Batch(entries);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFile("PHONES.DTA"), Rec("Anna Smyth", "666-1234") + Rec("Bo", "666"));
}

// In colour, each entry's line marks what that entry changed, and with --all one span runs
// from the first occurrence to the last, so that no change goes unmarked.
TEST_F(EveryEntryTest, InColourEachLineMarksItsWholeChange) {
    const std::string red = "\x1b[31m", green = "\x1b[32m", normal = "\x1b[m";
    WriteFile("PHONES.DTA", Rec("Ann Smith", "555-1234") + Rec("Bo", "1-2-3"));
    const Result everyEntry =
        Batch({"--every-entry", "--entry", "NAME,,Ann,Anna", "--entry", "PHONE,,555,666", "--entry",
               "NAME,,Smith,Smyth", "--dry-run", "--quiet", "--color=always"});
    EXPECT_EQ(everyEntry.status, 0) << everyEntry.err;
    // Only the differing middle is marked. Ann to Anna is a pure insertion, so its old side has no
    // red, and Smith to Smyth marks just the i and the y.
    EXPECT_EQ(everyEntry.out, "record 1, NAME: \"Ann Smith \" -> \"Ann" + green + "a" + normal +
                                  " Smith\"\n" + "record 1, PHONE: \"" + red + "555" + normal +
                                  "-1234      \" -> \"" + green + "666" + normal +
                                  "-1234      \"\n" + "record 1, NAME: \"Anna Sm" + red + "i" +
                                  normal + "th\" -> \"Anna Sm" + green + "y" + normal + "th\"\n");
    // The dry run above left the data as written, so the same two records serve again.
    const Result all =
        Batch({"--all", "--entry", "PHONE,,-,.", "--dry-run", "--quiet", "--color=always"});
    EXPECT_EQ(all.status, 0) << all.err;
    // In "1-2-3" the span covers "-2-", taking in the 2 that did not change.
    EXPECT_EQ(all.out, "record 1, PHONE: \"555" + red + "-" + normal + "1234      \" -> \"555" +
                           green + "." + normal + "1234      \"\n" + "record 2, PHONE: \"1" + red +
                           "-2-" + normal + "3         \" -> \"1" + green + ".2." + normal +
                           "3         \"\n");
}

// A quit between two matches of a later entry leaves the record as it was read, and it is
// not counted as changed, though an entry before had changed the buffer.
TEST_F(EveryEntryTest, AQuitWhileALaterEntryMatchesLeavesTheRecordUnchangedAndUncounted) {
    // A single field of 2000 characters gives one entry enough matches to be interrupted among
    // them.
    WriteFile("PHONES.HDR", "LONG,2000\r\n\x1a");
    const std::string record = testfiles::Record({2000}, {std::string(2000, 'a')}, '#');
    WriteFile("PHONES.DTA", record + record);
    // RunBatch is called directly here so that the test can hand in its own device.
    replace::BatchOptions options;
    options.databaseName = "PHONES";
    options.regex = true;
    options.everyOccurrence = true;
    options.everyEntry = true;
    // The anchored first entry can match just once even with every occurrence asked for, which
    // changes the buffer and leaves 1,999 letters for the second.
    options.entryTexts = {"LONG,,^a,b", "LONG,,a,c"};
    // Far fewer polls than the second entry's 1,999 matches in the first record.
    const auto device = [] {
        auto backend = std::make_unique<console::HeadlessBackend>();
        backend->Signal(50, SIGTERM);
        return backend;
    };
    std::ostringstream out, err;
    // 128 plus the signal number is the status a shell reports for a process ended by that signal.
    EXPECT_EQ(replace::RunBatch(options, device, {out, err, false}), 128 + SIGTERM);
    EXPECT_EQ(ReadFile("PHONES.DTA"), record + record);
    // The interrupted record counts as read but not as changed, and with nothing changed no log is
    // named.
    EXPECT_EQ(err.str(),
              "swapwright: interrupted after record 1; records read 1, changed 0, "
              "no old-record file\n");
}

}  // namespace
}  // namespace replace_test
