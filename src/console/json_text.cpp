#include "console/json_text.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "console/cp437.h"

namespace console {
namespace {

struct EscapedGlyph {
    std::array<char, kLongestEscapedGlyph> bytes{};
    uint8_t length = 0;
    bool itself = false;  // the byte as it stands
};
using EscapedGlyphs = std::array<EscapedGlyph, 256>;

EscapedGlyphs MakeEscapedGlyphs() {
    EscapedGlyphs table;
    for (size_t byte = 0; byte < table.size(); ++byte) {
        const std::string quoted =
            nlohmann::json(VisibleText(std::string(1, static_cast<char>(byte)))).dump();
        const std::string escaped = quoted.substr(1, quoted.size() - 2);
        if (escaped.size() > kLongestEscapedGlyph) throw std::logic_error("glyph escaped too long");
        escaped.copy(table[byte].bytes.data(), escaped.size());
        table[byte].length = static_cast<uint8_t>(escaped.size());
        table[byte].itself = escaped == std::string(1, static_cast<char>(byte));
    }
    return table;
}

// The length of the text's first run of bytes that stand for themselves: printable ASCII
// but the quote and the backslash. Eight bytes are looked at together while none of them
// is another.
size_t RunOfPlainAscii(const EscapedGlyphs& escaped, std::string_view text) {
    constexpr uint64_t kOnes = 0x0101010101010101, kHighBits = 0x8080808080808080;
    size_t length = 0;
    for (; length + 8 <= text.size(); length += 8) {
        uint64_t bytes;
        std::memcpy(&bytes, text.data() + length, 8);
        const uint64_t high = bytes & kHighBits;
        const uint64_t belowSpace = (bytes - kOnes * 0x20) & ~bytes;
        const uint64_t deleteOrAbove = bytes + kOnes * (0x80 - 0x7F);
        const uint64_t quote = bytes ^ (kOnes * '"'), backslash = bytes ^ (kOnes * '\\');
        const uint64_t quoteOrBackslash =
            ((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash);
        if ((high | belowSpace | deleteOrAbove | quoteOrBackslash) & kHighBits) break;
    }
    while (length < text.size() && escaped[static_cast<uint8_t>(text[length])].itself) ++length;
    return length;
}

}  // namespace

char* WriteJsonText(char* to, std::string_view cp437) {
    static const EscapedGlyphs escaped = MakeEscapedGlyphs();
    *to++ = '"';
    while (!cp437.empty()) {
        // Most of a text is printable ASCII, its own escaped glyph: copied as a run.
        const size_t run = RunOfPlainAscii(escaped, cp437);
        std::memcpy(to, cp437.data(), run);
        to += run;
        if (run == cp437.size()) break;
        const EscapedGlyph& glyph = escaped[static_cast<uint8_t>(cp437[run])];
        // All of the glyph's room is copied, a fixed length the compiler makes one move.
        std::memcpy(to, glyph.bytes.data(), kLongestEscapedGlyph);
        to += glyph.length;
        cp437.remove_prefix(run + 1);
    }
    *to++ = '"';
    return to;
}

void AppendJsonText(std::string& out, std::string_view cp437) {
    const size_t start = out.size();
    out.resize(start + JsonTextRoom(cp437.size()));
    out.resize(static_cast<size_t>(WriteJsonText(out.data() + start, cp437) - out.data()));
}

}  // namespace console
