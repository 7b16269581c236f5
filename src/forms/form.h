#pragma once
// Table-driven full-screen forms: the one table of items, the map from screen cells to
// entry fields, painting, the field editor and the run loop.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "dbfile/database.h"

namespace forms {

inline constexpr int kMaxItems = 70;
inline constexpr int kMapRows = 24;
inline constexpr int kMapColumns = 80;

// The characters a file name part may hold: upper-case letters, digits and 16 signs.
inline constexpr std::string_view kFileNameCharacters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789$&#%'()-@^{}~`!_";

// Each help screen shown from inside a form runs the form once more inside the interrupted
// edit. A help handler starts such a nested run only while runDepth is below this limit, and
// otherwise only beeps, so that pressing F1 again and again never exhausts the stack.
inline constexpr int kMaxRunDepth = 16;

// The kinds of form items, with the values the form tables hold. An entry field's kind
// negated is the same field, required (see Required).
namespace item_kind {
inline constexpr int16_t kLabel = 0;
inline constexpr int16_t kFreeText = 1;
inline constexpr int16_t kFileName = 2;
inline constexpr int16_t kFieldName = 3;
inline constexpr int16_t kCaseFlag = 4;
}  // namespace item_kind

inline constexpr int16_t Required(int16_t kind) {
    return static_cast<int16_t>(-kind);
}
inline constexpr bool IsRequired(int16_t kind) {
    return kind < 0;
}
// The kind without its required sign.
inline constexpr int16_t FieldKind(int16_t kind) {
    return static_cast<int16_t>(kind < 0 ? -kind : kind);
}

// The attribute codes of form items; anything else has the normal colours. A code with
// kBright after it is the same look, brighter: the field being edited.
namespace attribute {
inline constexpr std::string_view kNormal = "";
inline constexpr std::string_view kUnderline = "U";
inline constexpr std::string_view kReverse = "R";
inline constexpr std::string_view kBright = "B";
inline constexpr std::string_view kUnderlineBright = "UB";
inline constexpr std::string_view kReverseBright = "RB";
}  // namespace attribute

struct FormItem {
    std::string text;           // label text, or the current value of an entry field
    std::string attributeCode;  // one of attribute::
    int16_t row = 0;            // 1-24
    int16_t column = 0;         // first cell
    int16_t width = 0;          // cells the item always occupies
    int16_t kind = item_kind::kLabel;
};

// The cursor's shape while a field is edited: the scan line it starts on (the stop line is
// always kCursorStop), low for overwriting, a whole block for inserting.
inline constexpr int16_t kOverwriteCursorStart = 13;
inline constexpr int16_t kInsertCursorStart = 1;
inline constexpr int kCursorStop = 15;

// state.finishedCode once the form is finished: the code of the PgDn key.
inline constexpr int16_t kFormFinished = 1081;

struct FormTable {
    std::array<FormItem, kMaxItems + 1> items{};  // items[1] to items[70]; items[0] unused
    int16_t itemCount = 0;
};

// For each cell of rows 1-24, the number of the entry field covering it, or 0.
struct CellMap {
    std::array<std::array<int16_t, kMapColumns>, kMapRows> cells{};
    int16_t at(int row, int column) const { return cells[row - 1][column - 1]; }
};

// The one editing state, shared by every run of a form and every edit.
struct FormState {
    int16_t currentItem = 0;
    std::string buffer;                           // exactly width characters during an edit
    int16_t cursorPos = 1;                        // 1 to width + 1
    int16_t cursorStart = kOverwriteCursorStart;  // or kInsertCursorStart
    bool repaint = false;
    int16_t exitCode = 0;      // 0 while an edit goes on, then the key that ended it
    int16_t continueFlag = 0;  // set only by the continue key's handler
    int16_t lastExitKey = 0;
    int16_t finishedCode = 0;  // kFormFinished once the form is finished
    bool validationFailed = false;
    int16_t runDepth = 0;  // calls of RunForm now active, nested ones included
    // A key that was already taken from the console when a nested run ended the edit that
    // waited for it; the next edit reads it first, so that type-ahead is not lost.
    std::optional<int> heldKey;
};

// Everything the form engine works on; one instance for the whole program.
struct Forms {
    FormTable table;
    CellMap map;
    FormState state;
    const dbfile::FieldTable* fields = nullptr;  // for field-name values; set once read
};

void SelectColours(std::string_view attributeCode);
void PaintItem(const FormItem& item);
void BuildCellMap(Forms& forms);
void ShowMessage(std::string_view text);
void BlankMessageLine();
void DrawBox(int top, int left, int width, int height);

// Edits item state.currentItem, whose value the caller has put into state.buffer; on return
// state.exitCode holds the key that ended the edit and state.buffer the value, exactly width
// characters. Function-key handlers run while it waits for a key. When a handler ran the form
// again (a help screen) and that nested run ended, this edit goes on from what the nested run
// left in the shared state: after an ending through F9 it returns at once with kFormFinished
// (the field keeps its highlighted look); after an ending through PgDn it ends at once,
// without reading another key, with the nested run's last key (PgDn), on the item that was
// current then.
void EditField(Forms& forms);

// Paints every item, then edits one field after another until the form is finished by PgDn
// or F9 with a value that passes. A help handler that runs during an edit stores
// state.buffer into the text of state.currentItem, shows its screen and, if
// state.runDepth < kMaxRunDepth, calls RunForm again on the same Forms; when it returns, the
// interrupted run finishes too.
void RunForm(Forms& forms);

// Tests a value of an item of this kind; on failure the message has been shown.
bool ValidateItem(const Forms& forms, const std::string& value, int16_t kind);

struct FileNameCheck {
    int code = 0;      // 0 valid; 1 bad drive; 2 nothing after the drive; 3 characters left over
    std::string rest;  // the value from the first character not accepted
};
FileNameCheck CheckFileName(std::string_view value);

}  // namespace forms
