// The key decoder: curses inputs from the bytes, Esc sequences, and the quit key scanner of
// the command-line device fed the raw bytes.
#include <cstdint>
#include <string>

#include "console/key_decoder.h"
#include "console/keys.h"
#include "fuzz_files.h"

namespace {

bool IsKnownFunctionKey(console::FunctionKey key) {
    return key == console::FunctionKey::kF1 || key == console::FunctionKey::kF9 ||
           key == console::FunctionKey::kF10;
}

void CheckEvent(const console::InputEvent& event) {
    if (event.kind == console::InputEvent::Kind::kFunctionKey) {
        FUZZ_CHECK(IsKnownFunctionKey(event.function));
    } else {
        // A character code 0-255 or an extended key 1000 + scan code.
        FUZZ_CHECK((event.key >= 0 && event.key <= 255) || (event.key >= 1000 && event.key < 1256));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    console::CursesKeyTable table;
    table.Add(265, console::FunctionKeyEvent(console::FunctionKey::kF1));
    table.Add(274, console::FunctionKeyEvent(console::FunctionKey::kF10));
    table.Add(259, console::KeyEvent(console::key::kUp));
    console::QuitKeyScanner scanner;
    for (size_t at = 0; at + 4 <= size; at += 4) {
        const bool isKeyNumber = (data[at] & 1) != 0;
        const int value =
            static_cast<int>(data[at + 1] | data[at + 2] << 8 | (data[at + 3] & 0x1f) << 16);
        const console::CursesInput input{isKeyNumber, value};
        if (!isKeyNumber && value == console::key::kEsc) {
            CheckEvent(console::DecodeEscape(std::nullopt));
        } else {
            CheckEvent(console::DecodeCursesInput(input, table));
        }
        CheckEvent(console::DecodeEscape(input));
        static_cast<void>(console::StartsControlSequence(input));
    }
    // The bytes as the rest of a control sequence, cut where it ends.
    std::string sequence;
    for (size_t at = 0; at < size; ++at) {
        sequence.push_back(static_cast<char>(data[at]));
        if (console::EndsControlSequence(sequence) || sequence.size() > 16) {
            CheckEvent(console::DecodeControlSequence(sequence));
            sequence.clear();
        }
    }
    for (size_t at = 0; at < size; ++at) {
        static_cast<void>(scanner.Feed(data[at]));
        if (data[at] == 0xff) scanner.Timeout();
    }
    return 0;
}
