/*
 * Reads display attributes off a cell's colour bits.
 */
#include "console/monochrome.h"

#include <cstdlib>

namespace console {

Monochrome MonochromeOf(const Cell& cell) {
    const int fg = cell.fg & 15;
    Monochrome looks;
    // Foreground 25 is 16 + 9: bold from 9, underlined as 9 & 7 is 1, and blinking.
    looks.bold = fg >= 8;
    looks.underline = (fg & 7) == 1;
    looks.reverse = (cell.bg & 7) != 0;
    looks.blink = (cell.fg & 16) != 0;
    return looks;
}

bool NoColourWanted() {
    const char* value = std::getenv("NO_COLOR");
    return value != nullptr && value[0] != '\0';
}

}  // namespace console
