#include "console/screen.h"

#include <algorithm>

namespace console {
namespace {

constexpr int kLastScrollingRow = 24;  // row 25, the message line, never scrolls

Cell Blank(const Screen& screen) {
    return Cell{' ', screen.fg, screen.bg};
}

void ScrollUp(Screen& screen) {
    const auto rowStart = [&screen](int row) {
        return screen.cells.begin() + (row - 1) * kColumns;
    };
    std::copy(rowStart(2), rowStart(kLastScrollingRow + 1), rowStart(1));
    std::fill(rowStart(kLastScrollingRow), rowStart(kLastScrollingRow + 1), Blank(screen));
}

void EndLine(Screen& screen) {
    Cursor& cursor = screen.cursor;
    cursor.column = 1;
    if (cursor.row >= kLastScrollingRow) {
        ScrollUp(screen);
        cursor.row = kLastScrollingRow;
    } else {
        ++cursor.row;
    }
}

}  // namespace

void ClearScreen(Screen& screen) {
    screen.cells.fill(Blank(screen));
    screen.cursor.row = 1;
    screen.cursor.column = 1;
}

// Colour numbers outside the PC's ranges keep only the bits the PC kept.
void SetColours(Screen& screen, int fg, int bg) {
    screen.fg = static_cast<uint8_t>(fg & 31);
    screen.bg = static_cast<uint8_t>(bg & 15);
}

void Locate(Screen& screen, int row, int column) {
    screen.cursor.row = std::clamp(row, 1, kRows);
    screen.cursor.column = std::clamp(column, 1, kColumns);
}

void Locate(Screen& screen, int row, int column, bool visible) {
    Locate(screen, row, column);
    screen.cursor.visible = visible;
}

void Locate(Screen& screen, int row, int column, bool visible, int start, int stop) {
    Locate(screen, row, column, visible);
    screen.cursor.start = start & 31;
    screen.cursor.stop = stop & 31;
}

// Writing column 80 moves the cursor on at once (on rows 24 and 25 that scrolls), as the PC
// did; a line end right after such a wrap adds no second one, so a full row is one line.
void WriteText(Screen& screen, std::string_view text, bool endLine) {
    Cursor& at = screen.cursor;
    // Most texts end left of column 80 (the progress screen writes some at every record):
    // nothing wraps, so the cells are filled in one run.
    if (at.column + static_cast<int>(text.size()) <= kColumns) {
        // The colours read once: to the compiler a store into a cell might change them.
        const uint8_t fg = screen.fg;
        const uint8_t bg = screen.bg;
        Cell* cell = &screen.at(at.row, at.column);
        for (const char ch : text) *cell++ = Cell{static_cast<uint8_t>(ch), fg, bg};
        at.column += static_cast<int>(text.size());
        if (endLine) EndLine(screen);
        return;
    }
    bool justWrapped = false;
    for (const char ch : text) {
        Cursor& cursor = screen.cursor;
        screen.at(cursor.row, cursor.column) = Cell{static_cast<uint8_t>(ch), screen.fg, screen.bg};
        justWrapped = cursor.column == kColumns;
        if (justWrapped) {
            EndLine(screen);
        } else {
            ++cursor.column;
        }
    }
    if (endLine && !justWrapped) EndLine(screen);
}

}  // namespace console
