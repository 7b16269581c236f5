// Painting of items, the cell map, the message line and the double-line box.

#include <string>

#include "console/console.h"
#include "forms/form.h"

namespace forms {
namespace {

// Blue shows underlined on a monochrome adapter, so the underline attributes are blues.
constexpr console::ColourPair kUnderlineColours{1, 0};
constexpr console::ColourPair kUnderlineBrightColours{9, 0};
constexpr console::ColourPair kReverseBrightColours{8, 15};

// Codes are compared as whole strings, so "UB" never falls into the "U" case and the order of the
// tests does not matter.
console::ColourPair ColoursOf(std::string_view attributeCode) {
    if (attributeCode == attribute::kUnderline) return kUnderlineColours;
    if (attributeCode == attribute::kUnderlineBright) return kUnderlineBrightColours;
    if (attributeCode == attribute::kReverse) return console::colour::kBar;
    if (attributeCode == attribute::kReverseBright) return kReverseBrightColours;
    return console::colour::kNormal;
}

// These values lie above 127, outside the range of a signed char, hence the casts.
constexpr char kDoubleTopLeft = static_cast<char>(201);
constexpr char kDoubleTopRight = static_cast<char>(187);
constexpr char kDoubleBottomLeft = static_cast<char>(200);
constexpr char kDoubleBottomRight = static_cast<char>(188);
constexpr char kDoubleHorizontal = static_cast<char>(205);
constexpr char kDoubleVertical = static_cast<char>(186);

void WriteChar(int row, int column, char ch) {
    console::Locate(row, column);
    console::Write(std::string(1, ch));
}

}  // namespace

// The colours stay in force for whatever is written next, so callers go back to the normal pair
// when done. The editor passes an item's code with kBright appended for the field being edited.
void SelectColours(std::string_view attributeCode) {
    console::SetColours(ColoursOf(attributeCode));
}

void PaintItem(const FormItem& item) {
    std::string shown = item.text;
    // Pads or cuts a copy, so that exactly width cells are written and nothing of a longer earlier
    // value stays on screen: "AB" in a field of width 5 goes out with three blanks. The item's own
    // text is not changed.
    shown.resize(static_cast<size_t>(item.width), ' ');
    console::Locate(item.row, item.column, false);
    SelectColours(item.attributeCode);
    console::Write(shown);
    console::SetColours(console::colour::kNormal);
}

// Turns the table into the map that the run loop's scans search for the next field. RunForm only
// reads the map, so it has to be built again after items are moved, added or replaced.
void BuildCellMap(Forms& forms) {
    // Cleared first, or cells of fields that are gone would still name them.
    forms.map = CellMap{};
    for (int i = 1; i <= forms.table.itemCount; ++i) {
        const FormItem& item = forms.table.items[i];
        if (item.kind == item_kind::kLabel) continue;
        for (int j = 1; j <= item.width; ++j) {
            // Rows and columns count from 1 and so does j, hence the 2: a field at column 10 of
            // width 3 fills indexes 9 to 11. Indexes are not checked, so an entry field must lie
            // wholly within the map. Where two fields overlap, the later one takes the cell.
            forms.map.cells[item.row - 1][item.column + j - 2] = static_cast<int16_t>(i);
        }
    }
}

void ShowMessage(std::string_view text) {
    console::Beep();
    // Row 25 lies below the 24 rows of the map, so a message covers no entry field.
    console::Locate(25, 1);
    console::SetColours(console::colour::kMessage);
    console::Write(text);
    console::SetColours(console::colour::kNormal);
}

void BlankMessageLine() {
    console::SetColours(console::colour::kNormal);
    console::Locate(25, 1);
    console::Write(std::string(79, ' '));
}

// The frame is drawn clockwise from the top left corner, each side in one sweep, so that
// the corners come out the same for any size of at least 2 by 2.
void DrawBox(int top, int left, int width, int height) {
    // Both edges are inclusive: top 3 with height 5 gives bottom 7.
    const int bottom = top + height - 1;
    const int right = left + width - 1;
    console::Locate(top, left);
    // The string constructor takes an unsigned count, so a negative one must not reach it.
    const int inner = width > 2 ? width - 2 : 0;
    console::Write(std::string(1, kDoubleTopLeft) + std::string(inner, kDoubleHorizontal) +
                   std::string(1, kDoubleTopRight));
    // The side loops leave out the corner rows; at height 2 they do not run at all.
    for (int row = top + 1; row <= bottom - 1; ++row) WriteChar(row, right, kDoubleVertical);
    WriteChar(bottom, right, kDoubleBottomRight);
    for (int column = right - 1; column >= left + 1; --column) {
        WriteChar(bottom, column, kDoubleHorizontal);
    }
    WriteChar(bottom, left, kDoubleBottomLeft);
    for (int row = bottom - 1; row >= top + 1; --row) WriteChar(row, left, kDoubleVertical);
}

}  // namespace forms
