#include "dbfile/item_parse.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "dbfile/file_error.h"

namespace dbfile::itemparse {

namespace {

constexpr size_t kMaxItemLength = 255;

enum class Kind { kText, kInteger };

// Holds the characters of an integer item without allocating.
struct FixedText {
    char bytes[kMaxItemLength];
    size_t size = 0;
    void push_back(char byte) { bytes[size++] = byte; }
    std::string_view view() const { return {bytes, size}; }
};

// Cut from the front of an unquoted item's text, and passed over anywhere in a number.
bool IsSpacing(char byte) {
    return byte == ' ' || byte == '\t' || byte == '\n';
}

bool At(Input& in, char byte) {
    return More(in) && in.window[in.position] == byte;
}

void PassOverLineEnd(Input& in) {
    ++in.position;  // the CR
    if (At(in, '\n')) ++in.position;
}

// NUL is passed over wherever it stands, so it never decides where an item begins or ends.
void PassOverBlanksAndNuls(Input& in) {
    while (At(in, ' ') || At(in, '\0')) ++in.position;
}

// After a closing quote or the blank that ended an integer item.
void PassOverItemEnd(Input& in) {
    PassOverBlanksAndNuls(in);
    if (At(in, ',')) {
        ++in.position;
    } else if (At(in, '\r')) {
        PassOverLineEnd(in);
    }
}

int BeginItem(Input& in) {
    if (!More(in)) return error::kInputPastEnd;
    PassOverBlanksAndNuls(in);
    return !More(in) ? error::kInputPastEnd : 0;
}

// Returns true when the length limit ended the item.
template <typename Out>
bool TakeUnquoted(Input& in, Kind kind, Out& out) {
    size_t taken = 0;
    while (More(in)) {
        const char byte = in.window[in.position];
        if (byte == '\0') {
            ++in.position;
        } else if (byte == ',') {
            ++in.position;
            return false;
        } else if (byte == ' ' && kind == Kind::kInteger) {
            ++in.position;
            PassOverItemEnd(in);
            return false;
        } else if (byte == '\r') {
            PassOverLineEnd(in);
            return false;
        } else if (byte == '\n' && kind == Kind::kText) {
            ++in.position;
            if (At(in, '\r')) ++in.position;
        } else if (taken == kMaxItemLength) {
            return true;
        } else {
            out.push_back(byte);
            ++taken;
            ++in.position;
            // An LF taken into an integer item swallows a CR after it, as in a text item.
            if (byte == '\n' && At(in, '\r')) ++in.position;
        }
    }
    return false;
}

// The input is at the opening quote. The opening quote counts toward the length limit.
void TakeQuoted(Input& in, TextItem& item) {
    ++in.position;
    size_t taken = 1;
    while (More(in)) {
        const char byte = in.window[in.position];
        if (byte == '"') {
            ++in.position;
            PassOverItemEnd(in);
            return;
        }
        if (byte == '\0') {
            ++in.position;
            continue;
        }
        if (taken == kMaxItemLength) {
            item.cut = true;
            return;
        }
        // The bytes up to the next quote or NUL go in at once, as far as the window and the
        // length limit reach: an old-record image is one such run.
        const std::string_view rest = in.window.substr(
            in.position, std::min(in.window.size() - in.position, kMaxItemLength - taken));
        const size_t run = std::min(rest.find('"'), rest.find('\0'));
        const size_t taking = std::min(run, rest.size());
        item.text.append(rest.substr(0, taking));
        taken += taking;
        in.position += taking;
    }
    item.closed = false;
}

void TrimUnquoted(std::string& text) {
    size_t first = 0;
    while (first < text.size() && IsSpacing(text[first])) ++first;
    size_t end = text.size();
    while (end > first && text[end - 1] == ' ') --end;
    text.erase(end);
    text.erase(0, first);
}

// Reads the number syntax of an integer item, passing over blanks, tabs and LFs.
struct NumberCursor {
    std::string_view text;
    size_t index = 0;

    int Peek() {
        while (index < text.size() && IsSpacing(text[index])) ++index;
        return index < text.size() ? static_cast<unsigned char>(text[index]) : -1;
    }
};

int DigitValue(int byte, int radix) {
    int value = radix;
    if (byte >= '0' && byte <= '9') value = byte - '0';
    if (byte >= 'A' && byte <= 'F') value = byte - 'A' + 10;
    if (byte >= 'a' && byte <= 'f') value = byte - 'a' + 10;
    return value < radix ? value : -1;
}

// "&H" and hexadecimal digits, "&O" or "&" and octal digits: a 16-bit pattern.
int RadixValue(NumberCursor& cursor, IntegerItem& item) {
    ++cursor.index;  // the ampersand
    int radix = 8;
    const int letter = cursor.Peek();
    if (letter == 'H' || letter == 'h') {
        radix = 16;
        ++cursor.index;
    } else if (letter == 'O' || letter == 'o') {
        ++cursor.index;
    }
    long pattern = 0;
    for (int digit = DigitValue(cursor.Peek(), radix); digit >= 0;
         digit = DigitValue(cursor.Peek(), radix)) {
        pattern = pattern * radix + digit;
        if (pattern > 0xFFFF) return error::kOverflow;
        ++cursor.index;
    }
    item.value = static_cast<int16_t>(pattern >= 0x8000 ? pattern - 0x10000 : pattern);
    return 0;
}

bool IsDigit(int byte) {
    return byte >= '0' && byte <= '9';
}

// Sign, digits with a decimal point, exponent after E or D; converted without the locale.
int DecimalValue(NumberCursor& cursor, IntegerItem& item) {
    char number[kMaxItemLength + 16];
    size_t size = 0;
    bool negative = false;
    if (cursor.Peek() == '+' || cursor.Peek() == '-') negative = cursor.text[cursor.index++] == '-';
    bool sawDigit = false;
    bool sawPoint = false;
    for (int byte = cursor.Peek(); IsDigit(byte) || (byte == '.' && !sawPoint);
         byte = cursor.Peek()) {
        sawDigit = sawDigit || IsDigit(byte);
        sawPoint = sawPoint || byte == '.';
        number[size++] = static_cast<char>(byte);
        ++cursor.index;
    }
    if (!sawDigit) {
        item.value = 0;
        return 0;
    }
    const int letter = cursor.Peek();
    if (letter == 'E' || letter == 'e' || letter == 'D' || letter == 'd') {
        ++cursor.index;
        bool negativeExponent = false;
        if (cursor.Peek() == '+' || cursor.Peek() == '-')
            negativeExponent = cursor.text[cursor.index++] == '-';
        int exponent = 0;
        for (int byte = cursor.Peek(); IsDigit(byte); byte = cursor.Peek()) {
            exponent = std::min(exponent * 10 + (byte - '0'), 9999);
            ++cursor.index;
        }
        number[size++] = 'e';
        if (negativeExponent) number[size++] = '-';
        size = static_cast<size_t>(
            std::to_chars(number + size, number + sizeof number, exponent).ptr - number);
    }
    double magnitude = 0;
    const std::from_chars_result result = std::from_chars(number, number + size, magnitude);
    if (result.ec == std::errc::result_out_of_range) {
        // Too large overflows; too small is 0.
        const bool tiny = std::string_view(number, size).find("e-") != std::string_view::npos;
        if (!tiny) return error::kOverflow;
        magnitude = 0;
    }
    const double rounded = std::round(negative ? -magnitude : magnitude);  // half away from zero
    if (rounded < -32768.0 || rounded > 32767.0) return error::kOverflow;
    item.value = static_cast<int16_t>(rounded);
    return 0;
}

}  // namespace

int IntegerValue(std::string_view characters, IntegerItem& item) {
    NumberCursor cursor{characters};
    if (cursor.Peek() == '&') return RadixValue(cursor, item);
    return DecimalValue(cursor, item);
}

int ParseText(Input& in, TextItem& item) {
    item.text.clear();
    item.quoted = false;
    item.closed = true;
    item.cut = false;
    if (const int code = BeginItem(in)) return code;
    if (in.window[in.position] == '"') {
        item.quoted = true;
        TakeQuoted(in, item);
        return 0;
    }
    item.cut = TakeUnquoted(in, Kind::kText, item.text);
    TrimUnquoted(item.text);
    return 0;
}

int ParseInteger(Input& in, IntegerItem& item) {
    if (const int code = BeginItem(in)) return code;
    FixedText characters;
    TakeUnquoted(in, Kind::kInteger, characters);
    return IntegerValue(characters.view(), item);
}

}  // namespace dbfile::itemparse
