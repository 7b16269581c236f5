// What the terminal device sends where it cannot use everything: without colour (NO_COLOR),
// and in a locale that is not UTF-8 (LANG=C), where glyphs become line-drawing characters or
// ASCII stand-ins and typed characters outside ASCII are the unknown key.

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include "console/keys.h"
#include "console/screen.h"
#include "console/terminal.h"
#include "terminal_pty.h"

namespace {

using console_test::PseudoTerminal;
using console_test::ScopedEnvironment;

// The parameters of every SGR sequence (ESC [ ... m) in the output.
std::set<int> SgrParameters(const std::string& output) {
    std::set<int> parameters;
    // The search goes on two bytes after the introducer, so a sequence that is skipped below still
    // moves it forward.
    for (size_t at = output.find("\x1b["); at != std::string::npos;
         at = output.find("\x1b[", at + 2)) {
        // The first byte that is neither digit nor semicolon ends the list. For ESC [ ? 1049 h
        // that is the '?', so the sequence is passed over; ESC [ 1;31 m gives the list "1;31".
        const size_t end = output.find_first_not_of("0123456789;", at + 2);
        if (end == std::string::npos || output[end] != 'm') continue;
        const std::string list = output.substr(at + 2, end - at - 2);
        size_t from = 0;
        while (from <= list.size()) {
            // The list "1;31" gives 1 with from at 2, then 31 with from at 5, which ends the loop.
            // Without the min, the npos of the last number plus 1 would wrap to 0 and the loop
            // would never end.
            const size_t semicolon = std::min(list.find(';', from), list.size());
            if (semicolon > from) parameters.insert(std::stoi(list.substr(from, semicolon - from)));
            from = semicolon + 1;
        }
    }
    return parameters;
}

// The default colours 39 and 49 count as colours too, and an extended colour such as 38;5;n is
// caught by its 38.
bool SetsAColour(const std::set<int>& parameters) {
    for (const int p : parameters) {
        if ((p >= 30 && p <= 39) || (p >= 40 && p <= 49) || (p >= 90 && p <= 107)) return true;
    }
    return false;
}

// A screen of the pairs the programs use: normal, bright, reverse, blinking, blue.
console::Screen ColouredScreen() {
    console::Screen screen;
    const int pairs[][2] = {{7, 0}, {15, 0}, {0, 7}, {26, 0}, {1, 0}, {8, 15}};
    int row = 1;
    // A row for each pair keeps one look from overwriting another, so a single drawing carries
    // them all.
    for (const auto& pair : pairs) {
        console::SetColours(screen, pair[0], pair[1]);
        console::Locate(screen, row++, 1);
        console::WriteText(screen, "text", false);
    }
    return screen;
}

// Draws on a new device, so the caller must set the locale and NO_COLOR before the call. At 25 by
// 80 the screen fits and no request to enlarge replaces it. The output is drained while the device
// still exists, so whatever it sends on closing is not included.
std::string DrawnOutput(const console::Screen& screen, const char* terminalType) {
    PseudoTerminal pty(25, 80);
    auto backend = console::MakeTerminalBackendOn({pty.slave(), pty.slave(), terminalType});
    backend->Present(screen, true);
    return pty.Drain();
}

TEST(TerminalLooks, NoColourDrawsBoldReverseBlinkAndUnderlineButNoColour) {
    const ScopedEnvironment locale("LC_ALL", "C.UTF-8");
    // This drawing is the control: without it, the check for no colour would also pass on a device
    // that never sends any.
    const std::set<int> coloured = SgrParameters(DrawnOutput(ColouredScreen(), "tmux-256color"));
    EXPECT_TRUE(SetsAColour(coloured)) << "without NO_COLOR the screen has colours";

    const ScopedEnvironment noColour("NO_COLOR", "1");
    const std::string output = DrawnOutput(ColouredScreen(), "tmux-256color");
    const std::set<int> parameters = SgrParameters(output);
    EXPECT_FALSE(SetsAColour(parameters)) << testing::PrintToString(output);
    // Once no 38 or 48 is present, a 5 is the blink itself and not part of an extended colour such
    // as 38;5;n.
    for (const int looks : {1, 4, 5, 7}) EXPECT_TRUE(parameters.count(looks)) << looks;
}

// Row 1: the double-line box's top, the ruler and its marker, é and ☺.
console::Screen GlyphScreen() {
    console::Screen screen;
    // In code page 437, 201 205 187 are ╔═╗, 195 196 197 180 are ├─┼┤, 4 is ♦, 130 is é and 1 is
    // ☺.
    const uint8_t bytes[] = {201, 205, 187, ' ', 195, 196, 197, 180, ' ', 4, ' ', 130, 1};
    int column = 1;
    for (const uint8_t byte : bytes) screen.at(1, column++).ch = byte;
    return screen;
}

// The text sent while the alternate character set is in (between SO and SI for tmux).
std::string AlternateCharacters(const std::string& output) {
    std::string letters;
    bool in = false;
    for (const char c : output) {
        if (c == '\x0e' || c == '\x0f') {
            in = c == '\x0e';
        } else if (in) {
            letters += c;
        }
    }
    return letters;
}

bool AllAscii(const std::string& text) {
    for (const char c : text) {
        // Where char is signed, a byte from 128 up is negative and would never exceed 127 without
        // the cast.
        if (static_cast<unsigned char>(c) > 127) return false;
    }
    return true;
}

TEST(TerminalLooks, OutsideUtf8LinesAreLineDrawingCharactersAndTheRestAsciiStandIns) {
    for (const char* locale : {"C", "POSIX"}) {
        SCOPED_TRACE(locale);
        const ScopedEnvironment lcAll("LC_ALL", "");
        const ScopedEnvironment lang("LANG", locale);
        const std::string output = DrawnOutput(GlyphScreen(), "tmux-256color");
        EXPECT_TRUE(AllAscii(output)) << testing::PrintToString(output);
        const std::string alternate = AlternateCharacters(output);
        // In the line-drawing set l, q and k make a corner, a line and a corner, t, q, n and u
        // make ├─┼┤, and the backquote is the diamond. The double box thus comes out with single
        // lines.
        for (const char* drawn : {"lqk", "tqnu", "`"}) {
            EXPECT_NE(alternate.find(drawn), std::string::npos) << drawn;
        }
        EXPECT_NE(output.find("eo"), std::string::npos) << testing::PrintToString(output);
    }
}

TEST(TerminalLooks, WithoutLineDrawingCharactersEveryGlyphIsAnAsciiStandIn) {
    const ScopedEnvironment lcAll("LC_ALL", "");
    const ScopedEnvironment lang("LANG", "C");
    const std::string output = DrawnOutput(GlyphScreen(), "ansi-mini");
    EXPECT_TRUE(AllAscii(output));
    // The whole row must come in one run: +=+ for the box, +-++ for the ruler, * for the diamond,
    // then e for é and o for ☺.
    EXPECT_NE(output.find("+=+ +-++ * eo"), std::string::npos) << testing::PrintToString(output);
}

TEST(TerminalLooks, Utf8KeepsTheExactGlyphs) {
    const ScopedEnvironment locale("LC_ALL", "C.UTF-8");
    const std::string output = DrawnOutput(GlyphScreen(), "tmux-256color");
    EXPECT_NE(output.find("╔═╗ ├─┼┤ ♦ é☺"), std::string::npos) << testing::PrintToString(output);
}

TEST(TerminalLooks, OutsideUtf8TypedCharactersBeyondAsciiAreTheUnknownKey) {
    const ScopedEnvironment lcAll("LC_ALL", "");
    const ScopedEnvironment lang("LANG", "C");
    PseudoTerminal pty(25, 80);
    auto backend = console::MakeTerminalBackendOn({pty.slave(), pty.slave(), "tmux-256color"});
    pty.Send("a\xe9z\xc3\xa9");  // é as ISO-8859-1, then as UTF-8
    // Each of the five characters waited for however slow the machine; then anything more.
    const auto seenAs = [](const std::optional<console::InputEvent>& event) {
        if (!event) return std::string("(nothing)");
        return event->key == console::key::kUnknown ? std::string("?")
                                                    : std::string(1, static_cast<char>(event->key));
    };
    std::string seen;
    for (int typed = 0; typed < 5; ++typed)
        seen += seenAs(backend->NextInput(console_test::kHangGuardMs));
    while (const std::optional<console::InputEvent> event = backend->NextInput(100))
        seen += seenAs(event);
    EXPECT_EQ(seen, "a?z??");
}

}  // namespace
