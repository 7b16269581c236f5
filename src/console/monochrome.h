#pragma once
// How a cell shows where no colour is used: with NO_COLOR set, or on a terminal without
// colours. Bright foregrounds are bold, a background other than black is reverse video,
// blinking stays; a blue foreground, the PC's underline colour on a monochrome display, is
// underlined, so that the fields drawn in it still stand out.

#include "console/screen.h"

namespace console {

struct Monochrome {
    bool bold = false;
    bool underline = false;
    bool reverse = false;
    bool blink = false;
    bool operator==(const Monochrome&) const = default;
};

Monochrome MonochromeOf(const Cell& cell);

// True when the environment variable NO_COLOR is set and not empty.
bool NoColourWanted();

}  // namespace console
