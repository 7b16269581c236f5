#pragma once
// The in-memory 80x25 screen: each cell a code page 437 byte and a colour pair, a cursor and
// the current colours. Pure model operations; no device is touched here.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace console {

inline constexpr int kRows = 25;
inline constexpr int kColumns = 80;

struct Cell {
    uint8_t ch = ' ';  // code page 437 byte
    uint8_t fg = 7;    // 0-31; 16 added to 0-15 makes it blink
    uint8_t bg = 0;    // 0-15; shown modulo 8
    bool operator==(const Cell&) const = default;
};

struct Cursor {
    int row = 1;     // 1-25
    int column = 1;  // 1-80
    bool visible = true;
    int start = 13;  // scan lines: 13/15 low cursor, 1/15 tall cursor
    int stop = 15;
    bool operator==(const Cursor&) const = default;
};

struct Screen {
    std::array<Cell, kRows * kColumns> cells{};
    Cursor cursor;
    uint8_t fg = 7;  // current colours for later output
    uint8_t bg = 0;

    Cell& at(int row, int column) { return cells[(row - 1) * kColumns + (column - 1)]; }
    const Cell& at(int row, int column) const { return cells[(row - 1) * kColumns + (column - 1)]; }
};

// Blanks all rows in the current colours; cursor to row 1, column 1.
void ClearScreen(Screen& screen);
void SetColours(Screen& screen, int fg, int bg);
void Locate(Screen& screen, int row, int column);
void Locate(Screen& screen, int row, int column, bool visible);
void Locate(Screen& screen, int row, int column, bool visible, int start, int stop);
// Writes at the cursor in the current colours and leaves the cursor behind the text; a text
// that runs past column 80 goes on at column 1 of the next row. With endLine the cursor then
// moves to column 1 of the next row; ending a line on row 24 or 25 scrolls rows 1-24 up one
// row and leaves the cursor at column 1 of row 24 (row 25 never scrolls).
void WriteText(Screen& screen, std::string_view text, bool endLine);

// Dumps for golden comparisons: the text of each row as UTF-8 (CP437 glyphs, byte 0 as a
// blank), and the colours of a row as runs, e.g. "1-26 0/7, 27-80 7/0".
std::vector<std::string> DumpText(const Screen& screen);
std::string RowText(const Screen& screen, int row);
std::string DumpColourRuns(const Screen& screen, int row);
std::vector<std::string> DumpColours(const Screen& screen);  // DumpColourRuns of every row

// Rows first..last as lines of text for a plain terminal or a file; with ansiColours, each
// colour change is an SGR sequence (with NO_COLOR set, the looks of a monochrome display
// instead of colours) and the line ends with a reset. Trailing blanks in the normal colours
// are dropped.
std::string RenderRows(const Screen& screen, int firstRow, int lastRow, bool ansiColours);

}  // namespace console
