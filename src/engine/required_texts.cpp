#include "engine/required_texts.h"

#include <algorithm>
#include <cstddef>

#include "dbfile/text.h"

namespace engine {
namespace {

constexpr size_t npos = std::string_view::npos;

// Of an alternative's texts only the longest few are kept: any of them rules a value out.
constexpr size_t kMostTextsPerAlternative = 8;

// Outside a class every byte but these stands for itself. "]" and "}" do too, but they are
// read as unknown here, which only loses a text.
constexpr std::string_view kSpecialBytes = "\\^$.[]|()?*+{}";

// Letter escapes that stand for one byte.
char ByteOfEscape(char letter) {
    switch (letter) {
        case 'a':
            return '\a';
        case 'e':
            return '\x1b';
        case 'f':
            return '\f';
        case 'n':
            return '\n';
        case 'r':
            return '\r';
        case 't':
            return '\t';
        default:
            return '\0';
    }
}

// Letter escapes of two bytes that stand for a class of bytes or an assertion: they end a
// text. Every other letter or digit after "\" (\x{..}, \p{..}, \g.., \k.., \c., numbers...)
// ends the reading.
constexpr std::string_view kAtomEscapes = "dDwWsShHvVRXCbBAzZGK";

// Option letters that change nothing of what the pattern's bytes mean.
constexpr std::string_view kHarmlessOptions = "imnsJU^-";

bool IsAsciiAlphanumeric(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The reading goes through the pattern once; it gives up (Failed) at anything it does not
// follow.
class Reader {
  public:
    explicit Reader(std::string_view pattern) : p_(pattern) {}

    std::optional<std::vector<TextsOfAlternative>> Read() {
        while (!failed_ && at_ < p_.size()) ReadTopLevelItem();
        EndAlternative();
        if (failed_) return std::nullopt;
        return std::move(alternatives_);
    }

  private:
    char At(size_t offset) const { return at_ + offset < p_.size() ? p_[at_ + offset] : '\0'; }
    bool Has(size_t offset) const { return at_ + offset < p_.size(); }

    void ReadTopLevelItem() {
        const char c = p_[at_];
        if (kSpecialBytes.find(c) == npos) {
            AddByte(c);
            ++at_;
            return;
        }
        switch (c) {
            case '\\':
                ReadEscape();
                return;
            case '|':
                ++at_;
                EndAlternative();
                return;
            case '(':
                ReadGroup();
                return;
            case '[':
                ++at_;
                EndText();
                SkipClass();
                return;
            case '*':
            case '+':
            case '?':
                ++at_;
                Repeat();
                return;
            case '{':
                ReadBrace();
                return;
            default:  // . ^ $ ] } ) : a byte of a class, an assertion, or unknown
                ++at_;
                EndText();
                return;
        }
    }

    // A quantifier repeats the item before it: a byte then belongs to no text for certain.
    void Repeat() {
        if (lastIsByte_) run_.pop_back();
        EndText();
    }

    // "{" starts a quantifier where only digits, commas and blanks lie before the next "}"
    // (a wider reading than the library's, which loses only texts); else it is a byte of
    // its own, taken as unknown.
    void ReadBrace() {
        size_t end = at_ + 1;
        while (end < p_.size() && std::string_view("0123456789, \t").find(p_[end]) != npos) ++end;
        if (end < p_.size() && p_[end] == '}') {
            at_ = end + 1;
            Repeat();
        } else {
            ++at_;
            EndText();
        }
    }

    void ReadEscape() {
        const char n = At(1);
        if (!Has(1)) return Fail();
        if (!IsAsciiAlphanumeric(n)) {
            AddByte(n);
            at_ += 2;
        } else if (n == 'Q') {
            ReadQuoted();
        } else if (n == 'E') {
            at_ += 2;  // without a \Q before it: nothing
        } else if (ByteOfEscape(n) != '\0') {
            AddByte(ByteOfEscape(n));
            at_ += 2;
        } else if (n == 'x' && HexValue(At(2)) >= 0 && HexValue(At(3)) >= 0) {
            AddByte(static_cast<char>(HexValue(At(2)) * 16 + HexValue(At(3))));
            at_ += 4;
        } else if (kAtomEscapes.find(n) != npos || (n == 'N' && At(2) != '{')) {
            at_ += 2;
            EndText();
        } else {
            Fail();
        }
    }

    // \Q...\E: every byte stands for itself, up to \E or the pattern's end.
    void ReadQuoted() {
        at_ += 2;
        const size_t end = p_.find("\\E", at_);
        const size_t stop = end == npos ? p_.size() : end;
        for (; at_ < stop; ++at_) AddByte(p_[at_]);
        if (end != npos) at_ += 2;
    }

    // At "(": a comment or an option setting, which leave the text as it is; a verb or a
    // callout, which end the reading; or a group, skipped whole, which ends the text.
    void ReadGroup() {
        const GroupStart start = StartOfGroup();
        if (start == GroupStart::kUnknown) return Fail();
        if (start == GroupStart::kSkippedWhole) return;
        EndText();
        ++at_;
        for (int depth = 1; depth > 0 && !failed_;) {
            if (at_ >= p_.size()) return Fail();
            const char c = p_[at_];
            if (c == '\\') {
                SkipEscapeInside();
            } else if (c == '[') {
                ++at_;
                SkipClass();
            } else if (c == '(') {
                const GroupStart inner = StartOfGroup();
                if (inner == GroupStart::kUnknown) return Fail();
                if (inner == GroupStart::kGroup) {
                    ++depth;
                    ++at_;
                }
            } else {
                if (c == ')') --depth;
                ++at_;
            }
        }
    }

    enum class GroupStart { kGroup, kSkippedWhole, kUnknown };

    // At "(": skips a comment "(?#...)" or an option setting "(?i)" whole; an option
    // setting with a group "(?i:" is a group. Verbs "(*", callouts "(?C" and options that
    // change the syntax ("x") are unknown.
    GroupStart StartOfGroup() {
        if (At(1) == '*') return GroupStart::kUnknown;
        if (At(1) != '?') return GroupStart::kGroup;
        if (At(2) == 'C') return GroupStart::kUnknown;
        if (At(2) == '#') {
            const size_t end = p_.find(')', at_);
            if (end == npos) return GroupStart::kUnknown;
            at_ = end + 1;
            return GroupStart::kSkippedWhole;
        }
        size_t end = at_ + 2;
        while (end < p_.size() &&
               (IsAsciiAlphanumeric(p_[end]) || p_[end] == '^' || p_[end] == '-')) {
            ++end;
        }
        const bool options = end > at_ + 2 && end < p_.size() && (p_[end] == ')' || p_[end] == ':');
        if (!options) return GroupStart::kGroup;  // (?: (?= (?<name> (?| (?1) ...
        for (size_t k = at_ + 2; k < end; ++k) {
            if (kHarmlessOptions.find(p_[k]) == npos) return GroupStart::kUnknown;
        }
        if (p_[end] == ':') return GroupStart::kGroup;
        at_ = end + 1;
        return GroupStart::kSkippedWhole;
    }

    // Inside a group only where it ends matters: an escape is skipped, and \Q...\E whole.
    void SkipEscapeInside() {
        const char n = At(1);
        if (!Has(1) || n == 'c') return Fail();  // \c takes the byte after it, whatever it is
        if (n == 'Q') {
            const size_t end = p_.find("\\E", at_ + 2);
            at_ = end == npos ? p_.size() : end + 2;
        } else {
            at_ += 2;
        }
    }

    // From after "[" to after the class's "]"; a "]" right at the start is a byte of the
    // class. Nested brackets ([:alpha:]) and \Q, \E or \c inside are unknown.
    void SkipClass() {
        if (At(0) == '^') ++at_;
        if (At(0) == ']') ++at_;
        while (at_ < p_.size()) {
            const char c = p_[at_];
            if (c == ']') {
                ++at_;
                return;
            }
            if (c == '[') return Fail();
            if (c == '\\') {
                const char n = At(1);
                if (!Has(1) || n == 'Q' || n == 'E' || n == 'c') return Fail();
                at_ += 2;
            } else {
                ++at_;
            }
        }
        Fail();
    }

    void AddByte(char c) {
        run_ += c;
        lastIsByte_ = true;
    }

    void EndText() {
        if (!run_.empty()) texts_.push_back(dbfile::UpperAscii(run_));
        run_.clear();
        lastIsByte_ = false;
    }

    void EndAlternative() {
        EndText();
        if (texts_.empty()) return Fail();
        std::stable_sort(
            texts_.begin(), texts_.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
        if (texts_.size() > kMostTextsPerAlternative) texts_.resize(kMostTextsPerAlternative);
        alternatives_.push_back(std::move(texts_));
        texts_.clear();
    }

    void Fail() {
        failed_ = true;
        at_ = p_.size();
    }

    std::string_view p_;
    size_t at_ = 0;
    bool failed_ = false;
    std::string run_;          // the bytes spelled out one after the other since the last break
    bool lastIsByte_ = false;  // run_'s last byte is the item just read
    TextsOfAlternative texts_;
    std::vector<TextsOfAlternative> alternatives_;
};

}  // namespace

std::optional<std::vector<TextsOfAlternative>> RequiredTexts(std::string_view pattern) {
    return Reader(pattern).Read();
}

}  // namespace engine
