/*
 * Limits how deep help screens nest and saves half-typed text before one opens.
 */
#include "replace/help_nesting.h"

#include "console/console.h"

namespace replace {

HelpLevel::HelpLevel(HelpNesting& nesting, const forms::Forms& forms) : nesting_(nesting) {
    // Form runs are limited as well, because each help screen starts another one inside the
    // current run.
    if (nesting_.depth >= kMaxHelpDepth || forms.state.runDepth >= forms::kMaxRunDepth) {
        console::Beep();
        return;
    }
    ++nesting_.depth;
    entered_ = true;
}

HelpLevel::~HelpLevel() {
    // A refused level never raised the count.
    if (entered_) --nesting_.depth;
}

void StoreEditBuffer(forms::Forms& forms) {
    const int16_t item = forms.state.currentItem;
    if (item >= 1 && item <= forms::kMaxItems) forms.table.items[item].text = forms.state.buffer;
}

}  // namespace replace
