#pragma once
// What the two help screens share. Each runs its form once more inside the edit that F1
// interrupted, and an F1 pressed on a help screen shows that screen again inside it, so help
// screens nest; the nesting is bounded so that pressing F1 again and again never exhausts
// the stack.

#include "forms/form.h"

namespace replace {

inline constexpr int kMaxHelpDepth = 8;

struct HelpNesting {
    int depth = 0;  // help screens now open, one inside the other
};

// One level of help for as long as it lives; entered() is false when the nesting is at its
// limit, and the press has then only beeped.
class HelpLevel {
  public:
    HelpLevel(HelpNesting& nesting, const forms::Forms& forms);
    ~HelpLevel();
    HelpLevel(const HelpLevel&) = delete;
    HelpLevel& operator=(const HelpLevel&) = delete;
    bool entered() const { return entered_; }

  private:
    HelpNesting& nesting_;
    bool entered_ = false;
};

// What the user typed so far becomes the current item's value, untested, so that the form
// shown again after the help screen keeps it.
void StoreEditBuffer(forms::Forms& forms);

}  // namespace replace
