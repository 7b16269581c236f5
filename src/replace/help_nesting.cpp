#include "replace/help_nesting.h"

#include "console/console.h"

namespace replace {

bool MayNestHelp(const forms::Forms& forms) {
    if (forms.state.runDepth < forms::kMaxRunDepth) return true;
    console::Beep();
    return false;
}

void StoreEditBuffer(forms::Forms& forms) {
    const int16_t item = forms.state.currentItem;
    if (item >= 1 && item <= forms::kMaxItems) forms.table.items[item].text = forms.state.buffer;
}

}  // namespace replace
