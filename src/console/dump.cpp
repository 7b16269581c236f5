// Text forms of the screen model: golden comparisons in tests, and output for a plain
// terminal or a file.

#include <string>

#include "console/cp437.h"
#include "console/monochrome.h"
#include "console/screen.h"

namespace console {
namespace {

bool SameColours(const Cell& a, const Cell& b) {
    return a.fg == b.fg && a.bg == b.bg;
}

bool IsBlank(const Cell& cell) {
    return cell.ch == ' ' || cell.ch == 0;
}

std::string ColourPair(const Cell& cell) {
    return std::to_string(cell.fg) + "/" + std::to_string(cell.bg);
}

// PC colour order (black, blue, green, cyan, red, magenta, brown, grey) to ANSI order
// (black, red, green, yellow, blue, magenta, cyan, white).
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Without colour (NO_COLOR): the looks of a monochrome display instead.
std::string MonochromeSgr(const Cell& cell) {
    const Monochrome looks = MonochromeOf(cell);
    std::string sgr = "\x1b[0";
    if (looks.bold) sgr += ";1";
    if (looks.underline) sgr += ";4";
    if (looks.blink) sgr += ";5";
    if (looks.reverse) sgr += ";7";
    return sgr + "m";
}

std::string Sgr(const Cell& cell) {
    if (NoColourWanted()) return MonochromeSgr(cell);
    const int fg = cell.fg & 15;
    const int fgCode = (fg < 8 ? 30 : 90) + kAnsiColour[fg & 7];
    const int bgCode = 40 + kAnsiColour[cell.bg & 7];
    std::string sgr = "\x1b[0;" + std::to_string(fgCode) + ";" + std::to_string(bgCode);
    if (cell.fg >= 16) sgr += ";5";
    return sgr + "m";
}

// One past the last column worth showing: trailing blanks go when nothing shows them (in
// plain text, or in the normal colours).
int ShownEnd(const Screen& screen, int row, bool ansiColours) {
    int end = kColumns;
    while (end > 0) {
        const Cell& cell = screen.at(row, end);
        const bool invisible = IsBlank(cell) && (!ansiColours || (cell.fg == 7 && cell.bg == 0));
        if (!invisible) break;
        --end;
    }
    return end;
}

std::string RenderRow(const Screen& screen, int row, bool ansiColours) {
    std::string line;
    const int end = ShownEnd(screen, row, ansiColours);
    for (int column = 1; column <= end; ++column) {
        const Cell& cell = screen.at(row, column);
        if (ansiColours && (column == 1 || !SameColours(cell, screen.at(row, column - 1)))) {
            line += Sgr(cell);
        }
        line += Cp437ToUtf8(cell.ch);
    }
    if (ansiColours && end > 0) line += "\x1b[0m";
    return line;
}

}  // namespace

std::string RowText(const Screen& screen, int row) {
    std::string text;
    for (int column = 1; column <= kColumns; ++column)
        text += Cp437ToUtf8(screen.at(row, column).ch);
    return text;
}

std::vector<std::string> DumpText(const Screen& screen) {
    std::vector<std::string> rows;
    for (int row = 1; row <= kRows; ++row) rows.push_back(RowText(screen, row));
    return rows;
}

std::string DumpColourRuns(const Screen& screen, int row) {
    std::string runs;
    int first = 1;
    for (int column = 2; column <= kColumns + 1; ++column) {
        const Cell& start = screen.at(row, first);
        if (column <= kColumns && SameColours(start, screen.at(row, column))) continue;
        if (!runs.empty()) runs += ", ";
        runs += std::to_string(first) + "-" + std::to_string(column - 1) + " " + ColourPair(start);
        first = column;
    }
    return runs;
}

std::vector<std::string> DumpColours(const Screen& screen) {
    std::vector<std::string> rows;
    for (int row = 1; row <= kRows; ++row) rows.push_back(DumpColourRuns(screen, row));
    return rows;
}

std::string RenderRows(const Screen& screen, int firstRow, int lastRow, bool ansiColours) {
    std::string out;
    for (int row = firstRow; row <= lastRow; ++row)
        out += RenderRow(screen, row, ansiColours) + "\n";
    return out;
}

}  // namespace console
