#include "console/cp437.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

namespace console {
namespace {

// Every byte has a visible glyph, so no byte ever reaches a terminal as a control character.
// clang-format off
constexpr std::array<char32_t, 256> kGlyphs = {
    // 0-31: byte 0 is a blank; 1-31 are the PC's glyphs for the control codes.
    U' ', U'☺', U'☻', U'♥', U'♦', U'♣', U'♠', U'•', U'◘', U'○', U'◙', U'♂', U'♀', U'♪', U'♫', U'☼',
    U'►', U'◄', U'↕', U'‼', U'¶', U'§', U'▬', U'↨', U'↑', U'↓', U'→', U'←', U'∟', U'↔', U'▲', U'▼',
    // 32-127: ASCII, with the house for 127.
    U' ', U'!', U'"', U'#', U'$', U'%', U'&', U'\'', U'(', U')', U'*', U'+', U',', U'-', U'.', U'/',
    U'0', U'1', U'2', U'3', U'4', U'5', U'6', U'7', U'8', U'9', U':', U';', U'<', U'=', U'>', U'?',
    U'@', U'A', U'B', U'C', U'D', U'E', U'F', U'G', U'H', U'I', U'J', U'K', U'L', U'M', U'N', U'O',
    U'P', U'Q', U'R', U'S', U'T', U'U', U'V', U'W', U'X', U'Y', U'Z', U'[', U'\\', U']', U'^', U'_',
    U'`', U'a', U'b', U'c', U'd', U'e', U'f', U'g', U'h', U'i', U'j', U'k', U'l', U'm', U'n', U'o',
    U'p', U'q', U'r', U's', U't', U'u', U'v', U'w', U'x', U'y', U'z', U'{', U'|', U'}', U'~', U'⌂',
    // 128-255
    U'Ç', U'ü', U'é', U'â', U'ä', U'à', U'å', U'ç', U'ê', U'ë', U'è', U'ï', U'î', U'ì', U'Ä', U'Å',
    U'É', U'æ', U'Æ', U'ô', U'ö', U'ò', U'û', U'ù', U'ÿ', U'Ö', U'Ü', U'¢', U'£', U'¥', U'₧', U'ƒ',
    U'á', U'í', U'ó', U'ú', U'ñ', U'Ñ', U'ª', U'º', U'¿', U'⌐', U'¬', U'½', U'¼', U'¡', U'«', U'»',
    U'░', U'▒', U'▓', U'│', U'┤', U'╡', U'╢', U'╖', U'╕', U'╣', U'║', U'╗', U'╝', U'╜', U'╛', U'┐',
    U'└', U'┴', U'┬', U'├', U'─', U'┼', U'╞', U'╟', U'╚', U'╔', U'╩', U'╦', U'╠', U'═', U'╬', U'╧',
    U'╨', U'╤', U'╥', U'╙', U'╘', U'╒', U'╓', U'╫', U'╪', U'┘', U'┌', U'█', U'▄', U'▌', U'▐', U'▀',
    U'α', U'ß', U'Γ', U'π', U'Σ', U'σ', U'µ', U'τ', U'Φ', U'Θ', U'Ω', U'δ', U'∞', U'φ', U'ε', U'∩',
    U'≡', U'±', U'≥', U'≤', U'⌠', U'⌡', U'÷', U'≈', U'°', U'∙', U'·', U'√', U'ⁿ', U'²', U'■', U'\u00A0',
};
// clang-format on

// For a terminal whose locale cannot show a glyph: the letter of the line-drawing character
// that stands for it in the terminal's alternate character set (curses' ACS names them by
// these VT100 letters; 0: none), and a plain ASCII stand-in for a terminal without it.
// clang-format off
constexpr std::array<NarrowGlyph, 256> kNarrowGlyphs = {{
    // 0-31: ☺ ☻ ♥ ♦ ♣ ♠ • ◘ ○ ◙ ♂ ♀ ♪ ♫ ☼ / ► ◄ ↕ ‼ ¶ § ▬ ↨ ↑ ↓ → ← ∟ ↔ ▲ ▼
    {' ', 0}, {'o', 0}, {'o', 0}, {'*', 0}, {'*', '`'}, {'*', 0}, {'*', 0}, {'*', '~'},
    {'#', 0}, {'o', 0}, {'o', 0}, {'*', 0}, {'*', 0}, {'*', 0}, {'*', 0}, {'*', 0},
    {'>', '+'}, {'<', ','}, {'|', 0}, {'!', 0}, {'P', 0}, {'S', 0}, {'_', 0}, {'|', 0},
    {'^', '-'}, {'v', '.'}, {'>', '+'}, {'<', ','}, {'L', 0}, {'-', 0}, {'^', '-'}, {'v', '.'},
    // 32-127: ASCII itself, and ^ for the house of 127 (filled in by MakeNarrowTable).
    {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
    {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
    {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
    {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
    {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
    {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {'^', 0},
    // 128-175: Ç ü é â ä à å ç ê ë è ï î ì Ä Å / É æ Æ ô ö ò û ù ÿ Ö Ü ¢ £ ¥ ₧ ƒ /
    //          á í ó ú ñ Ñ ª º ¿ ⌐ ¬ ½ ¼ ¡ « »
    {'C', 0}, {'u', 0}, {'e', 0}, {'a', 0}, {'a', 0}, {'a', 0}, {'a', 0}, {'c', 0},
    {'e', 0}, {'e', 0}, {'e', 0}, {'i', 0}, {'i', 0}, {'i', 0}, {'A', 0}, {'A', 0},
    {'E', 0}, {'a', 0}, {'A', 0}, {'o', 0}, {'o', 0}, {'o', 0}, {'u', 0}, {'u', 0},
    {'y', 0}, {'O', 0}, {'U', 0}, {'c', 0}, {'L', '}'}, {'Y', 0}, {'P', 0}, {'f', 0},
    {'a', 0}, {'i', 0}, {'o', 0}, {'u', 0}, {'n', 0}, {'N', 0}, {'a', 0}, {'o', 0},
    {'?', 0}, {'-', 0}, {'-', 0}, {'%', 0}, {'%', 0}, {'!', 0}, {'<', 0}, {'>', 0},
    // 176-223: ░ ▒ ▓ │ ┤ ╡ ╢ ╖ ╕ ╣ ║ ╗ ╝ ╜ ╛ ┐ / └ ┴ ┬ ├ ─ ┼ ╞ ╟ ╚ ╔ ╩ ╦ ╠ ═ ╬ ╧ /
    //          ╨ ╤ ╥ ╙ ╘ ╒ ╓ ╫ ╪ ┘ ┌ █ ▄ ▌ ▐ ▀
    {'#', 'h'}, {'#', 'a'}, {'#', 'a'}, {'|', 'x'}, {'+', 'u'}, {'+', 'u'}, {'+', 'u'}, {'+', 'k'},
    {'+', 'k'}, {'+', 'u'}, {'|', 'x'}, {'+', 'k'}, {'+', 'j'}, {'+', 'j'}, {'+', 'j'}, {'+', 'k'},
    {'+', 'm'}, {'+', 'v'}, {'+', 'w'}, {'+', 't'}, {'-', 'q'}, {'+', 'n'}, {'+', 't'}, {'+', 't'},
    {'+', 'm'}, {'+', 'l'}, {'+', 'v'}, {'+', 'w'}, {'+', 't'}, {'=', 'q'}, {'+', 'n'}, {'+', 'v'},
    {'+', 'v'}, {'+', 'w'}, {'+', 'w'}, {'+', 'm'}, {'+', 'm'}, {'+', 'l'}, {'+', 'l'}, {'+', 'n'},
    {'+', 'n'}, {'+', 'j'}, {'+', 'l'}, {'#', '0'}, {'_', 0}, {'#', 0}, {'#', 0}, {'-', 0},
    // 224-255: α ß Γ π Σ σ µ τ Φ Θ Ω δ ∞ φ ε ∩ / ≡ ± ≥ ≤ ⌠ ⌡ ÷ ≈ ° ∙ · √ ⁿ ² ■ no-break space
    {'a', 0}, {'B', 0}, {'G', 0}, {'p', '{'}, {'S', 0}, {'s', 0}, {'u', 0}, {'t', 0},
    {'F', 0}, {'O', 0}, {'O', 0}, {'d', 0}, {'8', 0}, {'f', 0}, {'e', 0}, {'n', 0},
    {'=', 0}, {'+', 'g'}, {'>', 'z'}, {'<', 'y'}, {'|', 0}, {'|', 0}, {'/', 0}, {'~', 0},
    {'o', 'f'}, {'.', '~'}, {'.', 0}, {'v', 0}, {'n', 0}, {'2', 0}, {'#', 0}, {' ', 0},
}};
// clang-format on

constexpr std::array<NarrowGlyph, 256> MakeNarrowTable() {
    std::array<NarrowGlyph, 256> table = kNarrowGlyphs;
    for (size_t byte = 32; byte < 127; ++byte) table[byte] = {static_cast<char>(byte), 0};
    return table;
}

constexpr std::array<NarrowGlyph, 256> kNarrow = MakeNarrowTable();

struct Utf8Glyph {
    std::array<char, 4> bytes{};
    uint8_t length = 0;
};

constexpr Utf8Glyph EncodeUtf8(char32_t c) {
    Utf8Glyph out;
    if (c < 0x80) {
        out.bytes[0] = static_cast<char>(c);
        out.length = 1;
    } else if (c < 0x800) {
        out.bytes[0] = static_cast<char>(0xC0 | (c >> 6));
        out.bytes[1] = static_cast<char>(0x80 | (c & 0x3F));
        out.length = 2;
    } else {  // every glyph of the table lies in the Basic Multilingual Plane
        out.bytes[0] = static_cast<char>(0xE0 | (c >> 12));
        out.bytes[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out.bytes[2] = static_cast<char>(0x80 | (c & 0x3F));
        out.length = 3;
    }
    return out;
}

constexpr std::array<Utf8Glyph, 256> MakeUtf8Table() {
    std::array<Utf8Glyph, 256> table{};
    for (size_t byte = 0; byte < table.size(); ++byte) table[byte] = EncodeUtf8(kGlyphs[byte]);
    return table;
}

constexpr std::array<Utf8Glyph, 256> kUtf8 = MakeUtf8Table();

// Glyph -> byte, sorted by glyph. Byte 0 is left out: its blank belongs to byte 32.
using ReverseEntry = std::pair<char32_t, uint8_t>;

std::array<ReverseEntry, 255> MakeReverseTable() {
    std::array<ReverseEntry, 255> table{};
    for (size_t byte = 1; byte < 256; ++byte) {
        table[byte - 1] = {kGlyphs[byte], static_cast<uint8_t>(byte)};
    }
    std::sort(table.begin(), table.end());
    return table;
}

}  // namespace

char32_t Cp437ToUnicode(uint8_t byte) {
    return kGlyphs[byte];
}

NarrowGlyph Cp437ToNarrow(uint8_t byte) {
    return kNarrow[byte];
}

std::string_view Cp437ToUtf8(uint8_t byte) {
    const Utf8Glyph& glyph = kUtf8[byte];
    return {glyph.bytes.data(), glyph.length};
}

std::optional<uint8_t> UnicodeToCp437(char32_t character) {
    static const std::array<ReverseEntry, 255> reverse = MakeReverseTable();
    const auto found = std::lower_bound(reverse.begin(), reverse.end(), ReverseEntry{character, 0});
    if (found == reverse.end() || found->first != character) return std::nullopt;
    return found->second;
}

std::string VisibleText(std::string_view cp437) {
    // Byte 0 has no glyph of its own in code page 437 and would show as a blank.
    static constexpr std::string_view kNulSymbol = "\xE2\x90\x80";  // U+2400 ␀
    std::string text;
    text.reserve(cp437.size());
    for (const char byte : cp437) {
        text += byte == '\0' ? kNulSymbol : Cp437ToUtf8(static_cast<uint8_t>(byte));
    }
    return text;
}

}  // namespace console
