#include "console/answer_keys.h"

#include "console/key_decoder.h"
#include "console/keys.h"

namespace console {
namespace {

constexpr uint8_t kEscByte = 0x1b;
// A control sequence longer than this is garbage, not a key.
constexpr size_t kLongestSequence = 16;

// The bytes that follow a UTF-8 lead byte; -1 for a byte that cannot begin a character.
int ContinuationsAfter(uint8_t lead) {
    if (lead >= 0xc2 && lead <= 0xdf) return 1;
    if (lead >= 0xe0 && lead <= 0xef) return 2;
    if (lead >= 0xf0 && lead <= 0xf4) return 3;
    return -1;
}

bool IsFinalByte(uint8_t byte) {
    return byte >= 0x40 && byte <= 0x7e;
}

}  // namespace

std::optional<InputEvent> AnswerKeyScanner::FeedEscape(uint8_t byte) {
    pending_.push_back(static_cast<char>(byte));
    if (pending_.size() == 2) {
        // ESC [ and ESC O begin sequences; ESC and a character is that character with Alt.
        if (byte == '[' || byte == 'O') return std::nullopt;
        pending_.clear();
        if (byte == '0') return FunctionKeyEvent(FunctionKey::kF10);
        return KeyEvent(key::kUnknown);
    }
    const bool csi = pending_[1] == '[';
    if (csi ? IsFinalByte(byte) : true) {
        const bool f10 =
            csi && byte == '~' && (pending_ == "\x1b[21~" || pending_.starts_with("\x1b[21;"));
        pending_.clear();
        return f10 ? FunctionKeyEvent(FunctionKey::kF10) : KeyEvent(key::kUnknown);
    }
    if (pending_.size() > kLongestSequence) {
        pending_.clear();
        return KeyEvent(key::kUnknown);
    }
    return std::nullopt;
}

std::optional<InputEvent> AnswerKeyScanner::Feed(uint8_t byte) {
    if (continuationsLeft_ > 0) {
        if ((byte & 0xc0) == 0x80) {
            if (--continuationsLeft_ == 0) return KeyEvent(key::kUnknown);
            return std::nullopt;
        }
        continuationsLeft_ = 0;  // a character cut short; this byte starts afresh
    }
    if (!pending_.empty()) {
        if (byte == kEscByte && pending_.size() == 1) return KeyEvent(key::kEsc);
        return FeedEscape(byte);
    }
    if (byte == kEscByte) {
        pending_.assign(1, static_cast<char>(byte));
        return std::nullopt;
    }
    if (byte < 0x80) return KeyEvent(byte);
    const int continuations = ContinuationsAfter(byte);
    if (continuations < 0) return KeyEvent(key::kUnknown);
    continuationsLeft_ = continuations;
    return std::nullopt;
}

std::optional<InputEvent> AnswerKeyScanner::Timeout() {
    const bool loneEsc = pending_.size() == 1;
    const bool cut = midSequence();
    pending_.clear();
    continuationsLeft_ = 0;
    if (loneEsc) return KeyEvent(key::kEsc);
    if (cut) return KeyEvent(key::kUnknown);
    return std::nullopt;
}

}  // namespace console
