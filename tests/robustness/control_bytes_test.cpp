// Field names holding control bytes and escape sequences, shown on the field names help
// screen: the screen model keeps the bytes, and the terminal gets their code page 437 glyphs,
// never the control characters themselves.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../console/terminal_pty.h"
#include "console/console.h"
#include "console/headless.h"
#include "console/terminal.h"
#include "dbfile/database.h"
#include "forms/form.h"
#include "replace/help_nesting.h"
#include "replace/pairs_form.h"

namespace {

struct Shown {};

const std::string kHostileNames[] = {"\x1b]0;OWNED\x07", "\x1b[2J\x1b[H", "A\rB\nC\bD",
                                     "\x9b"
                                     "31m\x7f"};

console::Screen FieldNamesHelpScreen() {
    auto device = std::make_unique<console::HeadlessBackend>();
    device->PressFunction(console::FunctionKey::kF9);
    console::Session session(std::move(device));
    console::Screen shown;
    console::ArmFunctionKey(console::FunctionKey::kF9, [&shown] {
        shown = console::CurrentScreen();
        throw Shown{};
    });
    dbfile::FieldTable fields;
    for (const std::string& name : kHostileNames) fields.fields.push_back({name, 5});
    fields.fieldCount = static_cast<int16_t>(fields.fields.size());
    fields.totalLength = static_cast<int16_t>(5 * fields.fieldCount);
    forms::Forms forms;
    replace::DefinePairsForm(forms.table);
    forms::BuildCellMap(forms);
    forms.fields = &fields;
    replace::HelpNesting nesting;
    try {
        replace::ShowFieldNamesHelp(forms, nesting);
    } catch (const Shown&) {
    }
    return shown;
}

std::string ScreenBytes(const console::Screen& screen) {
    std::string bytes;
    for (int row = 1; row <= console::kRows; ++row) {
        for (int column = 1; column <= console::kColumns; ++column) {
            bytes += static_cast<char>(screen.at(row, column).ch);
        }
    }
    return bytes;
}

TEST(ControlBytes, TheHelpScreenModelHoldsTheNamesAsBytes) {
    const std::string bytes = ScreenBytes(FieldNamesHelpScreen());
    for (const std::string& name : kHostileNames) {
        EXPECT_NE(bytes.find(name), std::string::npos) << "name not shown whole: " << name;
    }
}

TEST(ControlBytes, TheTerminalGetsGlyphsAndNoControlCharactersFromTheNames) {
    const console::Screen screen = FieldNamesHelpScreen();
    console_test::ScopedEnvironment locale("LANG", "C.UTF-8");
    console_test::PseudoTerminal pty(25, 80);
    std::string output;
    {
        auto terminal = console::MakeTerminalBackendOn({pty.slave(), pty.slave(), "xterm"});
        output += pty.Drain();
        terminal->Present(screen, true);
        output += pty.Drain();
    }
    output += pty.Drain();
    EXPECT_EQ(output.find("\x1b]0;OWNED"), std::string::npos);
    EXPECT_EQ(output.find('\x07'), std::string::npos);
    EXPECT_EQ(output.find('\x7f'), std::string::npos);
    EXPECT_EQ(output.find('\b'), std::string::npos);
    // Esc is drawn as its glyph U+2190, BEL as U+2022, the CSI byte 155 as U+00A2.
    EXPECT_NE(output.find("\xe2\x86\x90]0;OWNED\xe2\x80\xa2"), std::string::npos);
    EXPECT_NE(output.find("\xc2\xa2"
                          "31m"),
              std::string::npos);
}

}  // namespace
