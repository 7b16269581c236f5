// The screen model: writing, line ends, scrolling, colours, the cursor and the dumps.

#include "console/screen.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using console::Cell;
using console::Screen;

// Marks column 1 of every row with its own letter ('A' for row 1) so that scrolling shows.
Screen MarkedScreen() {
    // Only the characters are changed, so the marked cells keep the starting colours. Row 25 gets
    // 'A' + 24, which is 'Y'.
    Screen screen;
    for (int row = 1; row <= console::kRows; ++row) {
        screen.at(row, 1).ch = static_cast<uint8_t>('A' + row - 1);
    }
    return screen;
}

// Gives column 1 from top to bottom as one string, so the character at index 0 stands for row 1
// and a scroll shows as a shift to the left.
std::string Letters(const Screen& screen) {
    std::string letters;
    for (int row = 1; row <= console::kRows; ++row)
        letters += static_cast<char>(screen.at(row, 1).ch);
    return letters;
}

TEST(ScreenModel, WritesInTheCurrentColoursAndLeavesTheCursorBehindTheText) {
    Screen screen;
    console::SetColours(screen, 12, 1);
    console::Locate(screen, 3, 5);
    console::WriteText(screen, "AB", false);
    // The cells on both sides of the text must still be blank in the starting colours, 7 on 0.
    EXPECT_EQ(screen.at(3, 4), (Cell{' ', 7, 0}));
    EXPECT_EQ(screen.at(3, 5), (Cell{'A', 12, 1}));
    EXPECT_EQ(screen.at(3, 6), (Cell{'B', 12, 1}));
    EXPECT_EQ(screen.at(3, 7), (Cell{' ', 7, 0}));
    EXPECT_EQ(screen.cursor.row, 3);
    EXPECT_EQ(screen.cursor.column, 7);

    // With the line end asked for, the cursor does not stay at column 8 behind the 'C' but goes to
    // the start of row 4.
    console::WriteText(screen, "C", true);
    EXPECT_EQ(screen.at(3, 7), (Cell{'C', 12, 1}));
    EXPECT_EQ(screen.cursor.row, 4);
    EXPECT_EQ(screen.cursor.column, 1);
}

TEST(ScreenModel, EndingALineScrollsRowsOneTo24OnlyFromRows24And25) {
    const std::string unscrolled = "ABCDEFGHIJKLMNOPQRSTUVWXY";
    // The 'A' of row 1 is lost and the 'X' moves up from row 24 to row 23.
    const std::string scrolled = "BCDEFGHIJKLMNOPQRSTUVWX Y";  // row 24 blank, row 25 kept
    const struct {
        int row;
        int rowAfter;
        std::string letters;
    } cases[] = {
        {1, 2, unscrolled}, {12, 13, unscrolled}, {23, 24, unscrolled},
        {24, 24, scrolled}, {25, 24, scrolled},
    };
    // Column 40 is used so that the return to column 1 shows. Row 25 is outside the scrolled area:
    // a line ended there brings the cursor back up to row 24.
    for (const auto& c : cases) {
        SCOPED_TRACE("line ended on row " + std::to_string(c.row));
        Screen screen = MarkedScreen();
        console::Locate(screen, c.row, 40);
        console::WriteText(screen, "", true);
        EXPECT_EQ(Letters(screen), c.letters);
        EXPECT_EQ(screen.cursor.row, c.rowAfter);
        EXPECT_EQ(screen.cursor.column, 1);
    }
}

TEST(ScreenModel, ScrolledInRowTakesTheCurrentColours) {
    Screen screen;
    console::SetColours(screen, 0, 7);
    console::Locate(screen, 24, 1);
    // The line end on row 24 carries the 'x' to row 23 and fills the new row 24 in 0 on 7, across
    // to column 80. Row 25 takes no part and keeps 7 on 0.
    console::WriteText(screen, "x", true);
    EXPECT_EQ(screen.at(23, 1), (Cell{'x', 0, 7}));
    EXPECT_EQ(screen.at(24, 80), (Cell{' ', 0, 7}));
    EXPECT_EQ(screen.at(25, 80), (Cell{' ', 7, 0}));
}

TEST(ScreenModel, TextPastColumn80GoesOnAtColumn1OfTheNextRow) {
    Screen screen;
    console::Locate(screen, 2, 78);
    // Columns 78 to 80 take "123"; "45" goes to row 3, which leaves the cursor at column 3.
    console::WriteText(screen, "12345", false);
    // The offset counts bytes from 0, so column 78 is 77. This holds only while the row is plain
    // ASCII, because other glyphs take several bytes.
    EXPECT_EQ(console::RowText(screen, 2).substr(77), "123");
    EXPECT_EQ(console::RowText(screen, 3).substr(0, 3), "45 ");
    EXPECT_EQ(screen.cursor.row, 3);
    EXPECT_EQ(screen.cursor.column, 3);
}

TEST(ScreenModel, AWrapOnRow24ScrollsAndAFullRowWithItsLineEndIsOneLine) {
    Screen screen = MarkedScreen();
    console::Locate(screen, 24, 76);
    // "vwxyz" fills columns 76 to 80 and the '!' no longer fits. The screen scrolls for it, so the
    // five letters are found on row 23 and the '!' at the start of row 24.
    console::WriteText(screen, "vwxyz!", false);
    EXPECT_EQ(console::RowText(screen, 23).substr(75), "vwxyz");
    EXPECT_EQ(screen.at(24, 1).ch, '!');
    EXPECT_EQ(screen.at(25, 1).ch, 'Y');
    EXPECT_EQ(screen.cursor.row, 24);
    EXPECT_EQ(screen.cursor.column, 2);

    console::Locate(screen, 5, 1);
    // Exactly 80 characters reach the edge without needing a wrap. If the full row and the line
    // end each moved the cursor down, it would be on row 7 instead of 6.
    console::WriteText(screen, std::string(80, '='), true);
    EXPECT_EQ(console::RowText(screen, 5), std::string(80, '='));
    EXPECT_EQ(screen.cursor.row, 6);
    EXPECT_EQ(screen.cursor.column, 1);
}

TEST(ScreenModel, ClearBlanksEveryRowInTheCurrentColoursAndHomesTheCursor) {
    Screen screen = MarkedScreen();
    console::SetColours(screen, 17, 4);
    // Starting from the last cell shows that the whole screen is blanked and not just what follows
    // the cursor.
    console::Locate(screen, 25, 80);
    console::ClearScreen(screen);
    // ASSERT stops at the first wrong cell, where EXPECT could report all 2000.
    for (const Cell& cell : screen.cells) ASSERT_EQ(cell, (Cell{' ', 17, 4}));
    EXPECT_EQ(screen.cursor.row, 1);
    EXPECT_EQ(screen.cursor.column, 1);
}

TEST(ScreenModel, LocateSetsVisibilityAndShapeOnlyWhenGiven) {
    Screen screen;
    console::Locate(screen, 10, 20, false);
    // The fields are row, column, visibility and the two shape values; 13 and 15 are the shape a
    // new screen starts with.
    EXPECT_EQ(screen.cursor, (console::Cursor{10, 20, false, 13, 15}));
    console::Locate(screen, 11, 21, true, 1, 15);
    EXPECT_EQ(screen.cursor, (console::Cursor{11, 21, true, 1, 15}));
    console::Locate(screen, 12, 22);
    // With neither given, the cursor keeps the visibility and shape from the call before.
    EXPECT_EQ(screen.cursor, (console::Cursor{12, 22, true, 1, 15}));
}

TEST(ScreenModel, OutOfRangePositionsAndColoursStayOnTheScreen) {
    Screen screen;
    // A position outside the screen moves to the nearest edge, each coordinate by itself: row 0
    // becomes 1 and column 99 becomes 80.
    console::Locate(screen, 0, 99);
    EXPECT_EQ(screen.cursor.row, 1);
    EXPECT_EQ(screen.cursor.column, 80);
    console::Locate(screen, 40, -3);
    EXPECT_EQ(screen.cursor.row, 25);
    EXPECT_EQ(screen.cursor.column, 1);
    // Colours are not held at the largest value as positions are; they wrap round: 33 is 32 + 1
    // and 17 is 16 + 1, so both become 1.
    console::SetColours(screen, 33, 17);
    EXPECT_EQ(screen.fg, 1);
    EXPECT_EQ(screen.bg, 1);
}

TEST(ScreenDump, RowTextShowsEveryColumnAsItsGlyph) {
    Screen screen;
    console::Locate(screen, 4, 1);
    // The length is given because the text contains a zero byte, which would otherwise end it
    // after the first character.
    console::WriteText(screen, std::string("\x04\x00\xCD\xB3", 4), false);
    const std::string text = console::RowText(screen, 4);
    // Ten bytes are four columns here: three glyphs of three bytes in UTF-8 and one blank.
    EXPECT_EQ(text.substr(0, 10), "♦ ═│");  // byte 0 is a blank
    EXPECT_EQ(console::RowText(screen, 5), std::string(80, ' '));
    EXPECT_EQ(console::DumpText(screen).size(), 25u);
    // The list counts from 0, so row 4 is entry 3.
    EXPECT_EQ(console::DumpText(screen)[3], text);
}

TEST(ScreenDump, ColourRunsNameEachStretchOfOnePair) {
    Screen screen;
    console::SetColours(screen, 0, 7);
    console::Locate(screen, 1, 1);
    // Blanks are enough to make a run, as only the colours are compared and not the characters.
    console::WriteText(screen, std::string(26, ' '), false);
    console::SetColours(screen, 17, 0);
    console::Locate(screen, 2, 5);
    console::WriteText(screen, "!", false);
    console::Locate(screen, 2, 80);
    console::WriteText(screen, "?", false);
    EXPECT_EQ(console::DumpColourRuns(screen, 1), "1-26 0/7, 27-80 7/0");
    // A single cell is still written as a range with equal ends, such as 5-5, and the last run
    // reaches column 80.
    EXPECT_EQ(console::DumpColourRuns(screen, 2), "1-4 7/0, 5-5 17/0, 6-79 7/0, 80-80 17/0");
    EXPECT_EQ(console::DumpColours(screen)[0], "1-26 0/7, 27-80 7/0");
    EXPECT_EQ(console::DumpColours(screen)[24], "1-80 7/0");
}

TEST(ScreenDump, PlainRowsDropTrailingBlanks) {
    Screen screen;
    console::Locate(screen, 2, 3);
    console::SetColours(screen, 0, 7);
    console::WriteText(screen, "Hi   ", false);
    // Without colours even blanks written in 0 on 7 are dropped, and an empty row still gives its
    // line end.
    EXPECT_EQ(console::RenderRows(screen, 1, 3, false), "\n  Hi\n\n");
}

TEST(ScreenDump, AnsiRowsMapPcColoursAndKeepColouredBlanks) {
    const struct {
        int fg, bg;
        // PC colours and ANSI colours have red and blue swapped: PC 1 is ANSI 4, hence 34, and PC
        // 6 is ANSI 3, hence 33. Bright foregrounds count from 90: 14 is 8 + 6 and gives 93.
        // Backgrounds lose their brightness: 12 is 8 + 4 and gives 41. From 16 up a 5 for blink is
        // added, so 26 is 16 + 8 + 2 and gives 92 with 5.
        std::string sgr;
    } cases[] = {
        {1, 0, "0;34;40"},  {6, 0, "0;33;40"},  {3, 5, "0;36;45"},    {7, 12, "0;37;41"},
        {14, 0, "0;93;40"}, {9, 0, "0;94;40"},  {17, 0, "0;34;40;5"}, {26, 0, "0;92;40;5"},
        {0, 7, "0;30;47"},  {15, 0, "0;97;40"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.fg) + "/" + std::to_string(c.bg));
        Screen screen;
        console::WriteText(screen, "a", false);
        console::SetColours(screen, c.fg, c.bg);
        console::WriteText(screen, "b ", false);
        // The row starts in the default pair, changes once at the 'b' and is reset before its line
        // end, so that no colour runs on into the next row.
        EXPECT_EQ(console::RenderRows(screen, 1, 1, true),
                  "\x1b[0;37;40ma\x1b[" + c.sgr + "mb \x1b[0m\n");
    }
}

}  // namespace
