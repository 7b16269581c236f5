// Names, arguments and field names holding control bytes and escape sequences: the field
// names help screen keeps the bytes in its model and gives the terminal their code page 437
// glyphs; every report, argument message and summary on standard output and standard error
// shows them escaped, while previews show record bytes and field names as glyphs. Never does
// a control character itself reach the terminal.

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../console/terminal_pty.h"
#include "console/console.h"
#include "console/headless.h"
#include "console/shown_text.h"
#include "console/terminal.h"
#include "dbfile/database.h"
#include "forms/form.h"
#include "replace/driver.h"
#include "replace/help_nesting.h"
#include "replace/pairs_form.h"
#include "temp_dir.h"
#include "undo/restora.h"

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

struct Escape {
    std::string text;
    std::string shown;
};

TEST(ShownText, EscapesControlCharactersAndLeavesEverythingElse) {
    const Escape cases[] = {
        {"\x1b[2J", "\\e[2J"},
        {"A\x07\x08\t\n\r\x1f\x7f", "A\\x07\\x08\\x09\\x0a\\x0d\\x1f\\x7f"},
        {std::string("\0", 1), "\\x00"},
        {"\xc2\x9b"
         "31m",
         "\\xc2\\x9b"
         "31m"},  // CSI as a UTF-8 C1 character
        {"\x9b"
         "31m\x85",
         "\\x9b"
         "31m\\x85"},                                     // stray bytes of the C1 range
        {"\xc2\xa0\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80",  // U+00A0, é, €, an emoji
         "\xc2\xa0\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"},
        {"\xe9t\xe9", "\xe9t\xe9"},          // Latin-1 bytes, not controls
        {"\xe2\x82\x1b", "\xe2\\x82\\e"},    // a character cut short by ESC
        {"\xe0\x82\x9b", "\xe0\\x82\\x9b"},  // an overlong form is no character
        {"C:\\DATA\\PHONES.OLD", "C:\\DATA\\PHONES.OLD"},
        {"", ""},
    };
    for (const Escape& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(console::ShownText(c.text), c.shown);
        EXPECT_EQ(console::ShownText(c.shown), c.shown);
    }
}

// Any byte that a terminal takes as a control, the line end of the messages aside: C0 and
// DEL, C1 written in UTF-8 (0xC2 then 0x80-0x9F), and a byte of the C1 range standing alone.
bool HoldsControlBytes(std::string_view output) {
    unsigned char before = 0;
    for (const char byte : output) {
        const auto value = static_cast<unsigned char>(byte);
        if ((value < 32 && value != '\n') || value == 127) return true;
        if (value >= 0x80 && value < 0xA0 && (before < 0x80 || before == 0xC2)) return true;
        before = value;
    }
    return false;
}

struct MessageCase {
    const char* what;
    bool restora;  // else swapwright
    std::vector<std::string> arguments;
    std::string expected;  // the escaped name as it must show
};

class ControlBytesInMessages : public ::testing::Test {
  protected:
    ControlBytesInMessages() {
        testsupport::WriteWholeFile(dir_ / "DB.HDR", "NAME,8\r\nCITY,10\r\n\x1a");
        testsupport::WriteWholeFile(dir_ / "DB.DTA", "P1      Oldtown   \r");
    }

    std::string Output(const MessageCase& c) {
        std::ostringstream out, err;
        if (c.restora) {
            console::Session session(std::make_unique<console::HeadlessBackend>());
            undo::RunRestora(c.arguments, out, err, false);
        } else {
            replace::ProgramMain(
                c.arguments,
                []() -> std::unique_ptr<console::Backend> {
                    return std::make_unique<console::HeadlessBackend>();
                },
                out, err);
        }
        return out.str() + err.str();
    }

    testsupport::TempDir dir_;
};

TEST_F(ControlBytesInMessages, NamesAndArgumentsShowEscapedInEveryReportAndSummary) {
    const std::string db = dir_ / "DB";
    const std::string hostile = "\x1b[2J\x1b]0;OWNED\x07\xc2\x9b";
    const std::string shown = "\\e[2J\\e]0;OWNED\\x07\\xc2\\x9b";
    const std::string entry = "CITY,C,OLDTOWN,Newville";
    const MessageCase cases[] = {
        {"restora: a database name in a failure report", true, {db + hostile, "DB.OLD"}, shown},
        {"restora: an old-record file name in a failure report",
         true,
         {db, dir_ / ("OLD" + hostile)},
         shown},
        {"restora: an unknown option", true, {"--" + hostile, db, "DB.OLD"}, shown},
        {"swapwright: a database name in a failure report",
         false,
         {"--database", db + hostile, "--entry", entry},
         shown},
        {"swapwright: a search text file name in a failure report",
         false,
         {"--database", db, "--search", dir_ / ("S" + hostile)},
         shown},
        {"swapwright: the old-record file name in the summary",
         false,
         {"--database", db, "--entry", entry, "--old", dir_ / ("O" + hostile)},
         shown},
        {"swapwright: an unknown argument", false, {"--database", db, hostile}, shown},
        {"swapwright: an entry of too few items",
         false,
         {"--database", db, "--entry", "CITY," + hostile},
         shown},
        {"swapwright: an entry that is not UTF-8",
         false,
         {"--database", db, "--utf8", "--entry", "CITY,," + hostile + "\xff,x"},
         shown},
    };
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string output = Output(c);
        EXPECT_FALSE(HoldsControlBytes(output)) << output;
        EXPECT_NE(output.find(c.expected), std::string::npos) << output;
    }
}

TEST_F(ControlBytesInMessages, RecordBytesInAPreviewShowAsTheirGlyphs) {
    testsupport::WriteWholeFile(dir_ / "DB.DTA", "P1\x1b[2J\x9b Oldtown   \r");
    const MessageCase preview = {
        "preview", false, {"--database", dir_ / "DB", "--entry", "NAME,,P1,Q1", "--dry-run"}, ""};
    const std::string output = Output(preview);
    EXPECT_FALSE(HoldsControlBytes(output)) << output;
    // Esc as U+2190, byte 155 as U+00A2.
    EXPECT_NE(output.find("\"P1\xe2\x86\x90[2J\xc2\xa2 \" -> \"Q1\xe2\x86\x90[2J\xc2\xa2 \""),
              std::string::npos)
        << output;
}

}  // namespace
