#pragma once
// What the two help screens share: each runs its form once more inside the edit that F1
// interrupted, and the nesting is bounded so that pressing F1 again and again never
// exhausts the stack.

#include "forms/form.h"

namespace replace {

// False when the form runs as deep as allowed already; the press has then only beeped.
bool MayNestHelp(const forms::Forms& forms);

// What the user typed so far becomes the current item's value, untested, so that the form
// shown again after the help screen keeps it.
void StoreEditBuffer(forms::Forms& forms);

}  // namespace replace
