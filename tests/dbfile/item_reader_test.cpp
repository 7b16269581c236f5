// The item reader over bytes in memory: which items a run of bytes gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dbfile/file_error.h"
#include "dbfile/item_file.h"
#include "dbfile/item_parse.h"

namespace {

using namespace std::string_literals;

// Reads items of the given kinds ('T' text, 'I' integer) and shows each as text, so that one
// table holds both kinds.
std::vector<std::string> ReadItems(std::string_view data, std::string_view kinds,
                                   size_t& position) {
    std::vector<std::string> items;
    for (const char kind : kinds) {
        // The letter after the colon is the fallback: a kind other than 'T' is read as an integer.
        // Both readers move position on, so each item starts where the one before it ended.
        items.push_back(kind == 'T' ? dbfile::ParseTextItem(data, position)
                                    : std::to_string(dbfile::ParseIntegerItem(data, position)));
    }
    return items;
}

// Turns the throwing readers into a comparable number, 0 meaning that nothing was thrown. Only
// FileError is caught; another exception goes on to the test framework and fails the test.
int ErrorCodeOf(auto&& read) {
    try {
        read();
    } catch (const dbfile::FileError& failure) {
        return failure.code();
    }
    return 0;
}

// One row of a table: kinds holds one letter for each entry of items, in the order read. Data with
// a NUL needs the s suffix on its literal, since a plain literal would end at the NUL.
struct ItemCase {
    const char* what;
    std::string data;
    std::string kinds;
    std::vector<std::string> items;
};

class ItemReader : public ::testing::TestWithParam<ItemCase> {};

// Each case reads every item of its data: a further text item finds no data left.
TEST_P(ItemReader, GivesTheItemsAndConsumesAllData) {
    const ItemCase& c = GetParam();
    size_t position = 0;
    EXPECT_EQ(ReadItems(c.data, c.kinds, position), c.items) << c.what;
    // Goes on from the position ReadItems left. Had the last item left its line end unread, this
    // call would give an empty item and the code would be 0, because a line end on its own is an
    // empty item.
    EXPECT_EQ(ErrorCodeOf([&] { dbfile::ParseTextItem(c.data, position); }),
              dbfile::error::kInputPastEnd)
        << c.what;
}

// Hands the data over one byte at a time, as a file read in blocks does at a block boundary.
struct OneByteWindows : dbfile::itemparse::Source {
    std::string_view data;
    size_t handed = 0;
    bool Refill(dbfile::itemparse::Input& in) override {
        // False tells the reader that the data has ended. It stays false on further calls, since
        // handed no longer changes.
        if (handed >= data.size()) return false;
        // The index is used before it is raised, so the first call hands over byte 0. The window
        // only points into the case's data, which outlives the source. The position counts within
        // the window and must go back to 0 with each new one.
        in.window = data.substr(handed++, 1);
        in.position = 0;
        return true;
    }
};

// The reader never looks back past a window: every item reads the same however the data is
// cut into windows.
TEST_P(ItemReader, GivesTheSameItemsThroughWindowsOfOneByte) {
    const ItemCase& c = GetParam();
    OneByteWindows source;
    source.data = c.data;
    // Starts with an empty window, so that even the first byte has to come through Refill.
    dbfile::itemparse::Input in{{}, 0, &source};
    std::vector<std::string> items;
    for (const char kind : c.kinds) {
        if (kind == 'T') {
            dbfile::TextItem item;
            // These readers return the error code instead of throwing it. An error ends the test
            // here, as the items after it would be read from the wrong place.
            ASSERT_EQ(dbfile::itemparse::ParseText(in, item), 0) << c.what;
            items.push_back(item.text);
        } else {
            dbfile::IntegerItem item;
            ASSERT_EQ(dbfile::itemparse::ParseInteger(in, item), 0) << c.what;
            items.push_back(std::to_string(item.value));
        }
    }
    EXPECT_EQ(items, c.items) << c.what;
    dbfile::TextItem rest;
    EXPECT_EQ(dbfile::itemparse::ParseText(in, rest), dbfile::error::kInputPastEnd) << c.what;
}

// A closing quote ends its item even without a comma: "ab"cd,ef gives ab, then cd, then ef. Blanks
// and one comma or line end after the quote belong to the quoted item, so they make no empty item
// of their own. Outside quotes LF is dropped and CR ends the item; inside quotes both are kept. A
// comma at the very end opens no further item: "," holds one empty item.
const ItemCase kTextCases[] = {
    {"quoted comma", "\"Smith, John\",12\r\n", "TI", {"Smith, John", "12"}},
    {"blanks around an unquoted item", "   abc   ,x\r\n", "TT", {"abc", "x"}},
    {"text after a closing quote", "\"ab\"cd,ef\r\n", "TTT", {"ab", "cd", "ef"}},
    {"blanks then comma after a quote", "\"a\"   ,b\r\n", "TT", {"a", "b"}},
    {"empty line", "\r\nabc\r\n", "TT", {"", "abc"}},
    {"empty last line", "abc\r\n\r\n", "TT", {"abc", ""}},
    {"CR alone ends an item", "ab\rcd", "TT", {"ab", "cd"}},
    {"LF alone runs on", "ab\ncd,ef\r\n", "TT", {"abcd", "ef"}},
    {"LF CR runs on", "ab\n\rcd\r\n", "T", {"abcd"}},
    {"NUL passed over", "a\0b,\"c\0d\"\r\n"s, "TT", {"ab", "cd"}},
    {"NUL before an opening quote", " \0 \"a,b\",c\r\n"s, "TT", {"a,b", "c"}},
    {"NUL before the comma after a quote", "\"a\" \0 ,b\r\n"s, "TT", {"a", "b"}},
    {"NUL before the line end after a quote", "\"a\"\0\r\nb"s, "TT", {"a", "b"}},
    {"NUL after the blank that ends an integer", "12 \0,34\r\n"s, "II", {"12", "34"}},
    {"trailing tab stays, leading tab goes", "\tab\t ,x", "TT", {"ab\t", "x"}},
    {"quoted blanks stay", "\"  a  \"", "T", {"  a  "}},
    {"quoted line end", "\"a\r\nb\"\r\n", "T", {"a\r\nb"}},
    {"last item without line end", "abc", "T", {"abc"}},
    {"quote never closed", "\"abc", "T", {"abc"}},
    {"empty quoted item", "\"\",\"\"\r\n", "TT", {"", ""}},
    {"comma alone", ",", "T", {""}},
};
// Both parameterized tests run over each table, so a row added here is read once as a whole and
// once byte by byte.
INSTANTIATE_TEST_SUITE_P(Text, ItemReader, ::testing::ValuesIn(kTextCases));

// The value is rounded after the exponent is applied: 25d-1 is 2.5 and gives 3. Hex and octal give
// a 16-bit pattern read as signed, so &HFFFF is 65535 - 65536 = -1; & without a letter is octal,
// so &17 is 8 + 7 = 15. Where the number stops early, as in 1.2.3 or 12abc, the rest of the item
// is still consumed, or the check for no data left would fail.
const ItemCase kIntegerCases[] = {
    {"digits then letters", "12abc\r\n", "I", {"12"}},
    {"empty item", ",5", "II", {"0", "5"}},
    {"half rounds away from zero", "10.5,-2.5,0.5,-0.4", "IIII", {"11", "-3", "1", "0"}},
    {"limits", "32767,-32768", "II", {"32767", "-32768"}},
    {"blank ends an integer item", "12 34,56\r\n", "III", {"12", "34", "56"}},
    {"blanks after the blank terminator", "12   ,34\r\n", "II", {"12", "34"}},
    {"tabs and LFs between digits", "\t4\t2\n7", "I", {"427"}},
    {"sign", "+7,-0", "II", {"7", "0"}},
    {"exponent E and D", "1.5E1,25d-1,-1e2,12E", "IIII", {"15", "3", "-100", "12"}},
    {"hex and octal patterns",
     "&HFFFF,&h10,&O17,&o7,&17,&H",
     "IIIIII",
     {"-1", "16", "15", "7", "15", "0"}},
    {"second point ends the number", "1.2.3", "I", {"1"}},
    {"no digits", ".,-", "II", {"0", "0"}},
    {"quoted integer reads as 0", "\"12\"", "I", {"0"}},
    {"tiny exponent", "5E-400", "I", {"0"}},
    {"LF CR inside an integer item", "1\n\r2", "I", {"12"}},
};
INSTANTIATE_TEST_SUITE_P(Integer, ItemReader, ::testing::ValuesIn(kIntegerCases));

// An item takes at most 255 characters, and the opening quote counts as one. With 254 letters the
// quote makes 255, and the closing quote and comma after them are still consumed. With 255 letters
// the item is cut after 254, and the last letter and the closing quote are read as an unquoted
// item. A comma or line end right after the 255th character belongs to the full item, so y comes
// next and not an empty item.
const ItemCase kLimitCases[] = {
    {"300 unquoted characters",
     std::string(300, 'x') + "\r\n",
     "TT",
     {std::string(255, 'x'), std::string(45, 'x')}},
    {"comma right after the 255th character",
     std::string(255, 'x') + ",y",
     "TT",
     {std::string(255, 'x'), "y"}},
    {"line end right after the 255th character",
     std::string(255, 'x') + "\r\ny",
     "TT",
     {std::string(255, 'x'), "y"}},
    {"254 characters between quotes",
     "\"" + std::string(254, 'a') + "\",b",
     "TT",
     {std::string(254, 'a'), "b"}},
    {"255 characters between quotes",
     "\"" + std::string(255, 'a') + "\"",
     "TT",
     {std::string(254, 'a'), "a\""}},
    {"NUL does not count", std::string(255, 'x') + "\0\0,y"s, "TT", {std::string(255, 'x'), "y"}},
};
INSTANTIATE_TEST_SUITE_P(LengthLimit, ItemReader, ::testing::ValuesIn(kLimitCases));

struct ErrorCase {
    std::string data;
    char kind;
    int code;
};

TEST(ItemReaderErrors, NoDataIsInputPastEndAndOutOfRangeIsOverflow) {
    // The overflow rows lie just past the range or far beyond it: 32767.5 rounds to 32768, and
    // &H10000 and &O200000 are both 65536, one more than 16 bits hold. Blanks alone count as no
    // data, unlike a lone comma, which gives an empty item or 0.
    const ErrorCase cases[] = {
        {"", 'T', dbfile::error::kInputPastEnd},
        {"   ", 'T', dbfile::error::kInputPastEnd},
        {"", 'I', dbfile::error::kInputPastEnd},
        {"  ", 'I', dbfile::error::kInputPastEnd},
        {"32768", 'I', dbfile::error::kOverflow},
        {"-32769", 'I', dbfile::error::kOverflow},
        {"32767.5", 'I', dbfile::error::kOverflow},
        {"1E5", 'I', dbfile::error::kOverflow},
        {"&H10000", 'I', dbfile::error::kOverflow},
        {"&O200000", 'I', dbfile::error::kOverflow},
        {"1E999999", 'I', dbfile::error::kOverflow},
        // NUL is passed over like a blank before an item, so only NULs are no data at all.
        {" \0\0"s, 'T', dbfile::error::kInputPastEnd},
    };
    for (const ErrorCase& c : cases) {
        size_t position = 0;
        // The kinds string has a single letter, so one item is read and the code can come from
        // that item only.
        EXPECT_EQ(ErrorCodeOf([&] { ReadItems(c.data, std::string(1, c.kind), position); }), c.code)
            << c.data;
    }
}

TEST(ItemReaderDetails, TellsQuotedClosedAndCutItemsApart) {
    struct Case {
        std::string data;
        bool quoted, closed, cut;
    };
    // An unquoted item counts as closed; closed is false only where the data ends inside quotes.
    // The item of 300 letters is closed although its quote was not reached, because the length
    // limit ended it and not the end of the data.
    const Case cases[] = {
        {"\"abc\"", true, true, false},
        {"\"abc", true, false, false},
        {"abc", false, true, false},
        {"\"" + std::string(300, 'a') + "\"", true, true, true},
    };
    for (const Case& c : cases) {
        size_t position = 0;
        const dbfile::TextItem item = dbfile::ParseTextItemDetailed(c.data, position);
        EXPECT_EQ(item.quoted, c.quoted) << c.data;
        EXPECT_EQ(item.closed, c.closed) << c.data;
        EXPECT_EQ(item.cut, c.cut) << c.data;
    }
}

}  // namespace
