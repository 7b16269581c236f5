// Nothing that a run without screens does is silent: what it refuses, warns of and marks,
// each told in words that say what to do, with the files left byte for byte as told.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "run_fixture.h"

namespace replace_test {
namespace {

// Runs whole command lines against small databases on disk and compares exit status, both outputs
// and the data file with what each case expects. A case is one row of data: its files are laid
// over those of the fixture, its arguments are run once, and a single test body checks the result.
// The texts are compared whole, so a changed word, blank or line end in a message fails its case.
// Record constants not defined here, such as kRecord2, come from the shared fixture, and the
// expected data files are put together from them and the changed records below.
struct MessageCase {
    const char* name;
    // The keys are file names and the values their exact bytes, line ends and end marker included.
    // A case may replace a file of the fixture, as those with their own PHONES.DTA do, or add one
    // beside it, as BIG.HDR and BIG.DTA. An empty map runs on the fixture's files alone.
    std::map<std::string, std::string> files;  // written over the fixture's PHONES
    // Each string is one argument as the program receives it, with no shell in between, so blanks
    // and quotes need no protection: 'STREET,C,,New ' keeps its last blank.
    std::vector<std::string> arguments;
    // In these cases 0 is a run that finished, with or without warnings, 1 a failure found in a
    // file, such as a header that ends too early, and 2 arguments or entries that are refused,
    // such as an unknown field or an empty plain search text.
    int status;
    // The two streams are kept apart: previews and the summary belong to out, warnings and
    // refusals to err. A finished run can fill both, as when lines after the end marker are warned
    // of and the summary still says "changed 2". The refused cases leave out empty.
    std::string out, err;
    // Because an empty string stands for "unchanged", a case cannot expect a data file that was
    // emptied. The bytes are those on disk: "Sm\x8Bth" takes five bytes of NAME and five blanks,
    // the UTF-8 spelling read as bytes takes six and leaves four.
    std::string data;  // PHONES.DTA afterwards; empty: as it was written
};
// GoogleTest finds this function through the namespace of its argument, so it has to stay beside
// the struct. Without it a failing case would be printed as raw bytes.
void PrintTo(const MessageCase& c, std::ostream* os) {
    *os << c.name;
}

// GoogleTest makes a new fixture object for each case, and GetParam() hands the body that case's
// row.
class BatchMessageTest : public RunFixture, public ::testing::WithParamInterface<MessageCase> {};

// The order of the steps matters: the case's files first, then the copy of the data file, then the
// run, then the comparisons. These are EXPECTs, so one failing case shows its status, both outputs
// and its data together.
TEST_P(BatchMessageTest, ToldInWordsWithTheFilesAsTold) {
    const MessageCase& c = GetParam();
    // Files are written before the data file is read below, so that a case's own PHONES.DTA
    // becomes the state to compare with.
    for (const auto& [name, bytes] : c.files) WriteFile(name, bytes);
    // Taken just before the run. Read any earlier, it would hold the fixture's records and the
    // preview cases that bring their own data would fail; read after the run, it would hide a
    // write that should not have happened.
    const std::string data = ReadFile("PHONES.DTA");
    const BatchResult result = RunWithoutScreens(c.arguments);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err);
    // For a preview or a refusal, whose data is left empty, this is the check that the data file
    // was not touched. It looks at PHONES.DTA even where the run names another database.
    EXPECT_EQ(ReadFile("PHONES.DTA"), c.data.empty() ? data : c.data);
}

// A record here is 23 bytes: NAME in 10, STREET in 12 and the closing '#'. "Ashdown" is one letter
// shorter than "Elmcrest", so the rest of the field moves left and one more blank fills its end. A
// constant of any other length would shift the records after it in the expected file.
const std::string kChanged1 = "Smith     12 Ashdown  #";
// The record held "ELMCREST Rd ". The entry that changes it has the case flag C, so it finds both
// this spelling and the "Elmcrest" of record 1, and the replace text goes in as written, whatever
// the case of the text found.
const std::string kChanged4 = "Brown     Ashdown Rd  #";
// The end of the summary for a run that writes but was given no --old. The counts before it differ
// from case to case, as in "changed 2 (1 same text)". A preview's summary ends after its counts,
// so those cases spell out the whole line.
const std::string kSummary = ", no old-record file\n";
const std::string kTryHelp = "Try 'swapwright --help' for more information.\n";

// One byte short of a record of two bytes (a field of one byte and the byte after it) too
// many: 32,768 records.
const std::string kTooManyRecords(2 * 32768, 'x');

// Two records chosen for how much room their streets leave. "12 Elmcrest " has one blank to spare:
// "Ashdownnn", a letter longer than the text it replaces, uses it up and no text is lost, so there
// is no cut mark. "Oaktree Avenue" has 14 characters for a field of 12, so it becomes "Oaktree
// Aven" and is marked. A cut therefore means lost text, not lost padding.
const std::string kTwoStreets = "Smith     12 Elmcrest #Jones     Oak         #";

INSTANTIATE_TEST_SUITE_P(
    Cases, BatchMessageTest,
    ::testing::Values(
        MessageCase{"EmptyPlainSearchText",
                    {},
                    {"--database", "PHONES", "--entry", "STREET,C,,New "},
                    2,
                    "",
                    "swapwright: --entry 'STREET,C,,New ': the search text is empty, which every "
                    "record matches; --regex with the search text ^ inserts at the start on "
                    "purpose\n",
                    ""},
        MessageCase{"LinesAfterTheEndMarker",
                    {{"S.TXT",
                      "STREET,C,ELMCREST,Ashdown\r\n\x1aNAME,,Smith,Smyth\r\n\r\n"
                      "NAME,,Brown,Braun\r\n"}},
                    {"--database", "PHONES", "--search", "S.TXT"},
                    0,
                    "records read 4, changed 2" + kSummary,
                    "swapwright: warning: S.TXT: 2 lines stand after the end marker (byte 26) "
                    "and are not read\n",
                    kChanged1 + kRecord2 + kRecord3 + kChanged4},
        MessageCase{"OneLineAfterTheEndMarker",
                    {{"S.TXT", "STREET,C,ELMCREST,Ashdown\r\n\x1a\x1a\r\nNAME,,Smith,Smyth"}},
                    {"--database", "PHONES", "--search", "S.TXT", "-n"},
                    0,
                    "record 1, STREET: \"12 Elmcrest \" -> \"12 Ashdown  \"\n"
                    "record 4, STREET: \"ELMCREST Rd \" -> \"Ashdown Rd  \"\n"
                    "records read 4, would change 2\n",
                    "swapwright: warning: S.TXT: 1 line stands after the end marker (byte 26) "
                    "and is not read\n",
                    ""},
        MessageCase{"NothingButLineEndsAfterTheEndMarker",
                    {{"S.TXT", "STREET,C,ELMCREST,Ashdown\r\n\x1a\r\n"}},
                    {"--database", "PHONES", "--search", "S.TXT"},
                    0,
                    "records read 4, changed 2" + kSummary,
                    "",
                    kChanged1 + kRecord2 + kRecord3 + kChanged4},
        MessageCase{"Utf8AfterTheEndMarkerIsNoUtf8Text",
                    {{"S.TXT", "STREET,C,ELMCREST,Ashdown\r\n\x1aNAME,,Smith,Sm\xC3\xAFth\r\n"}},
                    {"--database", "PHONES", "--search", "S.TXT"},
                    0,
                    "records read 4, changed 2" + kSummary,
                    "swapwright: warning: S.TXT: 1 line stands after the end marker (byte 26) "
                    "and is not read\n",
                    kChanged1 + kRecord2 + kRecord3 + kChanged4},
        MessageCase{"Utf8SearchTextFileReadAsBytes",
                    {{"S.TXT", "NAME,,Smith,Sm\xC3\xAFth\r\n\x1a"}},
                    {"--database", "PHONES", "--search", "S.TXT"},
                    0,
                    "records read 4, changed 1" + kSummary,
                    "swapwright: warning: S.TXT holds UTF-8 text, whose bytes are read as code "
                    "page 437 characters; --utf8 reads it as UTF-8\n",
                    "Sm\xC3\xAFth    12 Elmcrest #" + kRecord2 + kRecord3 + kRecord4},
        MessageCase{"Utf8SearchTextFileWithUtf8",
                    {{"S.TXT", "NAME,,Smith,Sm\xC3\xAFth\r\n\x1a"}},
                    {"--database", "PHONES", "--search", "S.TXT", "--utf8"},
                    0,
                    "records read 4, changed 1" + kSummary,
                    "",
                    "Sm\x8Bth     12 Elmcrest #" + kRecord2 + kRecord3 + kRecord4},
        MessageCase{"CodePage437SearchTextFile",
                    {{"S.TXT", "NAME,,Smith,Sm\x8Bth\r\n\x1a"}},
                    {"--database", "PHONES", "--search", "S.TXT"},
                    0,
                    "records read 4, changed 1" + kSummary,
                    "",
                    "Sm\x8Bth     12 Elmcrest #" + kRecord2 + kRecord3 + kRecord4},
        MessageCase{"ThreeEntriesThatChangedNothingEachNamed",
                    {},
                    {"--database", "PHONES", "--entry", "NAME,,Nobody,X", "--entry",
                     "STREET,C,ELMCREST,Ashdown", "--entry", "NAME,,Noone,X", "--entry",
                     "NAME,,Nemo,X", "-n"},
                    0,
                    "record 1, STREET: \"12 Elmcrest \" -> \"12 Ashdown  \"\n"
                    "record 4, STREET: \"ELMCREST Rd \" -> \"Ashdown Rd  \"\n"
                    "records read 4, would change 2\n",
                    "swapwright: warning: --entry 'NAME,,Nobody,X' would change no record "
                    "(search text \"Nobody\")\n"
                    "swapwright: warning: --entry 'NAME,,Noone,X' would change no record (search "
                    "text \"Noone\")\n"
                    "swapwright: warning: --entry 'NAME,,Nemo,X' would change no record (search "
                    "text \"Nemo\")\n",
                    ""},
        MessageCase{"MoreThanThreeEntriesThatChangedNothingFoldIntoOneLine",
                    {},
                    {"--database", "PHONES", "--entry", "NAME,,Nobody,X", "--entry", "NAME,,Nul,X",
                     "--entry", "STREET,C,ELMCREST,Ashdown", "--entry", "NAME,,Noone,X", "--entry",
                     "NAME,,Nemo,X", "--entry", "NAME,,Nadie,X"},
                    0,
                    "records read 4, changed 2" + kSummary,
                    "swapwright: warning: entries 1, 2 and 4-6 changed no record (--report "
                    "tells what each entry did)\n",
                    kChanged1 + kRecord2 + kRecord3 + kChanged4},
        MessageCase{"TwoEntriesInARowAreNoRange",
                    {},
                    {"--database", "PHONES", "--entry", "NAME,,Nobody,X", "--entry",
                     "NAME,,Noone,X", "--entry", "STREET,C,ELMCREST,Ashdown", "--entry",
                     "NAME,,Nemo,X", "--entry", "NAME,,Nadie,X"},
                    0,
                    "records read 4, changed 2" + kSummary,
                    "swapwright: warning: entries 1, 2, 4 and 5 changed no record (--report "
                    "tells what each entry did)\n",
                    kChanged1 + kRecord2 + kRecord3 + kChanged4},
        MessageCase{"QuietTellsNoEntryThatChangedNothing",
                    {},
                    {"--database", "PHONES", "--entry", "NAME,,Nobody,X", "--entry",
                     "STREET,C,ELMCREST,Ashdown", "-q"},
                    0,
                    "",
                    "",
                    kChanged1 + kRecord2 + kRecord3 + kChanged4},
        MessageCase{"HeaderWithLineFeedsAlone",
                    {{"PHONES.HDR", "NAME,10\nSTREET,12\n\x1a"}},
                    {"--database", "PHONES", "--entry", "STREET,C,ELMCREST,Ashdown"},
                    1,
                    "",
                    "swapwright: PHONES.HDR ends in the middle of a field: its lines end in LF "
                    "alone, where CR LF is needed (Input past end)\n",
                    ""},
        MessageCase{"SearchTextFileNamedLikeAHeaderEndsMidEntry",
                    {{"list.hdr", "STREET,C,ELMCREST\r\n\x1a"}},
                    {"--database", "PHONES", "--search", "list.hdr"},
                    1,
                    "",
                    "swapwright: list.hdr ends in the middle of an entry: each entry is four "
                    "items (field name, case flag, search text, replace text) separated by "
                    "commas (Input past end)\n",
                    ""},
        MessageCase{"DatabaseNamedWithItsHeaderFile",
                    {},
                    {"--database", "PHONES.HDR", "--entry", "STREET,C,ELMCREST,Ashdown"},
                    2,
                    "",
                    "swapwright: --database takes the database's name without its extension: "
                    "--database PHONES\nTry 'swapwright --help' for more information.\n",
                    ""},
        MessageCase{"DatabaseNamedWithItsDataFile",
                    {},
                    {"--database", "phones.dta", "--entry", "STREET,C,ELMCREST,Ashdown"},
                    2,
                    "",
                    "swapwright: --database takes the database's name without its extension: "
                    "--database phones\nTry 'swapwright --help' for more information.\n",
                    ""},
        MessageCase{"TooManyRecordsNamesTheLimit",
                    {{"BIG.HDR", "A,1\r\n\x1a"}, {"BIG.DTA", kTooManyRecords}},
                    {"--database", "BIG", "--entry", "A,,x,y"},
                    1,
                    "",
                    "swapwright: BIG.DTA is larger than a database can be: it holds more than "
                    "32,767 records (Overflow)\n",
                    ""},
        MessageCase{"AnItemPastTheLengthLimitNamesIt",
                    {{"S.TXT", "STREET,C,ELMCREST,Ashdown\r\nSTREET,," + std::string(300, 'x') +
                                   ",y\r\n\x1a"}},
                    {"--database", "PHONES", "--search", "S.TXT"},
                    1,
                    "",
                    "swapwright: S.TXT ends in the middle of an entry: entry 2 holds an item of "
                    "255 characters or more, counting an opening quote, which is cut there and "
                    "its rest read as the next item; an item holds at most 254 (Input past "
                    "end)\n",
                    ""},
        // Every entry after the first cut is out of step: that one is named.
        MessageCase{"TwoItemsPastTheLengthLimitNameTheFirst",
                    {{"S.TXT", "STREET,C,ELMCREST,Ashdown\r\nSTREET,," + std::string(300, 'x') +
                                   ",y\r\nSTREET,," + std::string(300, 'z') + ",y\r\n\x1a"}},
                    {"--database", "PHONES", "--search", "S.TXT"},
                    1,
                    "",
                    "swapwright: S.TXT ends in the middle of an entry: entry 2 holds an item of "
                    "255 characters or more, counting an opening quote, which is cut there and "
                    "its rest read as the next item; an item holds at most 254 (Input past "
                    "end)\n",
                    ""},
        MessageCase{"AnItemPastTheLengthLimitNamesItWhenAnEntryIsRefused",
                    {{"S.TXT", "STREET,C,\"" + std::string(260, 'x') + "\",y\r\nNAME,a,b\r\n"}},
                    {"--database", "PHONES", "--search", "S.TXT", "--utf8"},
                    2,
                    "",
                    "swapwright: S.TXT, entry 2: database PHONES has no field 'Y'; its fields are "
                    "'NAME', 'STREET' (entry 1 holds an item of 255 characters or more, counting "
                    "an opening quote, which is cut there and its rest read as the next item; an "
                    "item holds at most 254)\n",
                    ""},
        MessageCase{"AStrayWordIsAWrongArgument",
                    {},
                    {"--database", "PHONES", "--entry", "STREET,C,ELMCREST,Ashdown", "PHONES"},
                    2,
                    "",
                    "swapwright: 'PHONES' is a name without its option; a database is named with "
                    "--database PHONES\nTry 'swapwright --help' for more information.\n",
                    ""},
        MessageCase{"SameTextIsAChangeMarkedAndCounted",
                    {},
                    {"--database", "PHONES", "--entry", "STREET,C,ELMCREST,ELMCREST", "-n"},
                    0,
                    "record 1, STREET: \"12 Elmcrest \" -> \"12 ELMCREST \"\n"
                    "record 4, STREET: \"ELMCREST Rd \" -> \"ELMCREST Rd \" (same text)\n"
                    "records read 4, would change 2 (1 same text)\n",
                    "",
                    ""},
        MessageCase{"SameTextCountedInARun",
                    {},
                    {"--database", "PHONES", "--entry", "STREET,C,ELMCREST,ELMCREST"},
                    0,
                    "records read 4, changed 2 (1 same text)" + kSummary,
                    "",
                    "Smith     12 ELMCREST #" + kRecord2 + kRecord3 + kRecord4},
        MessageCase{"CutMarkedWhenTextIsLostNotBlanks",
                    {{"PHONES.DTA", kTwoStreets}},
                    {"--database", "PHONES", "--entry", "STREET,C,ELMCREST,Ashdownnn", "--entry",
                     "STREET,,Oak,Oaktree Avenue", "-n"},
                    0,
                    "record 1, STREET: \"12 Elmcrest \" -> \"12 Ashdownnn\"\n"
                    "record 2, STREET: \"Oak         \" -> \"Oaktree Aven\" (cut)\n"
                    "records read 2, would change 2 (1 cut)\n",
                    "",
                    ""},
        MessageCase{"CutMarkedWithAll",
                    {{"PHONES.DTA", kTwoStreets}},
                    {"--database", "PHONES", "--all", "--entry", "STREET,,e,EEEEEE", "-n"},
                    0,
                    "record 1, STREET: \"12 Elmcrest \" -> \"12 ElmcrEEEE\" (cut)\n"
                    "records read 2, would change 1 (1 cut)\n",
                    "",
                    ""},
        MessageCase{
            "CutAndSameTextMarkedWithRegex",
            {{"PHONES.DTA", kTwoStreets}},
            {"--database", "PHONES", "--regex", "--entry", "STREET,,^(.*)$,$1 and more", "-n"},
            0,
            "record 1, STREET: \"12 Elmcrest \" -> \"12 Elmcrest \" (same text) (cut)\n"
            "record 2, STREET: \"Oak         \" -> \"Oak and more\"\n"
            "records read 2, would change 2 (1 same text, 1 cut)\n",
            "",
            ""},
        MessageCase{"CutCountedInARun",
                    {{"PHONES.DTA", kTwoStreets}},
                    {"--database", "PHONES", "--entry", "STREET,,Oak,Oaktree Avenue"},
                    0,
                    "records read 2, changed 1 (1 cut)" + kSummary,
                    "",
                    "Smith     12 Elmcrest #Jones     Oaktree Aven#"},
        MessageCase{"QuotesAndBackslashesEscapedInAPreview",
                    {{"PHONES.DTA", "Sm\"th\\    Oak         #a\\\"b      Oak         #"}},
                    {"--database", "PHONES", "--entry", "STREET,,Oak,Elm", "-n"},
                    0,
                    "record 1, STREET: \"Oak         \" -> \"Elm         \"\n"
                    "record 2, STREET: \"Oak         \" -> \"Elm         \"\n"
                    "records read 2, would change 2\n",
                    "",
                    ""},
        MessageCase{"QuotesAndBackslashesEscapedInTheValuesShown",
                    {{"PHONES.DTA", "Sm\"th\\    Oak         #a\\\"b      Oak         #"}},
                    {"--database", "PHONES", "--entry", "NAME,,\\,/", "-n"},
                    0,
                    "record 1, NAME: \"Sm\\\"th\\\\    \" -> \"Sm\\\"th/    \"\n"
                    "record 2, NAME: \"a\\\\\\\"b      \" -> \"a/\\\"b      \"\n"
                    "records read 2, would change 2\n",
                    "",
                    ""}),
    [](const ::testing::TestParamInfo<MessageCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace replace_test
