/*
 * Lays out and runs the form in which search and replace pairs are typed, and hands its rows over
 * for the search list. Labels and rows are written into the shared form table, forms::RunForm
 * edits them there, and PairsRows copies the texts out afterwards. F1 lists the database's field
 * names and then runs the form again inside the interrupted edit, on the same table. The field
 * list shows names only if forms.fields was set before.
 */
#include "replace/pairs_form.h"

#include "console/console.h"
#include "replace/help_nesting.h"
#include "replace/program.h"

namespace replace {
namespace {

namespace kind = forms::item_kind;
namespace attribute = forms::attribute;

// Overwrites the whole item, so nothing stays of the form that used this slot before. The int
// parameters spare callers the casts for computed positions; the values must fit in 16 bits.
void SetItem(forms::FormTable& table, int number, std::string text, std::string_view attributeCode,
             int row, int column, int width, int kind) {
    table.items[number] = {std::move(text),
                           std::string(attributeCode),
                           static_cast<int16_t>(row),
                           static_cast<int16_t>(column),
                           static_cast<int16_t>(width),
                           static_cast<int16_t>(kind)};
}

// Takes item numbers 1 to 10, which the row items must not reuse. The column headings fill two
// lines, screen rows 5 and 6.
void DefineLabels(forms::FormTable& table) {
    SetItem(table, 1, " SWAPWRIGHT ", attribute::kReverse, 1, 34, 12, kind::kLabel);
    SetItem(table, 2, "Enter Search/Replace Pairs", attribute::kUnderline, 3, 1, 26, kind::kLabel);
    SetItem(table, 3, "Field", attribute::kNormal, 5, 5, 5, kind::kLabel);
    SetItem(table, 4, "Name", attribute::kNormal, 6, 5, 4, kind::kLabel);
    SetItem(table, 5, "Case", attribute::kNormal, 5, 14, 4, kind::kLabel);
    SetItem(table, 6, "Free", attribute::kNormal, 6, 14, 4, kind::kLabel);
    SetItem(table, 7, "Search", attribute::kNormal, 5, 30, 6, kind::kLabel);
    SetItem(table, 8, "String", attribute::kNormal, 6, 30, 6, kind::kLabel);
    SetItem(table, 9, "Replace", attribute::kNormal, 5, 61, 7, kind::kLabel);
    SetItem(table, 10, "String", attribute::kNormal, 6, 62, 6, kind::kLabel);
}

void DefineRow(forms::FormTable& table, int r) {
    const int row = r + 6;
    SetItem(table, kRowFieldNameBase + r, "", attribute::kUnderline, row, 1, 12, kind::kFieldName);
    SetItem(table, kRowCaseFlagBase + r, "C", attribute::kUnderline, row, 15, 1, kind::kCaseFlag);
    SetItem(table, kRowSearchTextBase + r, "", attribute::kUnderline, row, 18, 30, kind::kFreeText);
    SetItem(table, kRowReplaceTextBase + r, "", attribute::kUnderline, row, 50, 30,
            kind::kFreeText);
}

void DrawFieldNamesHelp(const dbfile::FieldTable* fields) {
    StartHelpScreen("Field Names Help");
    console::SetColours(console::colour::kHelpList);
    // Without a field table the screen is still finished, only with no names on it.
    if (fields != nullptr) {
        int number = 0;
        for (const dbfile::FieldDef& field : fields->fields) {
            const ScreenPlace place = FieldNamePlace(++number);
            // Row 0 means there is no place for this number. Numbers only rise, so no later field
            // would have one either.
            if (place.row == 0) break;
            console::Locate(place.row, place.column);
            console::Write(field.name);
        }
    }
    FinishWaitingScreen();
}

}  // namespace

void DefinePairsForm(forms::FormTable& table) {
    DefineLabels(table);
    for (int r = 1; r <= engine::kPairsRows; ++r) DefineRow(table, r);
    // The form claims every slot of the table, so a change in the number of labels or rows must be
    // checked against kMaxItems.
    table.itemCount = forms::kMaxItems;
}

void RunPairsForm(forms::Forms& forms) {
    StartFormScreen(" F1: Field Names ");
    forms::RunForm(forms);
}

std::array<engine::PairsRow, engine::kPairsRows> PairsRows(const forms::FormTable& table) {
    std::array<engine::PairsRow, engine::kPairsRows> rows;
    for (int r = 1; r <= engine::kPairsRows; ++r) {
        // Form rows count from 1 and the array from 0, so row 1 goes to rows[0]. Texts are copied
        // as they stand, untrimmed, and empty rows are passed on too.
        rows[r - 1] = {
            table.items[kRowFieldNameBase + r].text, table.items[kRowCaseFlagBase + r].text,
            table.items[kRowSearchTextBase + r].text, table.items[kRowReplaceTextBase + r].text};
    }
    return rows;
}

// Three columns, each starting on row 5: field 21 is at row 25, column 10; field 22 at row 5,
// column 40; field 40 at row 23; field 41 at row 5, column 60. Numbers outside 1 to kMaxFields
// give row 0.
ScreenPlace FieldNamePlace(int fieldNumber) {
    if (fieldNumber >= 1 && fieldNumber <= 21) return {fieldNumber + 4, 10};
    if (fieldNumber >= 22 && fieldNumber <= 40) return {fieldNumber - 17, 40};
    if (fieldNumber >= 41 && fieldNumber <= dbfile::kMaxFields) return {fieldNumber - 36, 60};
    return {0, 0};
}

void ShowFieldNamesHelp(forms::Forms& forms, HelpNesting& nesting) {
    // Held until the inner form run has ended, so that further F1 presses count as deeper levels.
    const HelpLevel level(nesting, forms);
    if (!level.entered()) return;
    // Saved first, because the inner run uses the same edit buffer.
    StoreEditBuffer(forms);
    DrawFieldNamesHelp(forms.fields);
    console::TakeInArrivedInput();  // a continue press made while it was drawn is forgotten
    forms.state.continueFlag = 0;
    console::WaitUntil([&forms] { return forms.state.continueFlag != 0; });
    BindFieldNamesHelp(forms, nesting);
    // Nothing needs to be returned: PairsRows reads the table once the outermost run is over.
    RunPairsForm(forms);
}

// Both references are kept in the handler and must stay valid while F1 is armed with it.
void BindFieldNamesHelp(forms::Forms& forms, HelpNesting& nesting) {
    console::ArmFunctionKey(console::FunctionKey::kF1,
                            [&forms, &nesting] { ShowFieldNamesHelp(forms, nesting); });
}

}  // namespace replace
