/*
 * Turns raw terminal input into the InputEvents the console works with. Curses input is decoded by
 * DecodeCursesInput, or by DecodeEscape when it follows an ESC, and what neither recognises
 * becomes key::kUnknown. QuitKeyScanner works apart from them on single bytes, keeping a partial
 * sequence between calls and looking for F10 alone.
 */
#include "console/key_decoder.h"

#include "console/cp437.h"

namespace console {

InputEvent KeyEvent(KeyCode key) {
    InputEvent event;
    event.key = key;
    return event;
}

InputEvent FunctionKeyEvent(FunctionKey key) {
    InputEvent event;
    event.kind = InputEvent::Kind::kFunctionKey;
    event.function = key;
    return event;
}

// An F10 in kind and key, so it takes the same path as a pressed one; only quitSignal tells them
// apart.
InputEvent QuitSignalEvent(int signalNumber) {
    InputEvent event = FunctionKeyEvent(FunctionKey::kF10);
    event.quitSignal = signalNumber;
    return event;
}

// Codes of zero or below are ignored, and adding a code again replaces its event.
void CursesKeyTable::Add(int cursesKey, InputEvent event) {
    if (cursesKey > 0) events_[cursesKey] = event;
}

std::optional<InputEvent> CursesKeyTable::Find(int cursesKey) const {
    const auto found = events_.find(cursesKey);
    if (found == events_.end()) return std::nullopt;
    return found->second;
}

namespace {

KeyCode DecodeCharacter(char32_t character) {
    switch (character) {
        case 8:
        case 127:
            return key::kBackspace;
        case key::kTab:
        case key::kCtrlK:
        case key::kEnter:
        case key::kEsc:
            return static_cast<KeyCode>(character);
        default:
            break;
    }
    if (character >= 32 && character <= 126) return static_cast<KeyCode>(character);
    if (character < 128) return key::kUnknown;
    // Only bytes 128-255: the glyphs of the control bytes would otherwise type Enter or Tab.
    const std::optional<uint8_t> byte = UnicodeToCp437(character);
    // é is byte 130 and passes; ♪ is byte 13 and becomes kUnknown.
    if (byte && *byte >= 128) return *byte;
    return key::kUnknown;
}

}  // namespace

InputEvent DecodeCursesInput(CursesInput input, const CursesKeyTable& table) {
    if (!input.isKeyNumber) return KeyEvent(DecodeCharacter(static_cast<char32_t>(input.value)));
    return table.Find(input.value).value_or(KeyEvent(key::kUnknown));
}

InputEvent DecodeEscape(std::optional<CursesInput> following) {
    if (!following) return KeyEvent(key::kEsc);
    if (!following->isKeyNumber) {
        switch (following->value) {
            case '1':
                return FunctionKeyEvent(FunctionKey::kF1);
            case '9':
                return FunctionKeyEvent(FunctionKey::kF9);
            case '0':
                return FunctionKeyEvent(FunctionKey::kF10);
            default:
                break;
        }
    }
    return KeyEvent(key::kUnknown);
}

bool StartsControlSequence(CursesInput following) {
    return !following.isKeyNumber && (following.value == '[' || following.value == 'O');
}

// '[' and 'O' lie in this range themselves, so pass only what comes after the introducer.
bool EndsControlSequence(CursesInput input) {
    return input.isKeyNumber || (input.value >= 0x40 && input.value <= 0x7e);
}

// pending_ is empty outside a sequence, and an ESC restarts it at any point. ESC [ 2 1 ; 5 ~
// returns true at the '~'.
bool QuitKeyScanner::Feed(uint8_t byte) {
    if (byte == 0x1b) {
        pending_.assign(1, '\x1b');
        return false;
    }
    if (pending_.empty()) return false;
    pending_.push_back(static_cast<char>(byte));
    // The literal is split because "\x1b0" would be read as one hex escape.
    if (pending_ ==
        "\x1b"
        "0") {
        pending_.clear();
        return true;
    }
    if (pending_.size() == 2) {
        if (byte != '[') pending_.clear();
        return false;
    }
    // Inside ESC [: parameters until a final byte.
    if (byte >= 0x40 && byte <= 0x7e) {
        const bool f10 =
            byte == '~' && (pending_ == "\x1b[21~" || pending_.starts_with("\x1b[21;"));
        pending_.clear();
        return f10;
    }
    // Bounds an unfinished sequence; its remaining bytes are then skipped until the next ESC.
    if (pending_.size() > 16) pending_.clear();
    return false;
}

}  // namespace console
