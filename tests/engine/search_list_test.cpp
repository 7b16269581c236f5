/*
 * Checks how search entries are read from a text file, built from form rows, saved and matched to
 * field numbers. The tests share one three-field table, whose order supplies the expected numbers,
 * and one helper that compares an entry member by member. File tests write their input into a
 * temporary directory, while row tests go through a helper that fills a short list out to the
 * whole form. The save test joins these paths: rows become a list, the list becomes a file, and
 * the file must read back as the same list.
 */
#include "engine/search_list.h"

#include <gtest/gtest.h>

#include "dbfile/file_error.h"
#include "dbfile/item_file.h"
#include "fault_file_ops.h"
#include "record_files.h"

namespace {

using engine::PairsRow;
using engine::SearchEntry;
using engine::SearchList;

// A field's place in this list, counted from 1, is the number the tests expect: NAME 1, STREET 2,
// CITY 3. The total is the sum of the widths, 20 + 26 + 14 = 60, so change them together.
dbfile::FieldTable Fields() {
    dbfile::FieldTable fields;
    fields.fields = {{"NAME", 20}, {"STREET", 26}, {"CITY", 14}};
    fields.fieldCount = 3;
    fields.totalLength = 60;
    return fields;
}

void ExpectEntry(const SearchEntry& entry, const std::string& fieldName,
                 const std::string& caseFlag, const std::string& searchText,
                 const std::string& replaceText, int fieldNumber) {
    EXPECT_EQ(entry.fieldName, fieldName);
    EXPECT_EQ(entry.caseFlag, caseFlag);
    EXPECT_EQ(entry.searchText, searchText);
    EXPECT_EQ(entry.replaceText, replaceText);
    EXPECT_EQ(entry.fieldNumber, fieldNumber);
}

TEST(SearchTextFile, ReadsQuotedAndUnquotedItemsAndNormalisesThem) {
    testfiles::TempDir dir;
    testfiles::WriteFile(dir / "S.TXT",
                         "street,C,Elmcrest,Ashdown\r\n"
                         "\"City\",\"c\",\"Oak, St \",\"oak street\"\r\n"
                         "NAME,Y,smith,Smyth\r\n"
                         "phone,,555,556\r\n");
    const SearchList list = engine::ReadSearchTextFile(dir / "S.TXT", Fields());
    ASSERT_EQ(list.entries.size(), 4u);
    ExpectEntry(list.entries[0], "STREET", "C", "ELMCREST", "Ashdown", 2);
    // A lower-case c means exact matching; a quoted text keeps its comma and blanks.
    ExpectEntry(list.entries[1], "CITY", "c", "Oak, St ", "oak street", 3);
    // Y is kept as it stands, and since it is not C, the search text keeps its own case.
    ExpectEntry(list.entries[2], "NAME", "Y", "smith", "Smyth", 1);
    // A name missing from the table still gives an entry, with number 0. Nothing between two
    // commas reads as an empty flag.
    ExpectEntry(list.entries[3], "PHONE", "", "555", "556", 0);
}

TEST(SearchTextFile, KeepsTheFirstHundredEntries) {
    testfiles::TempDir dir;
    std::string text;
    // One entry more than the limit: s101 must be dropped without an error, leaving s100 as the
    // last.
    for (int i = 1; i <= 101; ++i) text += "NAME,,s" + std::to_string(i) + ",r\r\n";
    testfiles::WriteFile(dir / "S.TXT", text);
    const SearchList list = engine::ReadSearchTextFile(dir / "S.TXT", Fields());
    ASSERT_EQ(list.entries.size(), 100u);
    EXPECT_EQ(list.entries.back().searchText, "s100");
}

// Only the blocks that hold the hundred entries are read, however long the file goes on.
TEST(SearchTextFile, ReadsNoFurtherThanTheHundredthEntry) {
    testfiles::TempDir dir;
    std::string text;
    // These lines take 9 * 12 + 90 * 13 + 14 = 1292 bytes, which must fit in one read block for
    // the single read expected below.
    for (int i = 1; i <= 100; ++i) text += "NAME,,s" + std::to_string(i) + ",r\r\n";
    while (text.size() < 64 * dbfile::kItemReadBlock) text += "NAME,,unused,r\r\n";
    testfiles::WriteFile(dir / "S.TXT", text);
    testsupport::FaultFileOps ops;
    const SearchList list = engine::ReadSearchTextFile(dir / "S.TXT", Fields(), ops);
    ASSERT_EQ(list.entries.size(), 100u);
    EXPECT_EQ(list.entries.back().searchText, "s100");
    EXPECT_EQ(ops.calls(testsupport::FaultKind::kRead), 1);
}

TEST(SearchTextFile, EmptyFileGivesEmptyList) {
    testfiles::TempDir dir;
    testfiles::WriteFile(dir / "S.TXT", "");
    EXPECT_TRUE(engine::ReadSearchTextFile(dir / "S.TXT", Fields()).entries.empty());
}

TEST(SearchTextFile, EndingInsideAnEntryIsInputPastEnd) {
    testfiles::TempDir dir;
    // Three of the four items are present, so the file ends inside an entry. An end before the
    // first item, as in the empty file above, is a normal end.
    testfiles::WriteFile(dir / "S.TXT", "NAME,C,ELM");
    try {
        engine::ReadSearchTextFile(dir / "S.TXT", Fields());
        // Without this line the test would pass when nothing is thrown.
        ADD_FAILURE() << "no error raised";
    } catch (const dbfile::FileError& failure) {
        EXPECT_EQ(failure.code(), dbfile::error::kInputPastEnd);
    }
}

// Takes at most kPairsRows rows, since the copy below does not check the index. A given row
// replaces the whole default row, flag included; the others keep an empty name, which marks them
// as never entered.
std::array<PairsRow, engine::kPairsRows> Rows(std::vector<PairsRow> given) {
    std::array<PairsRow, engine::kPairsRows> rows{};
    for (auto& row : rows) row.caseFlag = "C";  // never-entered items hold their initial text
    for (size_t i = 0; i < given.size(); ++i) rows[i] = given[i];
    return rows;
}

TEST(PairsRows, TrimUpperCaseAndStopAtTheFirstNeverEnteredName) {
    struct Case {
        const char* what;
        std::vector<PairsRow> rows;
        std::vector<SearchEntry> expected;
    };
    // Blanks are not the same as an empty string here: a name of twelve blanks was entered and
    // gives an entry with an empty name, while a name of length zero ends the list.
    const std::string blanks12(12, ' ');
    const std::string blanks30(30, ' ');
    const Case cases[] = {
        {"form left untouched: one empty entry",
         {{blanks12, "C", blanks30, blanks30}},
         {{"", "C", "", "", 0}}},
        {"blanks trimmed, search text upper-cased only with C, replace text kept",
         {{"street      ", "C", "  Elmcrest ", " Ashdown  "},
          {"STREET      ", " ", "  Elmcrest ", "Ashdown"}},
         {{"STREET", "C", "ELMCREST", "Ashdown", 2}, {"STREET", " ", "Elmcrest", "Ashdown", 2}}},
        {"rows after a never-entered name are ignored",
         {{"NAME", "C", "a", "b"},
          {"CITY", "C", "c", "d"},
          {"", "C", "", ""},
          {"NAME", "C", "e", "f"}},
         {{"NAME", "C", "A", "b", 1}, {"CITY", "C", "C", "d", 3}}},
        {"an entered blank name is an entry and the list goes on",
         {{"NAME", "C", "a", "b"}, {blanks12, "C", blanks30, blanks30}, {"CITY", "", "x", "y"}},
         {{"NAME", "C", "A", "b", 1}, {"", "C", "", "", 0}, {"CITY", "", "x", "y", 3}}},
        {"an unknown name keeps field number 0",
         {{"ZIP", "C", "1", "2"}},
         {{"ZIP", "C", "1", "2", 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SearchList list = engine::BuildSearchListFromRows(Rows(c.rows), Fields());
        // Must stop the test on a mismatch, because the loop below indexes the entries by the
        // expected count.
        ASSERT_EQ(list.entries.size(), c.expected.size());
        for (size_t i = 0; i < c.expected.size(); ++i) {
            const SearchEntry& e = c.expected[i];
            ExpectEntry(list.entries[i], e.fieldName, e.caseFlag, e.searchText, e.replaceText,
                        e.fieldNumber);
        }
    }
}

TEST(PairsRows, AllFifteenRowsFilled) {
    // With no empty name to stop at, the end of the array has to end the list.
    std::vector<PairsRow> rows(engine::kPairsRows, PairsRow{"CITY", "", "x", "y"});
    EXPECT_EQ(engine::BuildSearchListFromRows(Rows(rows), Fields()).entries.size(), 15u);
}

TEST(SaveFile, WritesFourQuotedItemsALineAndReadsBackTheSameList) {
    testfiles::TempDir dir;
    const SearchList list =
        engine::BuildSearchListFromRows(Rows({{"street", "C", " Elmcrest ", "Ashdown"},
                                              {"CITY", " ", "Oak, St", " Oak Street"},
                                              {"            ", "C", "", ""}}),
                                        Fields());
    engine::WriteSearchTextSaveFile(dir / "SAVE.TXT", list);
    // The quotes keep the comma in "Oak, St" and the blank flag intact. The byte 0x1a after the
    // last line has to be taken as the end of the file on reading, not as the start of a fourth
    // entry.
    EXPECT_EQ(testfiles::ReadFile(dir / "SAVE.TXT"),
              "\"STREET\",\"C\",\"ELMCREST\",\"Ashdown\"\r\n"
              "\"CITY\",\" \",\"Oak, St\",\"Oak Street\"\r\n"
              "\"\",\"C\",\"\",\"\"\r\n\x1a");

    const SearchList back = engine::ReadSearchTextFile(dir / "SAVE.TXT", Fields());
    ASSERT_EQ(back.entries.size(), list.entries.size());
    for (size_t i = 0; i < list.entries.size(); ++i) {
        const SearchEntry& e = list.entries[i];
        // Field numbers are not in the file; they come back by looking up the saved names in the
        // same table.
        ExpectEntry(back.entries[i], e.fieldName, e.caseFlag, e.searchText, e.replaceText,
                    e.fieldNumber);
    }
}

TEST(LookUpFieldNumber, ExactBytesFirstFieldWins) {
    dbfile::FieldTable fields = Fields();
    fields.fields.push_back({"NAME", 3});
    EXPECT_EQ(engine::LookUpFieldNumber("NAME", fields), 1);
    EXPECT_EQ(engine::LookUpFieldNumber("CITY", fields), 3);
    // The lookup neither folds case nor trims, so a name must be normalised before it gets here:
    // "street" finds number 2 only once it has become STREET.
    EXPECT_EQ(engine::LookUpFieldNumber("name", fields), 0);
    EXPECT_EQ(engine::LookUpFieldNumber("NAME ", fields), 0);
}

}  // namespace
