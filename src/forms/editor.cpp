// The field editor: one edit of one entry field, a key at a time.

#include <cstdlib>
#include <optional>
#include <string>

#include "console/console.h"
#include "forms/form.h"

namespace forms {
namespace {

using console::KeyCode;
namespace key = console::key;

const FormItem& CurrentItem(const Forms& forms) {
    return forms.table.items[forms.state.currentItem];
}

// A handler that ran during the wait may have ended this edit: F9 sets continueFlag, and a
// nested run of the form leaves its own nonzero exitCode behind.
bool EditInterrupted(const FormState& state) {
    return state.continueFlag != 0 || state.exitCode != 0;
}

// Waits for a key, or for a handler to end the edit. A handler may also run inside the
// console's read, and a key it returns then belongs to whoever reads next.
std::optional<KeyCode> WaitForEditKey(FormState& state) {
    if (state.heldKey) {
        const KeyCode held = *state.heldKey;
        state.heldKey.reset();
        return held;
    }
    std::optional<KeyCode> key;
    console::WaitUntil([&] {
        if (EditInterrupted(state)) return true;
        key = console::ReadKeyNoWait();
        if (key && EditInterrupted(state)) {
            state.heldKey = key;
            key.reset();
            return true;
        }
        return key.has_value() || EditInterrupted(state);
    });
    return key;
}

bool EndsEdit(KeyCode code) {
    switch (code) {
        case key::kTab:
        case key::kCtrlK:
        case key::kEnter:
        case key::kEsc:
        case key::kShiftTab:
        case key::kHome:
        case key::kUp:
        case key::kPgUp:
        case key::kDown:
        case key::kPgDn:
        case key::kCtrlEnd:
        case key::kCtrlPgDn:
        case key::kCtrlHome:
        case key::kCtrlPgUp:
            return true;
        default:
            return false;
    }
}

void FillOut(FormState& state, int width) {
    state.buffer.resize(static_cast<size_t>(width), ' ');
}

void TypeCharacter(Forms& forms, char ch) {
    FormState& state = forms.state;
    const FormItem& item = CurrentItem(forms);
    const int16_t kind = FieldKind(item.kind);
    if ((kind == item_kind::kFileName || kind == item_kind::kFieldName) && ch >= 'a' && ch <= 'z')
        ch = static_cast<char>(ch - 32);
    const size_t at = static_cast<size_t>(state.cursorPos - 1);
    if (state.cursorStart == kInsertCursorStart) {
        state.buffer.insert(at, 1, ch);
        FillOut(state, item.width);
    } else {
        state.buffer[at] = ch;
    }
    ++state.cursorPos;
    state.repaint = true;
}

void Backspace(Forms& forms) {
    FormState& state = forms.state;
    if (state.cursorPos > 1) {
        state.buffer.erase(static_cast<size_t>(state.cursorPos - 2), 1);
        FillOut(state, CurrentItem(forms).width);
        --state.cursorPos;
    }
    state.repaint = true;
}

void Delete(Forms& forms) {
    FormState& state = forms.state;
    const size_t at = static_cast<size_t>(state.cursorPos - 1);
    if (at < state.buffer.size()) state.buffer.erase(at, 1);
    FillOut(state, CurrentItem(forms).width);
    state.repaint = true;
}

void ApplyKey(Forms& forms, KeyCode code) {
    FormState& state = forms.state;
    const int width = CurrentItem(forms).width;
    if (code == key::kBackspace) {
        Backspace(forms);
    } else if (code >= 32 && code <= 126 && state.cursorPos <= width) {
        TypeCharacter(forms, static_cast<char>(code));
    } else if (EndsEdit(code)) {
        state.exitCode = static_cast<int16_t>(code);
    } else if (code == key::kLeft) {
        if (--state.cursorPos < 1) state.exitCode = key::kLeft;
    } else if (code == key::kRight) {
        if (++state.cursorPos > width) state.exitCode = key::kRight;
    } else if (code == key::kIns) {
        state.cursorStart =
            state.cursorStart == kOverwriteCursorStart ? kInsertCursorStart : kOverwriteCursorStart;
    } else if (code == key::kDel) {
        Delete(forms);
    } else {
        console::Beep();
    }
}

void ShowHighlighted(Forms& forms) {
    FormState& state = forms.state;
    const FormItem& item = CurrentItem(forms);
    console::Locate(item.row, item.column, false);
    SelectColours(item.attributeCode + std::string(attribute::kBright));
    if (state.repaint) {
        console::Write(state.buffer);
        state.repaint = false;
    }
    console::Locate(item.row, item.column + state.cursorPos - 1, true, state.cursorStart,
                    kCursorStop);
}

void ShowNormal(const Forms& forms) {
    const FormItem& item = CurrentItem(forms);
    console::Locate(item.row, item.column, false);
    SelectColours(item.attributeCode);
    console::Write(forms.state.buffer);
    console::SetColours(console::colour::kNormal);
}

}  // namespace

void EditField(Forms& forms) {
    FormState& state = forms.state;
    state.exitCode = 0;
    state.cursorStart = kOverwriteCursorStart;
    state.cursorPos = 1;
    FillOut(state, CurrentItem(forms).width);
    state.repaint = true;

    while (state.exitCode == 0 && state.continueFlag == 0) {
        ShowHighlighted(forms);
        const std::optional<KeyCode> code = WaitForEditKey(state);
        if (state.continueFlag != 0) {
            state.exitCode = key::kPgDn;
            return;
        }
        // No key: a nested run of the form ended through PgDn and left its exitCode; the
        // item current then is closed below like any other ending.
        if (!code) break;
        ApplyKey(forms, *code);
    }

    ShowNormal(forms);
    if (state.continueFlag != 0) state.exitCode = key::kPgDn;
}

}  // namespace forms
