/*
 * Copies text one UTF-8 character at a time, replacing control characters with escapes.
 * CharacterLength measures what stands at the current position, and its 0 for a malformed start
 * makes ShownText handle that one byte by itself. The checks for C1 controls rely on that length.
 */
#include "console/shown_text.h"

namespace console {
namespace {

// Where char is signed, bytes from 0x80 up would be negative and fail the range comparisons.
unsigned char Byte(std::string_view text, size_t at) {
    return static_cast<unsigned char>(text[at]);
}

bool IsContinuation(std::string_view text, size_t at) {
    return at < text.size() && (Byte(text, at) & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 character at the start of text, or 0 when there is
// none (a stray byte, an overlong form, a surrogate, a value past U+10FFFF).
size_t CharacterLength(std::string_view text) {
    const unsigned char lead = Byte(text, 0);
    if (lead < 0x80) return 1;
    // Leads 0x80 to 0xC1 and 0xF5 up match no range, so the length stays 0 and the loop is
    // skipped.
    size_t length = 0;
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    if (lead >= 0xE0 && lead <= 0xEF) length = 3;
    if (lead >= 0xF0 && lead <= 0xF4) length = 4;
    for (size_t i = 1; i < length; ++i) {
        if (!IsContinuation(text, i)) return 0;
    }
    if (length < 3) return length;
    const unsigned char second = Byte(text, 1);
    if (lead == 0xE0 && second < 0xA0) return 0;  // overlong
    if (lead == 0xED && second > 0x9F) return 0;  // surrogate
    if (lead == 0xF0 && second < 0x90) return 0;  // overlong
    if (lead == 0xF4 && second > 0x8F) return 0;  // past U+10FFFF
    return length;
}

void AppendEscaped(std::string& shown, unsigned char byte) {
    static constexpr char kHex[] = "0123456789abcdef";
    shown += {'\\', 'x', kHex[byte >> 4], kHex[byte & 15]};
}

bool IsC1InUtf8(std::string_view character) {
    return character.size() == 2 && Byte(character, 0) == 0xC2 && Byte(character, 1) < 0xA0;
}

}  // namespace

std::string ShownText(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    size_t at = 0;
    while (at < text.size()) {
        const unsigned char byte = Byte(text, at);
        // The bytes C2 9B have length 2 and become \xc2\x9b; 9B alone has length 0 and becomes
        // \x9b; E9 alone also has length 0 but is copied.
        const size_t length = CharacterLength(text.substr(at));
        if (byte == 27) {
            shown += "\\e";
        } else if (byte < 32 || byte == 127 || (length == 0 && byte < 0xA0)) {
            AppendEscaped(shown, byte);
        } else if (IsC1InUtf8(text.substr(at, length))) {
            AppendEscaped(shown, byte);
            AppendEscaped(shown, Byte(text, at + 1));
        } else {
            shown.append(text.substr(at, length == 0 ? 1 : length));
        }
        // Moving on by at least one byte keeps malformed input from looping forever.
        at += length == 0 ? 1 : length;
    }
    return shown;
}

}  // namespace console
