// The option words a shell user brings, given to both built programs in one table: short forms,
// --help and --version wherever they stand, and -- before a word that looks like an option.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "program_run.h"
#include "replace/batch_options.h"
#include "run_fixture.h"
#include "temp_dir.h"

namespace replace_test {
namespace {

struct WordsCase {
    // Becomes part of the test's name through the function at the end of the table, so it has to
    // be unique and made of letters, digits or underscores.
    const char* name;
    // Either "swapwright" or "restora". Their words differ: swapwright names its database with
    // --database, while restora takes the database and the old-record file as bare names.
    std::string program;
    // The order matters. "--version" before "-h" prints the version, and the other way round the
    // usage. A word taken as an option's value is not read as an option: "--database --help" names
    // a database, and the run then fails because --help.HDR does not exist.
    std::vector<std::string> arguments;
    // 0 for a finished run, a preview, or an answered help or version; 1 when the database cannot
    // be found; 2 when the words themselves are wrong.
    int status;
    std::string out;     // standard output ("" for nothing at all)
    // Compared by its beginning, an empty text would match whatever was printed, so a row that
    // expects no output has to leave this false.
    bool outStartsOnly;  // out is only what standard output begins with
    std::string err;     // all of standard error
    bool changed;        // the data file as a run leaves it, else untouched
};
// Lets GoogleTest name the failing row instead of dumping the bytes of the struct. It must stay in
// the same namespace as WordsCase to be found.
void PrintTo(const WordsCase& c, std::ostream* os) {
    *os << c.name;
}

// The C lets ELMCREST match "Elmcrest" in record 1 as well as "ELMCREST" in record 4, while the
// replacement goes in as typed.
const std::string kEntry = "STREET,C,ELMCREST,Ashdown";
// Each line quotes the whole 12-character field with its padding. Ashdown is one letter shorter
// than Elmcrest, so the new text ends with one more blank than the old.
const std::string kPreview =
    "record 1, STREET: \"12 Elmcrest \" -> \"12 Ashdown  \"\n"
    "record 4, STREET: \"ELMCREST Rd \" -> \"Ashdown Rd  \"\n";
// kPreview with the changed text in colour: removed red, inserted green.
const std::string kColouredPreview =
    "record 1, STREET: \"12 \x1b[31mElmcrest\x1b[m \" -> \"12 \x1b[32mAshdown\x1b[m  \"\n"
    "record 4, STREET: \"\x1b[31mELMCREST\x1b[m Rd \" -> \"\x1b[32mAshdown\x1b[m Rd  \"\n";
// A record is 10 characters of name, 12 of street and the closing #, 23 in all. A changed record
// has to keep that length, or the records after it would shift. The entry does not match records 2
// and 3, so they are taken over unchanged.
const std::string kChangedData =
    "Smith     12 Ashdown  #" + kRecord2 + kRecord3 + "Brown     Ashdown Rd  #";

// No shared state is needed between cases, because the test body builds all its files itself.
class OptionWordsTest : public ::testing::TestWithParam<WordsCase> {};

// Runs the program on a prepared folder with its two output streams in files, then compares
// status, output, errors and data. The data check counts for the help and version rows too: one of
// them holds a complete, valid change run before its --help, and the file must still come out
// untouched.
TEST_P(OptionWordsTest, AnsweredAsAShellUserExpects) {
    const WordsCase& c = GetParam();
    // A folder for each case, because the quiet rows rewrite PHONES.DTA, and a row that followed
    // in the same folder would start from changed data.
    testsupport::TempDir dir;
    testsupport::WriteWholeFile(dir / "PHONES.HDR", kPhonesHeader);
    testsupport::WriteWholeFile(dir / "PHONES.DTA", kPhonesData);
    // Restoring it gives the data file the entry kEntry makes.
    testsupport::WriteWholeFile(dir / "P.OLD",
                                "1,\"Smith     12 Ashdown  \"\r\n"
                                "4,\"Brown     Ashdown Rd  \"\r\n\x1a");
    // Separate files show text that went to the wrong stream. A regular file is also not a
    // terminal, which the --color=auto row depends on.
    const int outFd = open((dir / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int errFd = open((dir / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // An assertion that ends the case, since without open files the comparisons below would say
    // nothing about the program.
    ASSERT_GE(outFd, 0);
    ASSERT_GE(errFd, 0);
    // A wrong status is recorded without ending the case, so the descriptors are still closed and
    // the output is compared as well, which usually tells why the status was wrong.
    EXPECT_EQ(RunNamedProgramOn(c.program, dir.path(), c.arguments, outFd, errFd), c.status);
    // The status is already back, so the program has finished writing; the files are read again by
    // path, not through these descriptors.
    close(outFd);
    close(errFd);
    const std::string out = testsupport::ReadWholeFile(dir / "out.txt");
    // When the output is shorter than the expected beginning, substr returns what there is, so the
    // case fails by comparison and does not throw.
    if (c.outStartsOnly) {
        EXPECT_EQ(out.substr(0, c.out.size()), c.out);
    } else {
        EXPECT_EQ(out, c.out);
    }
    // Compared in full for successful rows too, so an unexpected warning fails them.
    EXPECT_EQ(testsupport::ReadWholeFile(dir / "err.txt"), c.err);
    // Previews, answered help and refused words must all leave the data as it was written above;
    // only the quiet runs without -n change it.
    EXPECT_EQ(testsupport::ReadWholeFile(dir / "PHONES.DTA"),
              c.changed ? kChangedData : kPhonesData);
}

// The line end is part of the check, so the first line must hold nothing after the name. The rows
// for restora stop at the blank after its name and leave the rest of that line open.
const std::string kUsage = "Usage: swapwright\n";
// SW_PACKAGE_VERSION must be a string literal, because the compiler joins it to the literals on
// either side. The expected text then follows the macro and needs no edit for a new version.
const std::string kVersion = "swapwright " SW_PACKAGE_VERSION " (1.0e)\n";
const std::string kRestoraVersion = "restora " SW_PACKAGE_VERSION " (1.0e)\n";
// Second line of the messages about wrong words, which go with status 2. A database that cannot be
// found gives status 1 and a message without this line.
const std::string kTryHelp = "Try 'swapwright --help' for more information.\n";
const std::string kRestoraTryHelp = "Try 'restora --help' for more information.\n";
// Kept apart from kPreview because -q drops the summary of a dry run but keeps its list of
// changes: -n expects both, -nq only the list.
const std::string kSummary = "records read 4, would change 2\n";

// Short options may be joined, so -nq and -qn mean the same, but a joined word is refused whole:
// -nx is reported as '-nx' and -n=1 as '-n=1'. A long word is split at the equals sign:
// --quiet=yes is known and told it takes no value, while --frobnicate=1 is reported without its
// value. --help=yes is a mistake too, not a call for help. Of two --color words the last one
// counts, and JSON output stays plain even with always.
INSTANTIATE_TEST_SUITE_P(
    BothPrograms, OptionWordsTest,
    ::testing::Values(
        WordsCase{"RestoraShortHelp", "restora", {"-h"}, 0, "Usage: restora ", true, "", false},
        WordsCase{"RestoraHelpAfterOtherWords",
                  "restora",
                  {"PHONES", "P.OLD", "--help"},
                  0,
                  "Usage: restora ",
                  true,
                  "",
                  false},
        WordsCase{"RestoraVersionAfterAWrongWord",
                  "restora",
                  {"PHONES", "--frobnicate", "--version"},
                  0,
                  "restora " SW_PACKAGE_VERSION " (1.0e)\n",
                  true,
                  "",
                  false},
        WordsCase{"RestoraShortDryRun",
                  "restora",
                  {"-n", "PHONES", "P.OLD"},
                  0,
                  "record 1, STREET: \"12 Elmcrest \" -> \"12 Ashdown  \"\n",
                  true,
                  "",
                  false},
        WordsCase{"RestoraQuiet", "restora", {"-q", "PHONES", "P.OLD"}, 0, "", false, "", true},
        WordsCase{"RestoraAfterTheEndOfOptionsAWordIsAName",
                  "restora",
                  {"--", "-n", "P.OLD"},
                  1,
                  "",
                  false,
                  "restora: File not found: opening -n.HDR for reading\n",
                  false},
        WordsCase{"ShortHelp", "swapwright", {"-h"}, 0, kUsage, true, "", false},
        WordsCase{"HelpAfterOtherWords",
                  "swapwright",
                  {"--database", "PHONES", "--entry", kEntry, "--help"},
                  0,
                  kUsage,
                  true,
                  "",
                  false},
        WordsCase{"ShortHelpBeforeAWrongWord",
                  "swapwright",
                  {"-h", "--database"},
                  0,
                  kUsage,
                  true,
                  "",
                  false},
        WordsCase{"TheFirstOfHelpAndVersionIsAnswered",
                  "swapwright",
                  {"--version", "-h"},
                  0,
                  kVersion,
                  true,
                  "",
                  false},
        WordsCase{"TheFirstOfHelpAndVersionIsAnsweredTheOtherWay",
                  "swapwright",
                  {"-h", "--version"},
                  0,
                  kUsage,
                  true,
                  "",
                  false},
        WordsCase{"VersionAfterAWrongWord",
                  "swapwright",
                  {"--database", "PHONES", "--frobnicate", "--version"},
                  0,
                  kVersion,
                  true,
                  "",
                  false},
        WordsCase{"ShortDryRun",
                  "swapwright",
                  {"--database", "PHONES", "--entry", kEntry, "-n"},
                  0,
                  kPreview + kSummary,
                  false,
                  "",
                  false},
        WordsCase{"Quiet",
                  "swapwright",
                  {"--database", "PHONES", "--entry", kEntry, "--quiet"},
                  0,
                  "",
                  false,
                  "",
                  true},
        WordsCase{"ShortQuietKeepsThePreview",
                  "swapwright",
                  {"-q", "--database", "PHONES", "--entry", kEntry, "-n"},
                  0,
                  kPreview,
                  false,
                  "",
                  false},
        // --color: the changed text in colour where asked; auto is plain in a file.
        WordsCase{"ColourAlwaysMarksTheChangedText",
                  "swapwright",
                  {"--database", "PHONES", "--entry", kEntry, "-n", "--color=always"},
                  0,
                  kColouredPreview + kSummary,
                  false,
                  "",
                  false},
        WordsCase{"ColourAsTheNextWord",
                  "swapwright",
                  {"--database", "PHONES", "--color", "always", "--entry", kEntry, "-nq"},
                  0,
                  kColouredPreview,
                  false,
                  "",
                  false},
        WordsCase{"ColourAutoIsPlainInAFile",
                  "swapwright",
                  {"--database", "PHONES", "--entry", kEntry, "-nq", "--color=auto"},
                  0,
                  kPreview,
                  false,
                  "",
                  false},
        WordsCase{
            "TheLastColourCounts",
            "swapwright",
            {"--color=always", "--database", "PHONES", "--entry", kEntry, "-nq", "--color=never"},
            0,
            kPreview,
            false,
            "",
            false},
        WordsCase{"ColourNeverInJson",
                  "swapwright",
                  {"--database", "PHONES", "--entry", kEntry, "-nq", "--json", "--color=always"},
                  0,
                  "{\"type\":\"change\",\"record\":1,\"field\":\"STREET\",\"entry\":1,"
                  "\"old\":\"12 Elmcrest \",\"new\":\"12 Ashdown  \"}\n"
                  "{\"type\":\"change\",\"record\":4,\"field\":\"STREET\",\"entry\":1,"
                  "\"old\":\"ELMCREST Rd \",\"new\":\"Ashdown Rd  \"}\n",
                  false,
                  "",
                  false},
        WordsCase{"ColourOfAnotherKind",
                  "swapwright",
                  {"--database", "PHONES", "--entry", kEntry, "-n", "--color=blue"},
                  2,
                  "",
                  false,
                  "swapwright: --color takes auto, always or never, not 'blue'\n" + kTryHelp,
                  false},
        WordsCase{"ColourWithoutItsValue",
                  "swapwright",
                  {"--database", "PHONES", "--entry", kEntry, "-n", "--color"},
                  2,
                  "",
                  false,
                  "swapwright: --color needs a value\n" + kTryHelp,
                  false},
        WordsCase{"QuietKeepsFailures",
                  "swapwright",
                  {"-q", "--database", "NOSUCH", "--entry", kEntry},
                  1,
                  "",
                  false,
                  "swapwright: NOSUCH.HDR does not exist; check the database's name (given "
                  "without .HDR) and the folder (File not found)\n",
                  false},
        WordsCase{"AfterTheEndOfOptionsAWordIsAName",
                  "swapwright",
                  {"--database", "PHONES", "--entry", kEntry, "--", "-n"},
                  2,
                  "",
                  false,
                  "swapwright: '-n' is a name without its option; a database is named with "
                  "--database -n\nTry 'swapwright --help' for more information.\n",
                  false},
        WordsCase{"AValueThatLooksLikeHelpIsAValue",
                  "swapwright",
                  {"--database", "--help", "--entry", kEntry},
                  1,
                  "",
                  false,
                  "swapwright: --help.HDR does not exist; check the database's name (given "
                  "without .HDR) and the folder (File not found)\n",
                  false},
        // The usual forms: short options bundled, -V, and a value given to an option that
        // takes none.
        WordsCase{"ShortOptionsBundled",
                  "swapwright",
                  {"--database", "PHONES", "--entry", kEntry, "-nq"},
                  0,
                  kPreview,
                  false,
                  "",
                  false},
        WordsCase{"ShortOptionsBundledTheOtherWay",
                  "swapwright",
                  {"-qn", "--database", "PHONES", "--entry", kEntry},
                  0,
                  kPreview,
                  false,
                  "",
                  false},
        WordsCase{"ABundleWithHelpIsAnswered", "swapwright", {"-nh"}, 0, kUsage, true, "", false},
        WordsCase{"ShortVersion", "swapwright", {"-V"}, 0, kVersion, true, "", false},
        WordsCase{"ShortVersionAfterAWrongWord",
                  "swapwright",
                  {"--frobnicate", "-V"},
                  0,
                  kVersion,
                  true,
                  "",
                  false},
        WordsCase{"ABundleWithALetterThatIsNoOptionIsToldWhole",
                  "swapwright",
                  {"--database", "PHONES", "--entry", kEntry, "-nx"},
                  2,
                  "",
                  false,
                  "swapwright: unknown option '-nx'\n" + kTryHelp,
                  false},
        WordsCase{"ADashAloneIsNoOption",
                  "swapwright",
                  {"--database", "PHONES", "--entry", kEntry, "-"},
                  2,
                  "",
                  false,
                  "swapwright: unknown option '-'\n" + kTryHelp,
                  false},
        WordsCase{"AShortWordWithAValueIsNoOption",
                  "swapwright",
                  {"--database", "PHONES", "--entry", kEntry, "-x=1"},
                  2,
                  "",
                  false,
                  "swapwright: unknown option '-x=1'\n" + kTryHelp,
                  false},
        WordsCase{"AShortOptionGivenAValueIsNoOption",
                  "swapwright",
                  {"--database", "PHONES", "--entry", kEntry, "-n=1"},
                  2,
                  "",
                  false,
                  "swapwright: unknown option '-n=1'\n" + kTryHelp,
                  false},
        WordsCase{"AFlagGivenAValueTakesNone",
                  "swapwright",
                  {"--database", "PHONES", "--entry", kEntry, "--quiet=yes"},
                  2,
                  "",
                  false,
                  "swapwright: --quiet takes no value\n" + kTryHelp,
                  false},
        WordsCase{"HelpGivenAValueTakesNone",
                  "swapwright",
                  {"--help=yes"},
                  2,
                  "",
                  false,
                  "swapwright: --help takes no value\n" + kTryHelp,
                  false},
        WordsCase{"AnUnknownOptionGivenAValueIsUnknown",
                  "swapwright",
                  {"--database", "PHONES", "--entry", kEntry, "--frobnicate=1"},
                  2,
                  "",
                  false,
                  "swapwright: unknown option '--frobnicate'\n" + kTryHelp,
                  false},
        WordsCase{"RestoraShortOptionsBundled",
                  "restora",
                  {"-nq", "PHONES", "P.OLD"},
                  0,
                  kPreview,
                  false,
                  "",
                  false},
        WordsCase{"RestoraShortOptionsBundledTheOtherWay",
                  "restora",
                  {"PHONES", "-qn", "P.OLD"},
                  0,
                  kPreview,
                  false,
                  "",
                  false},
        WordsCase{"RestoraShortVersion",
                  "restora",
                  {"PHONES", "-V"},
                  0,
                  kRestoraVersion,
                  true,
                  "",
                  false},
        WordsCase{"RestoraABundleWithHelpIsAnswered",
                  "restora",
                  {"-qh"},
                  0,
                  "Usage: restora ",
                  true,
                  "",
                  false},
        WordsCase{"RestoraAFlagGivenAValueTakesNone",
                  "restora",
                  {"--dry-run=yes", "PHONES", "P.OLD"},
                  2,
                  "",
                  false,
                  "restora: --dry-run takes no value\n" + kRestoraTryHelp,
                  false},
        WordsCase{"RestoraAShortWordWithAValueIsNoOption",
                  "restora",
                  {"PHONES", "P.OLD", "-n=1"},
                  2,
                  "",
                  false,
                  "restora: unknown option '-n=1'\n" + kRestoraTryHelp,
                  false}),
    [](const ::testing::TestParamInfo<WordsCase>& info) { return std::string(info.param.name); });

// --entry texts come in the locale's encoding: made code page 437 in a UTF-8 locale, taken
// as bytes in another, with a warning when they are UTF-8 all the same.
struct LocaleCase {
    const char* name;
    // The entry is passed as raw bytes: C3 AF is the letter ï in UTF-8, and 8B is the same letter
    // in code page 437. A hex escape in a literal runs on through following hex digits. "\xAFth"
    // ends where intended because t is not one, but a letter from a to f there would be swallowed.
    std::string locale, entry;
    // 2 when the text is refused; 0 otherwise, even if the run gave a warning.
    int status;
    // Text that is valid UTF-8 is repeated in the message as it came, while a byte that is not,
    // such as 8B, is shown as the four characters \x8b.
    std::string err;
    // After a refused entry this is kPhonesData, since the run must stop before it writes.
    std::string data;  // PHONES.DTA afterwards
};
void PrintTo(const LocaleCase& c, std::ostream* os) {
    *os << c.name;
}

// A suite of its own, because these cases vary the locale and one entry text, not the option
// words.
class EntryLocaleTest : public ::testing::TestWithParam<LocaleCase> {};

// Runs only swapwright, without --quiet or a dry run, so that the bytes really written to the data
// file can be compared with those the locale calls for.
TEST_P(EntryLocaleTest, EntryTextsInTheLocalesEncoding) {
    const LocaleCase& c = GetParam();
    testsupport::TempDir dir;
    testsupport::WriteWholeFile(dir / "PHONES.HDR", kPhonesHeader);
    testsupport::WriteWholeFile(dir / "PHONES.DTA", kPhonesData);
    // No row checks standard output here, so the run's summary is discarded.
    const int outFd = open("/dev/null", O_WRONLY);
    const int errFd = open((dir / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(errFd, 0);
    // The locale goes to the run itself, so the result does not depend on the one the tests were
    // started in.
    EXPECT_EQ(RunProgramInLocale(dir.path(), {"--database", "PHONES", "--entry", c.entry}, outFd,
                                 errFd, c.locale),
              c.status);
    close(outFd);
    close(errFd);
    EXPECT_EQ(testsupport::ReadWholeFile(dir / "err.txt"), c.err);
    EXPECT_EQ(testsupport::ReadWholeFile(dir / "PHONES.DTA"), c.data);
}

// The padding shows how the text was read. Converted, the new name is 5 characters and gets 5
// blanks to fill its 10. Taken as bytes in the C locale, the same entry is 6 characters and gets
// 4. The euro sign is valid UTF-8 but has no place in code page 437, so it is refused, not
// replaced by a similar character. The byte 8B is refused in the UTF-8 locale and accepted in the
// C locale.
INSTANTIATE_TEST_SUITE_P(
    Locales, EntryLocaleTest,
    ::testing::Values(
        LocaleCase{"Utf8LocaleConverts", "C.UTF-8", "NAME,,Smith,Sm\xC3\xAFth", 0, "",
                   "Sm\x8Bth     12 Elmcrest #" + kRecord2 + kRecord3 + kRecord4},
        LocaleCase{"Utf8LocaleConvertsTheSearchTextToo", "C.UTF-8", "STREET,,\xC3\x89,E", 0, "",
                   kPhonesData},
        LocaleCase{"Utf8LocaleRefusesACharacterCodePage437Lacks", "C.UTF-8",
                   "NAME,,Smith,Smith \xE2\x82\xAC", 2,
                   "swapwright: --entry 'NAME,,Smith,Smith \xE2\x82\xAC': '\xE2\x82\xAC' "
                   "(U+20AC) has no code page 437 form\n"
                   "Try 'swapwright --help' for more information.\n",
                   kPhonesData},
        LocaleCase{"Utf8LocaleRefusesBytesThatAreNotUtf8", "C.UTF-8", "NAME,,Smith,Sm\x8Bth", 2,
                   "swapwright: --entry 'NAME,,Smith,Sm\\x8bth': byte 0x8B is not "
                   "UTF-8\nTry 'swapwright --help' for more information.\n",
                   kPhonesData},
        LocaleCase{"OtherLocaleTakesBytes", "C", "NAME,,Smith,Sm\x8Bth", 0, "",
                   "Sm\x8Bth     12 Elmcrest #" + kRecord2 + kRecord3 + kRecord4},
        LocaleCase{"OtherLocaleWarnsOfUtf8TakenAsBytes", "C", "NAME,,Smith,Sm\xC3\xAFth", 0,
                   "swapwright: warning: --entry 'NAME,,Smith,Sm\xC3\xAFth' holds UTF-8 text, "
                   "whose bytes are read as code page 437 characters; --utf8 reads it as UTF-8\n",
                   "Sm\xC3\xAFth    12 Elmcrest #" + kRecord2 + kRecord3 + kRecord4}),
    [](const ::testing::TestParamInfo<LocaleCase>& info) { return std::string(info.param.name); });

// --color=auto colours only a terminal's preview, and neither under NO_COLOR nor on a
// terminal that takes no escape sequences.
TEST(ColourChoice, AutoOnlyOnATerminalThatTakesColour) {
    // The conditions are passed as arguments, so the table needs neither a terminal nor a changed
    // environment. The first seven rows take auto. The always row has three reasons against
    // colour, no terminal, NO_COLOR and a dumb terminal, and still gets it; the never row has none
    // and stays plain.
    const struct {
        replace::ColourChoice choice;
        bool terminal;
        // Null stands for a variable that is not set, here and in term. An empty text is judged
        // differently in the two: an empty NO_COLOR does not stop colour, but an empty TERM does.
        const char* noColour;
        const char* term;
        bool colour;
    } cases[] = {
        {replace::ColourChoice::kAuto, true, nullptr, "xterm-256color", true},
        {replace::ColourChoice::kAuto, true, "", "linux", true},  // NO_COLOR empty counts as unset
        {replace::ColourChoice::kAuto, false, nullptr, "xterm", false},
        {replace::ColourChoice::kAuto, true, "1", "xterm", false},
        {replace::ColourChoice::kAuto, true, nullptr, "dumb", false},
        {replace::ColourChoice::kAuto, true, nullptr, "", false},
        {replace::ColourChoice::kAuto, true, nullptr, nullptr, false},
        {replace::ColourChoice::kAlways, false, "1", "dumb", true},
        {replace::ColourChoice::kNever, true, nullptr, "xterm", false},
    };
    for (const auto& c : cases) {
        // Building a std::string from a null pointer is undefined, hence the test on term. The
        // NO_COLOR label shows for an empty value too, so the second row is traced as "linux
        // terminal NO_COLOR" although it expects colour.
        SCOPED_TRACE(std::string(c.term ? c.term : "(no TERM)") + (c.terminal ? " terminal" : "") +
                     (c.noColour ? " NO_COLOR" : ""));
        EXPECT_EQ(replace::UsesColour(c.choice, c.terminal, c.noColour, c.term), c.colour);
    }
}

// What a person sees: on a terminal the changed text stands out, and the rows hold the
// same characters as the lines in a file.
TEST(ColourChoice, APreviewOnATerminalColoursItsChangedText) {
    // The table above checks the decision alone; this test checks that the program applies it to a
    // real preview.
    testsupport::TempDir dir;
    testsupport::WriteWholeFile(dir / "PHONES.HDR", kPhonesHeader);
    testsupport::WriteWholeFile(dir / "PHONES.DTA", kPhonesData);
    // No --color is given, so the two results also show that auto is the default. The q leaves out
    // the summary, and the output is then the preview alone.
    const std::vector<std::string> arguments = {"--database", "PHONES", "--entry", kEntry, "-nq"};
    const struct {
        // The two rows differ only in NO_COLOR: the bare name expects colour, the name with a
        // value expects plain text.
        std::vector<std::string> environment;
        std::string preview;
    } cases[] = {
        {{"TERM=xterm", "NO_COLOR"}, kColouredPreview},
        {{"TERM=xterm", "NO_COLOR=1"}, kPreview},
    };
    for (const auto& c : cases) {
        // The second setting labels the row, so each row needs at least two.
        SCOPED_TRACE(c.environment[1]);
        const SharedTerminalRun run =
            RunOnSharedTerminal(dir.path(), arguments, 80, 0, c.environment);
        EXPECT_EQ(run.status, 0);
        // A copy, because the run is const and the loop below removes characters from the text.
        std::string bytes = run.bytes;
        // The terminal's own line ends.
        for (size_t at; (at = bytes.find("\r\n")) != bytes.npos;) bytes.erase(at, 1);
        // The whole text is compared, so a stray escape sequence or an extra line fails as surely
        // as a missing colour.
        EXPECT_EQ(bytes, c.preview);
    }
}

}  // namespace
}  // namespace replace_test
