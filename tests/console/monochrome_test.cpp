// The looks of cells where no colour is used, and the NO_COLOR switch.

#include "console/monochrome.h"

#include <gtest/gtest.h>

#include <string>

#include "console/screen.h"
#include "terminal_pty.h"

namespace {

using console::Monochrome;
using console_test::ScopedEnvironment;

TEST(Monochrome, BrightIsBoldBackgroundIsReverseBlinkStaysBlueIsUnderlined) {
    struct Case {
        int fg;
        int bg;
        Monochrome looks;  // bold, underline, reverse, blink
    };
    // A foreground is 16 for blink plus a colour from 0 to 15, of which 8 and up are bright: 26 is
    // 16 + 10, so bold and blinking. Blue is 1, and 9 when bright. Background 8 does not reverse,
    // though 15, 7 and 4 do.
    const Case cases[] = {
        {7, 0, {false, false, false, false}}, {15, 0, {true, false, false, false}},
        {10, 0, {true, false, false, false}}, {0, 7, {false, false, true, false}},
        {8, 15, {true, false, true, false}},  {1, 0, {false, true, false, false}},
        {9, 0, {true, true, false, false}},   {17, 0, {false, true, false, true}},
        {26, 0, {true, false, false, true}},  {7, 8, {false, false, false, false}},
        {2, 0, {false, false, false, false}}, {12, 4, {true, false, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.fg) + "/" + std::to_string(c.bg));
        console::Cell cell;
        cell.fg = static_cast<uint8_t>(c.fg);
        cell.bg = static_cast<uint8_t>(c.bg);
        EXPECT_EQ(console::MonochromeOf(cell), c.looks);
    }
}

TEST(Monochrome, NoColourIsWantedWhenTheVariableIsSetAndNotEmpty) {
    {
        const ScopedEnvironment set("NO_COLOR", "1");
        EXPECT_TRUE(console::NoColourWanted());
    }
    {
        // A variable that is set but empty counts the same as no wish at all.
        const ScopedEnvironment empty("NO_COLOR", "");
        EXPECT_FALSE(console::NoColourWanted());
    }
}

TEST(Monochrome, AnsiRowsShowAttributesInsteadOfColours) {
    const ScopedEnvironment noColour("NO_COLOR", "yes");
    struct Case {
        int fg;
        int bg;
        std::string sgr;
    };
    // The codes are 1 bold, 4 underline, 5 blink and 7 reverse. The leading 0 clears what the
    // stretch before had set. Thus 9 on 1 is bright, blue and on a background: "0;1;4;7".
    const Case cases[] = {{15, 0, "0;1"}, {0, 7, "0;7"}, {26, 0, "0;1;5"}, {9, 1, "0;1;4;7"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.fg) + "/" + std::to_string(c.bg));
        console::Screen screen;
        console::WriteText(screen, "a", false);
        console::SetColours(screen, c.fg, c.bg);
        console::WriteText(screen, "b ", false);
        // The 'a' is in the starting colours and needs a bare 0. The blank after 'b' was written
        // in the case's colours and stays, while the untouched rest of the row is dropped.
        EXPECT_EQ(console::RenderRows(screen, 1, 1, true),
                  "\x1b[0ma\x1b[" + c.sgr + "mb \x1b[0m\n");
    }
}

}  // namespace
