// The code page 437 table: glyphs, UTF-8 forms and the way back.

#include "console/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

namespace {

// Decodes one UTF-8 character; the whole text must be that one character.
char32_t DecodeOne(std::string_view utf8) {
    // Reads the first byte unchecked, so the text must not be empty.
    const auto lead = static_cast<unsigned char>(utf8[0]);
    // The lead byte alone tells the length: 0xC3 gives 2, 0xE2 gives 3.
    const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    EXPECT_EQ(utf8.size(), length);
    // The shift leaves the lead byte's payload bits: mask 0x1F for two bytes, 0x0F for three, 0x07
    // for four. For E2 98 BA the value starts at 2, becomes 0x98 after the second byte and 0x263A
    // after the third.
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t i = 1; i < utf8.size(); ++i) {
        const auto next = static_cast<unsigned char>(utf8[i]);
        EXPECT_EQ(next & 0xC0, 0x80);
        c = (c << 6) | (next & 0x3F);
    }
    return c;
}

// Covers the controls below the space, and DEL with the block up to 0x9F. The no-break space,
// 0xA0, is just outside, so byte 255 passes.
bool IsControl(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

TEST(Cp437, UpperHalfRoundTrips) {
    for (int byte = 128; byte < 256; ++byte) {
        const char32_t glyph = console::Cp437ToUnicode(static_cast<uint8_t>(byte));
        // The bound rules out ASCII and control codes; byte 255 meets it exactly with U+00A0.
        EXPECT_GE(glyph, 0xA0u) << byte;
        EXPECT_EQ(console::UnicodeToCp437(glyph), byte) << byte;
    }
}

TEST(Cp437, EveryControlByteShowsAPrintableGlyphOfItsOwn) {
    std::set<char32_t> seen;
    for (int byte = 0; byte < 256; ++byte) {
        const char32_t glyph = console::Cp437ToUnicode(static_cast<uint8_t>(byte));
        EXPECT_FALSE(IsControl(glyph)) << byte;
        // Byte 0 shows a blank like byte 32, so adding it to the set would make the space count as
        // a repeat.
        if (byte == 0) continue;
        EXPECT_TRUE(seen.insert(glyph).second) << "glyph of " << byte << " repeats";
    }
    EXPECT_EQ(console::Cp437ToUnicode(0), U' ');
    for (int byte = 1; byte < 32; ++byte) {
        // The way back starts from the glyph, not the control code: U+263A gives 1, while U+0007
        // itself has no byte.
        EXPECT_EQ(console::UnicodeToCp437(console::Cp437ToUnicode(static_cast<uint8_t>(byte))),
                  byte);
    }
    EXPECT_EQ(console::UnicodeToCp437(console::Cp437ToUnicode(127)), 127);
}

// Checks the two tables against each other only; an error common to both is left to the fixed
// characters in KnownGlyphs.
TEST(Cp437, Utf8FormsEncodeTheGlyphs) {
    for (int byte = 0; byte < 256; ++byte) {
        const auto b = static_cast<uint8_t>(byte);
        EXPECT_EQ(DecodeOne(console::Cp437ToUtf8(b)), console::Cp437ToUnicode(b)) << byte;
    }
}

TEST(Cp437, KnownGlyphs) {
    const struct {
        int byte;
        std::string utf8;
    } cases[] = {
        {1, "☺"},   {3, "♥"},   {4, "♦"},   {7, "•"},   {10, "◙"},       {13, "♪"},
        {27, "←"},  {31, "▼"},  {65, "A"},  {127, "⌂"}, {129, "ü"},      {130, "é"},
        {154, "Ü"}, {158, "₧"}, {176, "░"}, {180, "┤"}, {195, "├"},      {196, "─"},
        {197, "┼"}, {201, "╔"}, {205, "═"}, {219, "█"}, {225, "ß"},      {227, "π"},
        {230, "µ"}, {249, "∙"}, {250, "·"}, {254, "■"}, {255, "\u00A0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(console::Cp437ToUtf8(static_cast<uint8_t>(c.byte)), c.utf8) << c.byte;
    }
}

TEST(Cp437, CharactersOutsideTheCodePageHaveNoByte) {
    EXPECT_EQ(console::UnicodeToCp437(U'A'), 'A');
    EXPECT_EQ(console::UnicodeToCp437(U' '), ' ');
    // Bytes 7 and 127 stand for a bullet and a house, so the control codes with those numbers are
    // refused like the euro sign or an emoji.
    for (char32_t c : {U'€', U'ő', U'\u0007', U'\u007F', U'\U0001F600'}) {
        EXPECT_FALSE(console::UnicodeToCp437(c).has_value()) << static_cast<uint32_t>(c);
    }
}

}  // namespace

TEST(Cp437Narrow, EveryByteHasAPrintableAsciiStandInAndAsciiStandsForItself) {
    for (int byte = 0; byte < 256; ++byte) {
        const console::NarrowGlyph narrow = console::Cp437ToNarrow(static_cast<uint8_t>(byte));
        EXPECT_GE(narrow.ascii, ' ') << byte;
        EXPECT_LE(narrow.ascii, '~') << byte;
        // Printable ASCII must come through unchanged and without a line-drawing form, or plain
        // text would change on a narrow terminal.
        if (byte >= 32 && byte <= 126) {
            EXPECT_EQ(narrow.ascii, static_cast<char>(byte)) << byte;
            EXPECT_EQ(narrow.lineDrawing, 0) << byte;
        }
        // Only letters of the VT100 alternate character set.
        if (narrow.lineDrawing != 0) {
            // Zero means no line-drawing form and is not in this list, hence the guard around the
            // check.
            EXPECT_NE(std::string_view("+,-.0`afghjklmnopqrstuvwxyz{|}~").find(narrow.lineDrawing),
                      std::string_view::npos)
                << byte;
        }
    }
}

TEST(Cp437Narrow, BoxRulerAndMarkerUseLineDrawingCharacters) {
    struct Case {
        int byte;
        char ascii;
        char lineDrawing;
    };
    const Case cases[] = {
        {201, '+', 'l'}, {187, '+', 'k'}, {200, '+', 'm'}, {188, '+', 'j'}, {205, '=', 'q'},
        {186, '|', 'x'}, {195, '+', 't'}, {196, '-', 'q'}, {197, '+', 'n'}, {180, '+', 'u'},
        {4, '*', '`'},   {219, '#', '0'}, {130, 'e', 0},   {127, '^', 0},   {0, ' ', 0},
        {255, ' ', 0},   {25, 'v', '.'},  {248, 'o', 'f'}, {156, 'L', '}'}, {224, 'a', 0},
    };
    for (const Case& c : cases) {
        const console::NarrowGlyph narrow = console::Cp437ToNarrow(static_cast<uint8_t>(c.byte));
        EXPECT_EQ(narrow.ascii, c.ascii) << c.byte;
        EXPECT_EQ(narrow.lineDrawing, c.lineDrawing) << c.byte;
    }
}
