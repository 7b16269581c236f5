#pragma once
// The first two screens: the title with the version, and the introduction. Each waits for
// the continue key and reads no other key, so keys typed meanwhile reach the next form.

#include "forms/form.h"

namespace replace {

// Returns once continueFlag is set; the flag is not cleared first (it is 0 at start).
void ShowTitleScreen(forms::FormState& state);
// Clears continueFlag just before its wait, so an early continue press is forgotten.
void ShowIntroductionScreen(forms::FormState& state);

}  // namespace replace
