// Search texts as patterns (--regex) and every occurrence replaced (--all) in runs without
// screens: the records, old-record and save files they leave, and the patterns refused.

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "console/headless.h"
#include "record_files.h"
#include "replace/batch.h"
#include "replace/program.h"
#include "three_field_fixture.h"

namespace replace_test {
namespace {

// Checks replacing by pattern and replacing every occurrence through whole runs, comparing the
// bytes of the files left behind. Most cases are rows of records before and after; one test body
// works out from them the data file, the old-record file and the summary that must result. A
// second table holds patterns and replace texts that must be refused while the folder is still
// untouched. Single tests between the two cover what a row cannot express: previews, records that
// cannot be logged, match limits, very long fields and a signal in the middle of a record.
std::string Repeated(const std::string& text, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) all += text;
    return all;
}

using PatternFixture = ThreeFieldFixture;

// One row gives the records before and after, and the test derives the rest. A record that is
// changed into the same text cannot be expressed here: the run would count it as changed, while
// the test takes equal records as unchanged.
struct ChangeCase {
    const char* name;
    // The order of the entries is part of a case, because for each record the first entry of a
    // field that matches is the one used.
    std::vector<std::string> options;  // after --database PHONES
    // Whole records with padding and last byte. The expected values show the widths: NAME 10
    // bytes, PHONE 14 and NOTE 6.
    std::vector<std::string> before;   // the records
    // Needs one record for each in before, in the same order, since the test reads both lists with
    // one index.
    std::vector<std::string> after;
    std::string searchFile = "";  // written as SEARCH.TXT when not empty
    // For example, "Smith" three times is 15 letters for a field of 10, so "SmithSmith" is left
    // and one change counts as cut. The number counts changes, not lost bytes.
    int cut = 0;                  // changes whose result lost text to the field's length
};
// Names the case in GoogleTest's output in place of a dump of its bytes.
void PrintTo(const ChangeCase& c, std::ostream* os) {
    *os << c.name;
}

// Joins the three-field files with a parameter, so each row runs on a fixture object of its own.
class PatternChangeTest : public PatternFixture,
                          public ::testing::WithParamInterface<ChangeCase> {};

// Each case runs with an old-record file, so a row checks both the new value and that the old one
// could be restored. No record in before may hold a double quote: the run would leave it
// unchanged, as a later test shows.
TEST_P(PatternChangeTest, RecordsAndOldRecordFile) {
    const ChangeCase& c = GetParam();
    // The data file is its records one after another with nothing between them, so joining the
    // strings gives its exact contents.
    std::string data, expected;
    std::vector<std::pair<int, std::string>> logged;
    for (size_t i = 0; i < c.before.size(); ++i) {
        data += c.before[i];
        expected += c.after[i];
        // Record numbers start at 1, hence i + 1. What is logged is the image from before the
        // change, and unchanged records leave no entry.
        if (c.after[i] != c.before[i]) logged.emplace_back(i + 1, Image(c.before[i]));
    }
    WriteFile("PHONES.DTA", data);
    if (!c.searchFile.empty()) WriteFile("SEARCH.TXT", c.searchFile);
    std::vector<std::string> options = c.options;
    // Added for each case, and the end of the summary checked below depends on it.
    options.insert(options.end(), {"--old", "PHONES.OLD"});
    const Result result = Batch(options);
    EXPECT_EQ(result.status, 0) << result.err;
    // Some rows hold an entry that is meant to change nothing, such as "n $", which cannot match
    // because patterns see the value without its trailing blanks. The warnings about such entries
    // are taken out first; whatever else was written to the error output still fails the case.
    EXPECT_EQ(WithoutUnchangedEntryWarnings(result.err), "");
    EXPECT_EQ(ReadFile("PHONES.DTA"), expected);
    EXPECT_EQ(ReadFile("PHONES.OLD"), testfiles::OldRecordFile(logged));
    // The count appears in parentheses only when something was cut. With cut at 1 and one changed
    // record the line reads "changed 1 (1 cut), old records in PHONES.OLD".
    const std::string cut = c.cut > 0 ? " (" + std::to_string(c.cut) + " cut)" : "";
    // The first row has four records of which two match, so it expects "records read 4, changed 2,
    // old records in PHONES.OLD".
    EXPECT_EQ(result.out, "records read " + std::to_string(c.before.size()) + ", changed " +
                              std::to_string(logged.size()) + cut +
                              ", old records in PHONES.OLD\n");
}

// The least obvious rows are those with empty matches. For "x*" replaced by "-" in "axb": empty
// before a gives "-a", the x itself gives "-", empty before b gives "-b" and the end gives "-",
// together "-a--b-". In "abc" the pattern "^|\Gb|c" matches empty at 0; the next try stays
// anchored at 0 and fails, so a is copied, then b and c each match: "RaRR". With "(?=(.*))" on
// "ab" the result "<ab>a<b>b<>" has 11 bytes, one too many for NAME, so its last ">" is cut.
INSTANTIATE_TEST_SUITE_P(
    Patterns, PatternChangeTest,
    ::testing::Values(
        ChangeCase{"GroupsByNumber",
                   {"--regex", "--entry", R"(PHONE,,^\(?(\d{3})\)? ?(\d{3})-(\d{4})$,$1-$2-$3)"},
                   {Rec("Ann", "(555) 123-4567"), Rec("Bob", "555 987-6543"),
                    Rec("Cy", "555-987-6543"), Rec("Di", "(555)123-45678")},
                   {Rec("Ann", "555-123-4567"), Rec("Bob", "555-987-6543"),
                    Rec("Cy", "555-987-6543"), Rec("Di", "(555)123-45678")}},
        ChangeCase{"GroupsByNameAndADollar",
                   {"--regex", "--entry", R"(PHONE,,(?<area>\d{3})-(\d+),${area}$$${2})"},
                   {Rec("Ann", "555-1234")},
                   {Rec("Ann", "555$1234")}},
        ChangeCase{"EndAnchorSeesNoTrailingBlanks",
                   {"--regex", "--entry", "NAME,,n $,first", "--entry", "NAME,,n$,second",
                    "--entry", "NOTE,,^$,none"},
                   {Rec("Ann", "", "x"), Rec("Bob", "", "")},
                   {Rec("Ansecond", "", "x"), Rec("Bob", "", "none")}},
        ChangeCase{"EndAnchorIsTheValuesEndNotBeforeAFinalLineFeed",
                   {"--regex", "--entry", "NAME,,n$,X"},
                   {Rec("Ann\n"), Rec("Ann")},
                   {Rec("Ann\n"), Rec("AnX")}},
        ChangeCase{"StartAnchorSeesLeadingBlanks",
                   {"--regex", "--entry", "NAME,,^Ann,X"},
                   {Rec(" Ann"), Rec("Ann")},
                   {Rec(" Ann"), Rec("X")}},
        ChangeCase{
            "CaseFreeForAsciiLettersOnly",
            // Code page 437 letters (0x82 é, 0x90 É) and the bytes whose Latin-1
            // letters differ in case (0xC9, 0xE9) match only themselves.
            {"--regex", "--entry", "NAME,C,^ann,X", "--entry", "NOTE,C,\x82|\xE9|\xC0,Y"},
            {Rec("ANN"), Rec("aNn"), Rec("Bob", "", "\x90\xC9\xE0"), Rec("Cy", "", "\x90\x82")},
            {Rec("X"), Rec("X"), Rec("Bob", "", "\x90\xC9\xE0"), Rec("Cy", "", "\x90Y")}},
        ChangeCase{"CaseFreeClassesAndEscapesKeepTheirMeaning",
                   {"--regex", "--entry", R"(PHONE,C,\d{3}\b,X)", "--entry", "NAME,C,[a-c]+,X"},
                   {Rec("Ann", "555-1234"), Rec("BAD")},
                   {Rec("Ann", "X-1234"), Rec("XD")}},
        ChangeCase{"FirstMatchingEntryWinsAndItsResultIsNotSearchedAgain",
                   {"--regex", "--entry", "NAME,,^Ann,Bob", "--entry", "NAME,,^Bob,Cy"},
                   {Rec("Ann"), Rec("Bob")},
                   {Rec("Bob"), Rec("Cy")}},
        ChangeCase{"ResultLongerThanTheFieldIsCut",
                   {"--regex", "--entry", "NAME,,^(.*)$,$1$1$1"},
                   {Rec("Smith")},
                   {Rec("SmithSmith")},
                   "",
                   1},
        ChangeCase{"ResultShorterIsPadded",
                   {"--regex", "--entry", R"(PHONE,,\s*-\s*,)"},
                   {Rec("Ann", "555 - 12 - 34")},
                   {Rec("Ann", "55512 - 34")}},
        ChangeCase{"OnlyTheFirstMatchWithoutAll",
                   {"--regex", "--entry", R"(PHONE,,\d,#)"},
                   {Rec("Ann", "555-1234")},
                   {Rec("Ann", "#55-1234")}},
        ChangeCase{"EveryMatchWithAll",
                   {"--regex", "--all", "--entry", R"(PHONE,,\d,#)"},
                   {Rec("Ann", "555-1234")},
                   {Rec("Ann", "###-####")}},
        ChangeCase{"EmptyMatchesWithAllAdvanceOneByte",
                   {"--regex", "--all", "--entry", "NAME,,x*,-"},
                   // After a match the next may be empty, before the byte that follows.
                   {Rec("ab"), Rec("axb"), Rec("")},
                   {Rec("-a-b-"), Rec("-a--b-"), Rec("-")}},
        ChangeCase{"EveryMatchEmptyWithAGroupOfTheRestLongBeforeItIsCut",
                   // Before each byte and after the last, the rest of the value in brackets.
                   {"--regex", "--all", "--entry", "NAME,,(?=(.*)),<$1>"},
                   {Rec("abcdefghij"), Rec("ab")},
                   {Rec("<abcdefghi"), Rec("<ab>a<b>b<")},
                   "",
                   2},
        ChangeCase{"EveryMatchCutInTheMiddleOfAReplacement",
                   {"--regex", "--all", "--entry", "NAME,,(.),$1$1$1$$"},
                   {Rec("abcd")},
                   {Rec("aaa$bbb$cc")},
                   "",
                   1},
        ChangeCase{"AReplacementFarLongerThanTheFieldIsCut",
                   // Forty references to the whole value, with and without --all.
                   {"--regex", "--entry", "NAME,,^(.{9})$," + Repeated("-$1", 40), "--entry",
                    "NAME,,^(.{10})$," + Repeated("$$$1", 40), "--all", "--entry",
                    "NOTE,,(.+),<" + Repeated("${1}", 40) + ">"},
                   {Rec("abcdefghi"), Rec("abcdefghij"), Rec("", "", "abcdef")},
                   {Rec("-abcdefghi"), Rec("$abcdefghi"), Rec("", "", "<abcde")},
                   "",
                   3},
        ChangeCase{"EmptyMatchesAtTheEnd",
                   {"--regex", "--all", "--entry", R"(NAME,,\b,|)", "--entry",
                    R"(PHONE,,(?<=\d)$,!)", "--entry", "NOTE,,x*,-"},
                   {Rec("ab cd"), Rec("", "12"), Rec("", "", "abcdef")},
                   {Rec("|ab| |cd|"), Rec("", "12!"), Rec("", "", "-a-b-c")},
                   "",
                   1},
        ChangeCase{"EmptyMatchesNeverSplitATwoByteLineEnd",
                   {"--regex", "--all", "--entry", "NAME,,(*CRLF)x*,-"},
                   {Rec("a\r\nb")},
                   {Rec("-a-\r\n-b-")}},
        ChangeCase{"EmptyMatchesSplitCrLfWhenOnlyLfEndsALine",
                   {"--regex", "--all", "--entry", "NAME,,(*LF)x*,-"},
                   {Rec("a\r\nb")},
                   {Rec("-a-\r-\n-b-")}},
        ChangeCase{"AfterAnEmptyMatchTheNextIsLookedForAnchoredWhereItWas",
                   // Unanchored, the look after the empty match at 0 would skip to "c".
                   {"--regex", "--all", "--entry", R"(NAME,,^|\Gb|c,R)"},
                   {Rec("abc")},
                   {Rec("RaRR")}},
        ChangeCase{"EmptyMatchAfterALookBehindAtTheSearchStart",
                   {"--regex", "--all", "--entry", R"(NAME,,(?<=\G.),|)"},
                   {Rec("abc")},
                   {Rec("a|b|c|")}},
        ChangeCase{"AGroupNameSharedByAlternativesIsTheOneThatMatched",
                   {"--regex", "--entry", "NAME,,(?J)(?<n>A)nn|(?<n>B)ob,<${n}>"},
                   {Rec("Ann"), Rec("Bob")},
                   {Rec("<A>"), Rec("<B>")}},
        ChangeCase{"AGroupNameOfTheLongestLengthIsReferredTo",
                   {"--regex", "--entry",
                    "NAME,,(?<" + std::string(32, 'g') + ">A)nn,${" + std::string(32, 'g') + "}"},
                   {Rec("Ann")},
                   {Rec("A")}},
        ChangeCase{"UnsetGroupIsEmpty",
                   {"--regex", "--entry", "NAME,,^(a)?(B.*),<$1|$2>"},
                   {Rec("Bob")},
                   {Rec("<|Bob>")}},
        ChangeCase{"PatternFromASearchTextFileKeepsItsCase",
                   {"--regex", "--search", "SEARCH.TXT"},
                   {Rec("Ann", "555-1234")},
                   {Rec("Ann", "X-1234")},
                   // Upper-cased, the pattern would read \D{3}\B.
                   "PHONE,C,\\d{3}\\b,X\r\n\x1a"},
        ChangeCase{"Utf8PatternIsCodePage437",
                   {"--regex", "--utf8", "--entry", "NAME,,^M(ü|ue)ller$,[$1]"},
                   {Rec("Mueller"), Rec("M\x81ller"), Rec("M\xC3\xBCller")},
                   {Rec("[ue]"), Rec("[\x81]"), Rec("M\xC3\xBCller")}},
        ChangeCase{"PlainTextsWithAllDoNotOverlap",
                   {"--all", "--entry", "NAME,,aa,b"},
                   {Rec("aaaaa"), Rec("xaay")},
                   {Rec("bba"), Rec("xby")}},
        ChangeCase{"PlainReplaceTextHoldingTheSearchTextIsNotSearchedAgain",
                   {"--all", "--entry", "NAME,,a,aa"},
                   {Rec("a a a")},
                   {Rec("aa aa aa")}},
        ChangeCase{"PlainCaseFreeWithAll",
                   {"--all", "--entry", "NAME,C,elm,X"},
                   {Rec("Elm elM")},
                   {Rec("X X")}},
        ChangeCase{"PlainTextsSeeThePaddingBlanks",
                   {"--all", "--entry", "NAME,,\" \",_"},
                   {Rec("a b")},
                   {Rec("a_b_______")}},
        ChangeCase{"PlainEmptySearchTextWithAll",
                   {"--all", "--entry", "NOTE,,,-"},
                   {Rec("", "", "ab")},
                   {Rec("", "", "-a-b- ")},
                   "",
                   1},
        ChangeCase{"PlainEveryOccurrenceCutInTheMiddleOfAReplacement",
                   {"--all", "--entry", "NAME,,a,xyz", "--entry", "PHONE,,,-"},
                   {Rec("aaaa"), Rec("", "abcdefghijklmn")},
                   {Rec("xyzxyzxyzx"), Rec("", "-a-b-c-d-e-f-g")},
                   "",
                   2},
        ChangeCase{"PlainFirstEntryWinsWithAll",
                   {"--all", "--entry", "NAME,,b,x", "--entry", "NAME,,a,y"},
                   {Rec("abab"), Rec("aa")},
                   {Rec("axax"), Rec("yy")}}),
    [](const ::testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });

// Gives the tests written one by one a suite name of their own on the same three-field files.
class PatternTest : public PatternFixture {};

// The preview and the real run get the same entry, and the values the first one prints must be
// those the second one writes.
TEST_F(PatternTest, PreviewWritesNothingAndTheRunMatchesIt) {
    const std::string data = Rec("Ann", "(555) 123-4567") + Rec("Bob", "555-1234");
    WriteFile("PHONES.DTA", data);
    // Swaps the digits two by two. In "555-1234" the first pair is 55, the third 5 has no digit
    // after it and stays, 12 becomes 21 and 34 becomes 43: "555-2143".
    const std::vector<std::string> entry = {"--regex", "--all", "--entry",
                                            R"(PHONE,,(\d)(\d),$2$1)"};
    std::vector<std::string> options = entry;
    options.push_back("--dry-run");
    // Taken once the data file is in place, so that the comparison after the preview shows a
    // changed file and also a new one.
    const std::map<std::string, std::string> files = FolderFiles();
    const Result preview = Batch(options);
    EXPECT_EQ(preview.status, 0) << preview.err;
    EXPECT_EQ(FolderFiles(), files);
    // Values are shown at the full width of the field, which is why the second has blanks before
    // its closing quote.
    EXPECT_EQ(preview.out,
              "record 1, PHONE: \"(555) 123-4567\" -> \"(555) 213-5476\"\n"
              "record 2, PHONE: \"555-1234      \" -> \"555-2143      \"\n"
              "records read 2, would change 2\n");
    const Result run = Batch(entry);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFile("PHONES.DTA"), Rec("Ann", "(555) 213-5476") + Rec("Bob", "555-2143"));
}

// With an old-record file asked for, a record that could not be undone is skipped rather than
// changed, and the run still ends with status 0.
TEST_F(PatternTest, RecordsTheOldRecordFileCannotCarryAreLeftUnchanged) {
    // The double quote stands in NAME while the entry changes PHONE. The whole record is logged,
    // so a quote in a field the entry never touches is enough to have the record skipped.
    const std::string data = Rec("Ann\"", "555-1234") + Rec("Bob", "555-1234");
    WriteFile("PHONES.DTA", data);
    const Result result =
        Batch({"--regex", "--all", "--entry", R"(PHONE,,\d,#)", "--old", "PHONES.OLD"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(ReadFile("PHONES.DTA"), Rec("Ann\"", "555-1234") + Rec("Bob", "###-####"));
    EXPECT_EQ(ReadFile("PHONES.OLD"),
              testfiles::OldRecordFile({{2, Image(Rec("Bob", "555-1234"))}}));
    // The skipped record is counted apart and is not among the changed ones, so the user learns
    // that a match was left alone.
    EXPECT_EQ(result.out,
              "records read 2, changed 1, 1 skipped (no undo), old records in PHONES.OLD\n");
}

// A result longer than the work buffer the replacing makes it in (the field, the replace
// text and a mark's length) is made reference by reference: the last reference's bytes are
// there, up to the field's end. A record this long cannot be logged, so no old-record file.
TEST_F(PatternTest, AResultLongerThanTheWorkBufferKeepsItsLastReference) {
    // Replaces the fixture's three fields with a single one, so records are now 501 bytes.
    WriteFile("PHONES.HDR", "LONG,500\r\n\x1a");
    const auto record = [](const std::string& value) {
        return testfiles::Record({500}, {value}, '#');
    };
    // Two lengths for the two outcomes of "$1$1X". Twice 400 and the X make 801 bytes, which are
    // cut to the field's 500, so the X is lost. Twice 200 and the X make 401, which fit, so the X
    // must still be there.
    const std::string a400(400, 'a'), a200(200, 'a');
    WriteFile("PHONES.DTA", record(a400) + record(a200));
    const Result result = Batch({"--regex", "--entry", "LONG,,^(a+)$,$1$1X"});
    EXPECT_EQ(result.status, 0) << result.err;
    // The first record ends up as 500 letters a with no X. In the second, the X at byte 401 proves
    // that the text after the last reference was not dropped.
    EXPECT_EQ(ReadFile("PHONES.DTA"), record(std::string(500, 'a')) + record(a200 + a200 + "X"));
}

// Record 1 matches cheaply, record 2 uses up the limit and record 3 would match but is never
// reached. That shows both that earlier changes are kept and that the run stops at the failure.
TEST_F(PatternTest, AMatchThePatternLibraryGivesUpOnEndsTheRunAsAFailureDoes) {
    // Fourteen bytes of a and b give the pattern thousands of ways to fail.
    const std::string data = Rec("", "c") + Rec("", "ababababababab") + Rec("", "c");
    WriteFile("PHONES.DTA", data);
    // (*LIMIT_MATCH=20) at the start of the pattern lowers PCRE2's match limit for this pattern
    // alone, so the failure comes at once and does not depend on the library's default.
    const Result result = Batch(
        {"--regex", "--entry", "PHONE,,(*LIMIT_MATCH=20)(a|b|ab)*[cd],x", "--old", "PHONES.OLD"});
    EXPECT_EQ(result.status, 1);
    // The report names the record, the entry as typed and the pattern within it, so the user can
    // find both the data and the text at fault.
    EXPECT_EQ(result.err,
              "swapwright: matching record 2 of PHONES.DTA: --entry "
              "'PHONE,,(*LIMIT_MATCH=20)(a|b|ab)*[cd],x', pattern "
              "'(*LIMIT_MATCH=20)(a|b|ab)*[cd]': match limit exceeded\n");
    EXPECT_EQ(result.out, "");
    // What was changed before stays changed, and undoable.
    EXPECT_EQ(ReadFile("PHONES.DTA"), Rec("", "x") + Rec("", "ababababababab") + Rec("", "c"));
    // The entry for record 1 must be complete on disk although the run failed, or the change
    // already made could not be undone.
    EXPECT_EQ(ReadFile("PHONES.OLD"), testfiles::OldRecordFile({{1, Image(Rec("", "c"))}}));
}

// Each group repeated is a place to come back to, and a long field holds thousands of them:
// more than the stack that compiled patterns have by default, not more than PCRE2 can do.
TEST_F(PatternTest, AMatchNeedingMoreThanTheCompiledPatternsStackIsStillMade) {
    WriteFile("PHONES.HDR", "LONG,20000\r\n\x1a");
    // Grows by two letters at a time and ends at exactly 19,998. With a "c" at either end, as in
    // the second case, the value fills the field's 20,000 bytes.
    std::string abab;
    while (abab.size() < 19998) abab += "ab";
    // Two cases, because the first match of a value and the later ones under --all must both cope
    // with the deep match.
    struct Case {
        const char* what;
        std::vector<std::string> options;
        std::string value, result;
    };
    // In the first case the group repeats 19,998 times in one match, which turns the whole value
    // into "x". In the second the leading "c" matches with no repeats at all, and the next match
    // takes all the letters and the last "c", hence "xx".
    const Case cases[] = {
        {"the first match", {"--entry", "LONG,,^(a|b)*$,x"}, abab, "x"},
        // Found at once, the first match is "c"; the second takes the rest.
        {"a later match with --all",
         {"--all", "--entry", "LONG,,(a|b)*c,x"},
         "c" + abab + "c",
         "xx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Written anew for each case, as the run before has changed it. The header stays the same
        // for both.
        WriteFile("PHONES.DTA", testfiles::Record({20000}, {c.value}, '#'));
        std::vector<std::string> options = {"--regex"};
        options.insert(options.end(), c.options.begin(), c.options.end());
        const Result result = Batch(options);
        EXPECT_EQ(result.status, 0);
        // Not filtered for warnings here: each entry changes its record, so there is nothing to
        // warn of.
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(ReadFile("PHONES.DTA"), testfiles::Record({20000}, {c.result}, '#'));
    }
}

// A quit signal that arrives while one long value is matched again and again is acted on
// between two of its matches, not after the record: the record is left as it was read.
TEST_F(PatternTest, AQuitSignalEndsEveryOccurrenceOfALongValueBetweenTwoMatches) {
    // Each of the 2,000 letters a is a match of its own, which gives the run many points within
    // one record at which it can notice the signal.
    WriteFile("PHONES.HDR", "LONG,2000\r\n\x1a");
    const std::string record = testfiles::Record({2000}, {std::string(2000, 'a')}, '#');
    WriteFile("PHONES.DTA", record + record);
    // The options are filled in directly and passed to RunBatch, since the test has to supply its
    // own console backend to send the signal.
    replace::BatchOptions options;
    options.databaseName = "PHONES";
    options.regex = true;
    options.everyOccurrence = true;
    options.entryTexts = {"LONG,,a,b"};
    // Far fewer polls than the first record's 2,000 matches.
    const auto device = [] {
        auto backend = std::make_unique<console::HeadlessBackend>();
        // The signal is set to come at 50, well before the first record is finished. If the run
        // looked for signals only between records, record 1 would be changed by the time it
        // stopped.
        backend->Signal(50, SIGTERM);
        return backend;
    };
    std::ostringstream out, err;
    // 128 plus the signal's number is the status shells report for a process ended by a signal.
    EXPECT_EQ(replace::RunBatch(options, device, {out, err, false}), 128 + SIGTERM);
    // Both records are as before: the replacements already made in record 1 were dropped with the
    // unfinished value, so no half-replaced record reaches the file.
    EXPECT_EQ(ReadFile("PHONES.DTA"), record + record);
    // Record 1 counts as read but not as changed, because it was interrupted before its new value
    // was written.
    EXPECT_EQ(err.str(),
              "swapwright: interrupted after record 1; records read 1, changed 0, "
              "no old-record file\n");
}

// One refusal: the options that cause it, the exit status and the complete error output. Its rows
// are bad patterns, bad replace texts and a character that cannot be converted.
struct RefusedCase {
    const char* name;
    std::vector<std::string> options;  // after --database PHONES --old PHONES.OLD --save S.TXT
    int status;
    std::string report;
};
// Prints the case's name when it fails.
void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.name;
}

class PatternRefusedTest : public PatternFixture,
                           public ::testing::WithParamInterface<RefusedCase> {};

// Patterns and replace texts are checked before the run opens anything for writing, so a refusal
// leaves the folder exactly as it was.
TEST_P(PatternRefusedTest, BeforeAnythingIsWritten) {
    const RefusedCase& c = GetParam();
    WriteFile("PHONES.DTA", Rec("Ann", "555-1234"));
    // Taken after the data file is written and before the run, so the last check covers that file
    // and any file the run might have made.
    const std::map<std::string, std::string> files = FolderFiles();
    // Two outputs are asked for in each case, so that creating either of them too early would show
    // up in the folder.
    std::vector<std::string> options = {"--old", "PHONES.OLD", "--save", "S.TXT"};
    options.insert(options.end(), c.options.begin(), c.options.end());
    const Result result = Batch(options);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.err, c.report);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(FolderFiles(), files);
}

// Offsets count from 0 within the pattern or the replace text, not within the whole entry: in
// "a$-" the dollar is at 1. A missing group is told by number or by name, according to how the
// replace text refers to it. A name of 32 letters is a valid reference, as the table above shows,
// but one of 33 is no reference at all, so that row reports the dollar and not an unknown group.
// In the first row the good entry before the bad one goes unmentioned.
INSTANTIATE_TEST_SUITE_P(
    Cases, PatternRefusedTest,
    ::testing::Values(
        RefusedCase{"PatternThatDoesNotCompile",
                    {"--regex", "--entry", "NAME,,Ann,x", "--entry", "PHONE,,(55[5,x"},
                    2,
                    "swapwright: --entry 'PHONE,,(55[5,x', pattern '(55[5': missing "
                    "terminating ] for character class at offset 5\n"},
        RefusedCase{"ReplaceTextNamingAGroupThePatternLacks",
                    {"--regex", "--entry", "PHONE,,(5)5,$2"},
                    2,
                    "swapwright: --entry 'PHONE,,(5)5,$2', pattern '(5)5': the replace text "
                    "refers to group 2, which the pattern lacks\n"},
        RefusedCase{"ReplaceTextNamingANameThePatternLacks",
                    {"--regex", "--entry", "PHONE,,(?<a>5)5,${b}"},
                    2,
                    "swapwright: --entry 'PHONE,,(?<a>5)5,${b}', pattern '(?<a>5)5': the "
                    "replace text refers to a group named b, which the pattern lacks\n"},
        RefusedCase{"DollarStartingNoReference",
                    {"--regex", "--entry", "PHONE,,5,a$-"},
                    2,
                    "swapwright: --entry 'PHONE,,5,a$-', pattern '5': a '$' at offset 1 starts "
                    "no reference\n"},
        RefusedCase{"ReferenceWithoutItsClosingBrace",
                    {"--regex", "--entry", "PHONE,,(5)5,x${1"},
                    2,
                    "swapwright: --entry 'PHONE,,(5)5,x${1', pattern '(5)5': a '$' at offset 1 "
                    "starts no reference\n"},
        RefusedCase{"MarkReferenceOtherThanMark",
                    {"--regex", "--entry", "PHONE,,(*MARK:NAME)5,${*NAME}"},
                    2,
                    "swapwright: --entry 'PHONE,,(*MARK:NAME)5,${*NAME}', pattern "
                    "'(*MARK:NAME)5': a '$' at offset 0 starts no reference\n"},
        RefusedCase{"GroupNameLongerThanAnyGroupCanHave",
                    {"--regex", "--entry",
                     "PHONE,,(?<" + std::string(32, 'g') + ">5)5,${" + std::string(33, 'g') + "}"},
                    2,
                    "swapwright: --entry 'PHONE,,(?<" + std::string(32, 'g') + ">5)5,${" +
                        std::string(33, 'g') + "}', pattern '(?<" + std::string(32, 'g') +
                        ">5)5': a '$' at offset 0 starts no reference\n"},
        RefusedCase{"UnicodeModeAskedForInThePattern",
                    {"--regex", "--entry", "NAME,,(*UTF)Ann,x"},
                    2,
                    "swapwright: --entry 'NAME,,(*UTF)Ann,x', pattern '(*UTF)Ann': using UTF is "
                    "disabled by the application at offset 6\n"},
        RefusedCase{"Utf8ClassWithACharacterCodePage437Lacks",
                    {"--regex", "--utf8", "--entry", "NAME,,[€x],y"},
                    2,
                    "swapwright: --entry 'NAME,,[€x],y': '€' (U+20AC) has no code page 437 form\n"
                    "Try 'swapwright --help' for more information.\n"}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

// Two entries are bad, the second of the search text file and the one on the command line. Only
// the file's is reported, named by file and position where an option would be quoted as typed.
TEST_F(PatternTest, PatternsAreNamedAsOtherRefusedEntriesAre) {
    WriteFile("PHONES.DTA", Rec("Ann", "555-1234"));
    // The pattern holds a comma, which would otherwise end the item, so it stands in quotes. The
    // report shows it without them.
    WriteFile("SEARCH.TXT", "NAME,,Ann,x\r\nNAME,,\"a{2,1}\",x\r\n\x1a");
    const Result result = Batch({"--regex", "--search", "SEARCH.TXT", "--entry", "NAME,,(,x"});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err,
              "swapwright: SEARCH.TXT, entry 2, pattern 'a{2,1}': numbers out of order in {} "
              "quantifier at offset 5\n");
    // The first entry of the file is valid and would have changed this record, so the unchanged
    // data shows that one bad pattern stops the whole run.
    EXPECT_EQ(ReadFile("PHONES.DTA"), Rec("Ann", "555-1234"));
}

}  // namespace
}  // namespace replace_test
