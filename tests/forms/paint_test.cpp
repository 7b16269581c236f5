// Painting of items, the cell map, the message line and the double-line box.

#include "form_fixture.h"

namespace forms {
namespace {

using testing_support::FormTest;
using PaintTest = FormTest;

struct PaintCase {
    const char* text;
    const char* code;
    int width;
    const char* shown;
    const char* colours;
};

TEST_F(PaintTest, ItemsShowExactlyWidthCellsInTheColoursOfTheirCode) {
    // U gives 1/0 and R gives 0/7; a B after them selects the bright 9/0 and 8/15. A code that is
    // not known, lower-case u included, falls back to 7/0.
    const PaintCase cases[] = {
        {"ABC", "U", 6, "ABC   ", "1/0"},  {"ABCDEFGH", "R", 4, "ABCD", "0/7"},
        {"", "U", 3, "   ", "1/0"},        {"Hi", "UB", 2, "Hi", "9/0"},
        {"Hi", "RB", 2, "Hi", "8/15"},     {"Label", "", 5, "Label", "7/0"},
        {"Label", "X", 5, "Label", "7/0"}, {"Label", "u", 5, "Label", "7/0"},
    };
    for (const PaintCase& c : cases) {
        SCOPED_TRACE(std::string("text '") + c.text + "' code '" + c.code + "'");
        // None of the codes gives 4/4, so a cell still in these colours was not painted.
        console::SetColours(4, 4);
        console::Clear();
        PaintItem(FormItem{c.text, c.code, 7, 20, static_cast<int16_t>(c.width), 0});
        EXPECT_EQ(Cells(7, 20, c.width), c.shown);
        EXPECT_EQ(Colours(7, 20, c.width), c.colours);
        EXPECT_EQ(Colours(7, 20 + c.width, 1), "4/4") << "painted past its width";
        EXPECT_EQ(CurrentColours(), "7/0");
        EXPECT_FALSE(console::CurrentScreen().cursor.visible);
    }
}

TEST_F(PaintTest, MapOfALaterFormKeepsNoCellOfTheEarlierOne) {
    AddItem("title", "R", 1, 1, 10, 0);
    AddItem("", "U", 5, 31, 10, -2);
    AddItem("", "U", 7, 31, 14, 2);
    AddItem("", "U", 9, 60, 14, 2);
    BuildCellMap(forms);
    // Makes sure the first form did fill the map; otherwise the check for leftovers below would
    // prove nothing.
    ASSERT_EQ(forms.map.at(9, 60), 4);

    // The old items stay in the table, and only the count says how many are in use, so
    // BuildCellMap has to go by the count and clear the earlier cells itself.
    forms.table.itemCount = 0;
    AddItem("heading", "U", 5, 30, 20, 0);  // a label where a field was
    AddItem("", "U", 7, 35, 6, 3);
    AddItem("", "U", 7, 38, 4, 1);  // overlaps item 2: the higher number wins
    BuildCellMap(forms);

    for (int row = 1; row <= kMapRows; ++row) {
        for (int column = 1; column <= 80; ++column) {
            int16_t expected = 0;
            // Item 2 covers columns 35 to 40 and item 3 covers 38 to 41, so item 2 keeps only 35
            // to 37.
            if (row == 7 && column >= 35 && column <= 37) expected = 2;
            if (row == 7 && column >= 38 && column <= 41) expected = 3;
            ASSERT_EQ(forms.map.at(row, column), expected) << "row " << row << " column " << column;
        }
    }
}

TEST_F(PaintTest, MessageBlinksWithABeepAndBlankingRemovesIt) {
    console::Clear();
    ShowMessage("This field is required.");
    EXPECT_EQ(backend->beeps(), 1);
    EXPECT_EQ(Cells(25, 1, 24), "This field is required. ");
    // 17 is colour 1 plus 16 for blinking. The message is 23 characters long, so column 24 must
    // still be plain.
    EXPECT_EQ(Colours(25, 1, 23), "17/0");
    EXPECT_EQ(Colours(25, 24, 1), "7/0");
    EXPECT_EQ(CurrentColours(), "7/0");

    // Blanking has to use 7/0 whatever colours are current, so others are set first.
    console::SetColours(2, 0);
    BlankMessageLine();
    EXPECT_EQ(Cells(25, 1, 79), std::string(79, ' '));
    EXPECT_EQ(Colours(25, 1, 79), "7/0");
    EXPECT_EQ(backend->beeps(), 1);
}

struct BoxCase {
    int width;
    int height;
    std::vector<std::string> rows;  // the box and one cell around it, from (top-1, left-1)
};

TEST_F(PaintTest, BoxIsADoubleFrameAroundAnUntouchedInside) {
    const BoxCase cases[] = {
        {5, 4, {"·······", "·╔═══╗·", "·║···║·", "·║···║·", "·╚═══╝·", "·······"}},
        {2, 2, {"····", "·╔╗·", "·╚╝·", "····"}},
        {2, 3, {"····", "·╔╗·", "·║║·", "·╚╝·", "····"}},
        {4, 2, {"······", "·╔══╗·", "·╚══╝·", "······"}},
    };
    for (const BoxCase& c : cases) {
        SCOPED_TRACE("width " + std::to_string(c.width) + " height " + std::to_string(c.height));
        for (int row = 1; row <= 24; ++row) {
            console::Locate(row, 1);
            // Fills the screen with a visible glyph, so that a cell DrawBox wrongly clears or
            // overwrites, inside or around the frame, shows up in the comparison.
            console::Write(std::string(80, static_cast<char>(250)));  // middle dot
        }
        console::SetColours(3, 0);
        DrawBox(4, 10, c.width, c.height);
        for (size_t i = 0; i < c.rows.size(); ++i) {
            // The box starts at row 4, column 10, so the picture with its margin starts at row 3,
            // column 9.
            EXPECT_EQ(Cells(3 + static_cast<int>(i), 9, c.width + 2), c.rows[i]) << "row " << 3 + i;
        }
        EXPECT_EQ(Colours(4, 10, c.width), "3/0");
        EXPECT_EQ(Colours(3 + c.height, 10, c.width), "3/0");
    }
}

TEST_F(PaintTest, TitleScreenBoxSpansRows3To21AndColumns10To70) {
    console::Clear();
    // The last column is 10 + 61 - 1 = 70 and the last row 3 + 19 - 1 = 21; the two corners leave
    // 59 cells between them.
    DrawBox(3, 10, 61, 19);
    EXPECT_EQ(Cells(3, 10, 61), "╔" + Repeat("═", 59) + "╗");
    EXPECT_EQ(Cells(21, 10, 61), "╚" + Repeat("═", 59) + "╝");
    for (int row = 4; row <= 20; ++row) {
        EXPECT_EQ(Cells(row, 9, 63), " ║" + std::string(59, ' ') + "║ ") << "row " << row;
    }
    EXPECT_EQ(Cells(22, 10, 61), std::string(61, ' '));
}

}  // namespace
}  // namespace forms
