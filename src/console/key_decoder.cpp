/*
 * Turns terminal input into InputEvents, without reading a device. A curses read goes to
 * DecodeCursesInput, which looks a key number up in the table its caller filled beforehand, or
 * maps a character to its key code. After an Esc, StartsControlSequence and EndsControlSequence
 * tell the reader how far to collect bytes, and DecodeControlSequence reduces the collected bytes
 * to a function-key number and then to an event. QuitKeyScanner works apart from these: it is fed
 * raw bytes and keeps the unfinished sequence between calls.
 */
#include "console/key_decoder.h"

#include <iterator>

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

InputEvent QuitSignalEvent(int signalNumber) {
    // Built on the F10 event, so code that handles F10 takes a signal too; quitSignal tells the
    // two apart.
    InputEvent event = FunctionKeyEvent(FunctionKey::kF10);
    event.quitSignal = signalNumber;
    return event;
}

void CursesKeyTable::Add(int cursesKey, InputEvent event) {
    // Numbers of zero or below are dropped, so they never match in Find; adding a number again
    // replaces its event.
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
        // Both codes become the one backspace key. Line feed (10) is not among the cases, so it
        // ends as kUnknown: Enter has to arrive as 13.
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

bool EndsControlSequence(std::string_view sequence) {
    if (sequence.empty()) return false;
    // The second '[' is 0x5b, inside the final-byte range, and would cut "[[A" short.
    if (sequence == "[[") return false;
    const unsigned char last = static_cast<unsigned char>(sequence.back());
    // The introducer '[' or 'O' lies in the final-byte range itself, hence the size check: "O"
    // goes on, "OP" ends.
    return sequence.size() > 1 && last >= 0x40 && last <= 0x7e;
}

namespace {

constexpr int kNoFunctionKey = 0;

// xterm's modifier parameter: 1 + Shift 1 + Alt 2 + Ctrl 4 + Meta 8.
bool IsModifier(std::string_view digits) {
    // Two digits at most also keep the sum below from overflowing.
    if (digits.empty() || digits.size() > 2) return false;
    int value = 0;
    for (const char digit : digits) {
        if (digit < '0' || digit > '9') return false;
        value = value * 10 + (digit - '0');
    }
    // Shift alone gives 2, all four modifiers together 16.
    return value >= 2 && value <= 16;
}

// The number of F1-F4 from the final letter of "O P" or "[1;2P".
int NumberOfLetterForm(char letter) {
    return letter >= 'P' && letter <= 'S' ? letter - 'P' + 1 : kNoFunctionKey;
}

// The number of F1-F10 from the parameter of "[20~": rxvt's 11-15 for F1-F5, then the
// vt220's 17-21 for F6-F10 (16 is no key).
int NumberOfTildeForm(std::string_view parameter) {
    constexpr std::string_view kParameters[] = {"11", "12", "13", "14", "15",
                                                "17", "18", "19", "20", "21"};
    // The index skips the gap at 16: "17" stands at index 5 and gives 6, "21" at index 9 gives 10.
    for (size_t i = 0; i < std::size(kParameters); ++i)
        if (parameter == kParameters[i]) return static_cast<int>(i) + 1;
    return kNoFunctionKey;
}

int FunctionKeyNumber(std::string_view sequence) {
    // Below two bytes, size() - 2 in the substr would wrap around.
    if (sequence.size() < 2) return kNoFunctionKey;
    const char final = sequence.back();
    const std::string_view body = sequence.substr(1, sequence.size() - 2);
    if (sequence.front() == 'O') {
        // "OP", and an old xterm's "O2P" with the modifier before the letter.
        if (!body.empty() && !IsModifier(body)) return kNoFunctionKey;
        return NumberOfLetterForm(final);
    }
    if (sequence.front() != '[') return kNoFunctionKey;
    // For "[[A" the body between introducer and final letter is the second "[", and 'A' gives 1.
    if (body == "[" && final >= 'A' && final <= 'E') return final - 'A' + 1;  // Linux console
    const size_t semicolon = body.find(';');
    // Without a semicolon the count is npos, so the parameter is the whole body. "[21;5~" splits
    // into "21" and modifier "5", and gives 10.
    const std::string_view parameter = body.substr(0, semicolon);
    if (semicolon != std::string_view::npos && !IsModifier(body.substr(semicolon + 1)))
        return kNoFunctionKey;
    if (final == '~') return NumberOfTildeForm(parameter);
    // rxvt's Ctrl forms end in '^' and take no modifier parameter.
    if (final == '^')
        return semicolon == std::string_view::npos ? NumberOfTildeForm(parameter) : kNoFunctionKey;
    // "[1;2P" gives 1; "[1P", with no modifier, is no function key.
    if (parameter == "1" && semicolon != std::string_view::npos) return NumberOfLetterForm(final);
    return kNoFunctionKey;
}

}  // namespace

InputEvent DecodeControlSequence(std::string_view sequence) {
    switch (FunctionKeyNumber(sequence)) {
        case 1:
            return FunctionKeyEvent(FunctionKey::kF1);
        case 9:
            return FunctionKeyEvent(FunctionKey::kF9);
        case 10:
            return FunctionKeyEvent(FunctionKey::kF10);
        default:
            return KeyEvent(key::kUnknown);
    }
}

bool QuitKeyScanner::Feed(uint8_t byte) {
    if (byte == 0x1b) {
        // An Esc restarts the sequence wherever it comes, so ESC ESC 0 still counts as Alt-0.
        pending_.assign(1, '\x1b');
        return false;
    }
    if (pending_.empty()) return false;
    pending_.push_back(static_cast<char>(byte));
    // The literal is split because a hex escape takes every hex digit after it: in one piece the 0
    // would join \x1b.
    if (pending_ ==
        "\x1b"
        "0") {
        pending_.clear();
        return true;
    }
    if (pending_.size() == 2) {
        // Only '[' keeps the sequence open; after any other second byte, later bytes are dropped
        // until the next Esc.
        if (byte != '[') pending_.clear();
        return false;
    }
    // Inside ESC [: parameters until a final byte.
    if (byte >= 0x40 && byte <= 0x7e) {
        // Evaluated before the clear, as it reads pending_, which already holds the final byte.
        const bool f10 =
            byte == '~' && (pending_ == "\x1b[21~" || pending_.starts_with("\x1b[21;"));
        pending_.clear();
        return f10;
    }
    // Bounds the buffer when no final byte comes; the rest of such a sequence is then dropped as
    // plain bytes.
    if (pending_.size() > 16) pending_.clear();
    return false;
}

}  // namespace console
