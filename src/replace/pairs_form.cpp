#include "replace/pairs_form.h"

#include "console/console.h"
#include "replace/help_nesting.h"
#include "replace/program.h"

namespace replace {
namespace {

void SetItem(forms::FormTable& table, int number, std::string text, std::string attributeCode,
             int row, int column, int width, int kind) {
    table.items[number] = {std::move(text),
                           std::move(attributeCode),
                           static_cast<int16_t>(row),
                           static_cast<int16_t>(column),
                           static_cast<int16_t>(width),
                           static_cast<int16_t>(kind)};
}

void DefineLabels(forms::FormTable& table) {
    SetItem(table, 1, " SWAPWRIGHT ", "R", 1, 34, 12, 0);
    SetItem(table, 2, "Enter Search/Replace Pairs", "U", 3, 1, 26, 0);
    SetItem(table, 3, "Field", "", 5, 5, 5, 0);
    SetItem(table, 4, "Name", "", 6, 5, 4, 0);
    SetItem(table, 5, "Case", "", 5, 14, 4, 0);
    SetItem(table, 6, "Free", "", 6, 14, 4, 0);
    SetItem(table, 7, "Search", "", 5, 30, 6, 0);
    SetItem(table, 8, "String", "", 6, 30, 6, 0);
    SetItem(table, 9, "Replace", "", 5, 61, 7, 0);
    SetItem(table, 10, "String", "", 6, 62, 6, 0);
}

void DefineRow(forms::FormTable& table, int r) {
    const int row = r + 6;
    SetItem(table, kRowFieldNameBase + r, "", "U", row, 1, 12, 3);
    SetItem(table, kRowCaseFlagBase + r, "C", "U", row, 15, 1, 4);
    SetItem(table, kRowSearchTextBase + r, "", "U", row, 18, 30, 1);
    SetItem(table, kRowReplaceTextBase + r, "", "U", row, 50, 30, 1);
}

void DrawFieldNamesHelp(const dbfile::FieldTable* fields) {
    StartHelpScreen("Field Names Help");
    console::SetColours(10, 0);
    if (fields != nullptr) {
        int number = 0;
        for (const dbfile::FieldDef& field : fields->fields) {
            const ScreenPlace place = FieldNamePlace(++number);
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
    table.itemCount = forms::kMaxItems;
}

void RunPairsForm(forms::Forms& forms) {
    StartFormScreen(" F1: Field Names ");
    forms::RunForm(forms);
}

std::array<engine::PairsRow, engine::kPairsRows> PairsRows(const forms::FormTable& table) {
    std::array<engine::PairsRow, engine::kPairsRows> rows;
    for (int r = 1; r <= engine::kPairsRows; ++r) {
        rows[r - 1] = {
            table.items[kRowFieldNameBase + r].text, table.items[kRowCaseFlagBase + r].text,
            table.items[kRowSearchTextBase + r].text, table.items[kRowReplaceTextBase + r].text};
    }
    return rows;
}

ScreenPlace FieldNamePlace(int fieldNumber) {
    if (fieldNumber >= 1 && fieldNumber <= 21) return {fieldNumber + 4, 10};
    if (fieldNumber >= 22 && fieldNumber <= 40) return {fieldNumber - 17, 40};
    if (fieldNumber >= 41 && fieldNumber <= dbfile::kMaxFields) return {fieldNumber - 36, 60};
    return {0, 0};
}

void ShowFieldNamesHelp(forms::Forms& forms, HelpNesting& nesting) {
    const HelpLevel level(nesting, forms);
    if (!level.entered()) return;
    StoreEditBuffer(forms);
    DrawFieldNamesHelp(forms.fields);
    console::TakeInArrivedInput();  // a continue press made while it was drawn is forgotten
    forms.state.continueFlag = 0;
    console::WaitUntil([&forms] { return forms.state.continueFlag != 0; });
    BindFieldNamesHelp(forms, nesting);
    RunPairsForm(forms);
}

void BindFieldNamesHelp(forms::Forms& forms, HelpNesting& nesting) {
    console::ArmFunctionKey(console::FunctionKey::kF1,
                            [&forms, &nesting] { ShowFieldNamesHelp(forms, nesting); });
}

}  // namespace replace
