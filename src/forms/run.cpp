// The form run loop: paint, edit field after field, test each value, move by the ending key.

#include "console/console.h"
#include "forms/form.h"

namespace forms {

static_assert(kFormFinished == console::key::kPgDn, "a finished form's code is PgDn's");
namespace {

namespace key = console::key;

// Counts the active runs for the help handlers' depth limit, also when F10 unwinds the stack.
class RunDepthGuard {
  public:
    explicit RunDepthGuard(FormState& state) : state_(state) { ++state_.runDepth; }
    ~RunDepthGuard() { --state_.runDepth; }
    RunDepthGuard(const RunDepthGuard&) = delete;
    RunDepthGuard& operator=(const RunDepthGuard&) = delete;

  private:
    FormState& state_;
};

// The first entry field, or the last item when every item is a label.
int16_t FirstField(const Forms& forms) {
    int16_t item = 1;
    while (item < forms.table.itemCount && forms.table.items[item].kind == item_kind::kLabel)
        ++item;
    return item;
}

// A cell that names another field ends a scan.
bool TakeCell(Forms& forms, int row, int column) {
    const int16_t found = forms.map.at(row, column);
    if (found == 0 || found == forms.state.currentItem) return false;
    forms.state.currentItem = found;
    return true;
}

void ScanRight(Forms& forms) {
    const FormItem& from = forms.table.items[forms.state.currentItem];
    int column = from.column;
    for (int row = from.row; row <= kMapRows; ++row, column = 1) {
        for (; column <= kMapColumns; ++column) {
            if (TakeCell(forms, row, column)) return;
        }
    }
}

void ScanLeft(Forms& forms) {
    const FormItem& from = forms.table.items[forms.state.currentItem];
    int column = from.column;
    for (int row = from.row; row >= 1; --row, column = kMapColumns) {
        for (; column >= 1; --column) {
            if (TakeCell(forms, row, column)) return;
        }
    }
}

void ScanColumn(Forms& forms, int step) {
    const FormItem& from = forms.table.items[forms.state.currentItem];
    for (int row = from.row; row >= 1 && row <= kMapRows; row += step) {
        if (TakeCell(forms, row, from.column)) return;
    }
}

void ChooseNextField(Forms& forms) {
    FormState& state = forms.state;
    switch (state.lastExitKey) {
        case key::kTab:
        case key::kEnter:
        case key::kRight:
            ScanRight(forms);
            break;
        case key::kLeft:
        case key::kShiftTab:
            ScanLeft(forms);
            break;
        case key::kUp:
            ScanColumn(forms, -1);
            break;
        case key::kDown:
            ScanColumn(forms, +1);
            break;
        case key::kHome:
            state.currentItem = FirstField(forms);
            break;
        case key::kPgDn:
            state.finishedCode = kFormFinished;
            break;
        default:  // Ctrl-K, Esc, PgUp and the Ctrl keys: the same field again
            break;
    }
}

// Edits the current field until its value passes; a refused value is edited again at once.
void EditUntilValid(Forms& forms) {
    FormState& state = forms.state;
    do {
        // A continue press made before the edit starts (while the form was painted) is
        // forgotten. A help handler run here stores the buffer into the current item's text,
        // and may leave another item current.
        state.buffer = forms.table.items[state.currentItem].text;
        console::TakeInArrivedInput();
        state.continueFlag = 0;
        FormItem& item = forms.table.items[state.currentItem];
        state.buffer = item.text;
        EditField(forms);
        // The edit may end on another item than it began with (a nested run moved on).
        FormItem& edited = forms.table.items[state.currentItem];
        edited.text = state.buffer;
        state.lastExitKey = state.exitCode;
        state.validationFailed = !ValidateItem(forms, edited.text, edited.kind);
    } while (state.validationFailed);
}

}  // namespace

void RunForm(Forms& forms) {
    const RunDepthGuard depth(forms.state);
    FormState& state = forms.state;
    state.finishedCode = 0;
    for (int i = 1; i <= forms.table.itemCount; ++i) PaintItem(forms.table.items[i]);
    state.currentItem = FirstField(forms);
    if (forms.table.itemCount < 1 || forms.table.items[state.currentItem].kind == item_kind::kLabel)
        return;

    while (state.finishedCode == 0) {
        EditUntilValid(forms);
        BlankMessageLine();
        ChooseNextField(forms);
    }
    console::SetColours(console::colour::kNormal);
}

}  // namespace forms
