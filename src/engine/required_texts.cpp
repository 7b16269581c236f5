#include "engine/required_texts.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "dbfile/text.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>  // for its version: where a quantifier begins

namespace engine {
namespace {

constexpr size_t npos = std::string_view::npos;

// Outside a class every byte but these stands for itself. "]" does too, but it is read as
// unknown here, which only loses a text.
constexpr std::string_view kSpecialBytes = "\\^$.[]|()?*+{";

// Letter escapes that stand for one byte, and their bytes.
constexpr std::string_view kByteEscapes = "aefnrt";
constexpr std::string_view kEscapedBytes = "\a\x1b\f\n\r\t";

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

using Alternatives = std::vector<TextsOfAlternative>;

// A group's ways of matching are multiplied into those of the alternative it stands in, up
// to this many; a group that would make more is taken as unknown.
constexpr size_t kMostWays = 16;

// A sequence being read (the pattern's top, or the inside of a group): the alternatives
// already read, and for the one being read the texts of each way it can match so far, the
// bytes being spelled out, and a group just read that a quantifier may still repeat.
struct Sequence {
    Alternatives done;
    Alternatives current = {{}};
    std::string run;
    bool lastIsByte = false;  // run's last byte is the item just read
    std::optional<Alternatives> lastGroup;
};

// The reading goes through the pattern once; it gives up (Failed) at anything it does not
// follow.
class Reader {
  public:
    explicit Reader(std::string_view pattern) : p_(pattern) {}

    std::optional<std::vector<TextsOfAlternative>> Read() {
        Alternatives alternatives = ReadSequence(false);
        if (failed_) return std::nullopt;
        for (TextsOfAlternative& texts : alternatives) {
            if (texts.empty()) return std::nullopt;
            std::stable_sort(texts.begin(), texts.end(),
                             [](const auto& a, const auto& b) { return a.size() > b.size(); });
            if (texts.size() > kMostTextsPerAlternative) texts.resize(kMostTextsPerAlternative);
        }
        return alternatives;
    }

  private:
    char At(size_t offset) const { return at_ + offset < p_.size() ? p_[at_ + offset] : '\0'; }
    bool Has(size_t offset) const { return at_ + offset < p_.size(); }

    // Up to the ")" that closes the group (read too), or to the pattern's end.
    Alternatives ReadSequence(bool inGroup) {
        Sequence s;
        while (!failed_) {
            if (at_ >= p_.size()) {
                if (inGroup) Fail();
                break;
            }
            if (inGroup && p_[at_] == ')') {
                ++at_;
                break;
            }
            ReadItem(s);
        }
        EndAlternative(s);
        return std::move(s.done);
    }

    void ReadItem(Sequence& s) {
        const char c = p_[at_];
        if (kSpecialBytes.find(c) == npos) {
            AddByte(s, c);
            ++at_;
            return;
        }
        switch (c) {
            case '\\':
                ReadEscape(s);
                return;
            case '|':
                ++at_;
                EndAlternative(s);
                return;
            case '(':
                ReadGroup(s);
                return;
            case '[':
                ReadClass(s);
                return;
            case '*':
            case '+':
            case '?':
                ++at_;
                Repeat(s);
                return;
            case '{':
                ReadBrace(s);
                return;
            default:  // . ^ $ ] : a byte of a class, an assertion, or unknown
                ++at_;
                Break(s);
                return;
        }
    }

    // A quantifier repeats the item before it, which then belongs to no text for certain:
    // a byte, or a group.
    void Repeat(Sequence& s) {
        if (s.lastIsByte) s.run.pop_back();
        s.lastGroup.reset();
        EndText(s);
    }

    // "{" starts a quantifier where PCRE2 reads one; else it is a byte of its own.
    void ReadBrace(Sequence& s) {
        const size_t end = QuantifierEnd();
        if (end != npos) {
            at_ = end;
            Repeat(s);
        } else {
            AddByte(s, '{');
            ++at_;
        }
    }

#if PCRE2_MAJOR == 10 && PCRE2_MINOR <= 42
    // After the "{" at at_, where the quantifier that begins there ends, or npos: "{n}",
    // "{n,}" or "{n,m}", without blanks, as PCRE2 up to 10.42 reads a quantifier.
    size_t QuantifierEnd() const {
        const auto digitsFrom = [this](size_t at) {
            while (at < p_.size() && p_[at] >= '0' && p_[at] <= '9') ++at;
            return at;
        };
        size_t end = digitsFrom(at_ + 1);
        if (end == at_ + 1) return npos;
        if (end < p_.size() && p_[end] == ',') end = digitsFrom(end + 1);
        return end < p_.size() && p_[end] == '}' ? end + 1 : npos;
    }
#else
    // Later versions also read "{,m}" and blanks inside; a wider reading, which only loses
    // texts: digits, commas, blanks and tabs up to a "}".
    size_t QuantifierEnd() const {
        size_t end = at_ + 1;
        while (end < p_.size() && std::string_view("0123456789, \t").find(p_[end]) != npos) ++end;
        return end < p_.size() && p_[end] == '}' ? end + 1 : npos;
    }
#endif

    void ReadEscape(Sequence& s) {
        const char n = At(1);
        if (!Has(1)) return Fail();
        if (!IsAsciiAlphanumeric(n)) {
            AddByte(s, n);
            at_ += 2;
        } else if (n == 'Q') {
            ReadQuoted(s);
        } else if (n == 'E') {
            at_ += 2;  // without a \Q before it: nothing
        } else if (kByteEscapes.find(n) != npos) {
            AddByte(s, kEscapedBytes[kByteEscapes.find(n)]);
            at_ += 2;
        } else if (n == 'x' && HexValue(At(2)) >= 0 && HexValue(At(3)) >= 0) {
            AddByte(s, static_cast<char>(HexValue(At(2)) * 16 + HexValue(At(3))));
            at_ += 4;
        } else if (kAtomEscapes.find(n) != npos || (n == 'N' && At(2) != '{')) {
            at_ += 2;
            Break(s);
        } else {
            Fail();
        }
    }

    // \Q...\E: every byte stands for itself, up to \E or the pattern's end.
    void ReadQuoted(Sequence& s) {
        at_ += 2;
        const size_t end = p_.find("\\E", at_);
        const size_t stop = end == npos ? p_.size() : end;
        for (; at_ < stop; ++at_) AddByte(s, p_[at_]);
        if (end != npos) at_ += 2;
    }

    enum class GroupKind {
        kMatched,       // its inside is matched where it stands: (...) (?:...) (?>...) ...
        kOpaque,        // an assertion, a condition, a call: skipped whole
        kSkippedWhole,  // a comment or an option setting, already skipped
        kUnknown,
    };
    struct GroupStart {
        GroupKind kind;
        size_t inside = 0;  // where a matched group's inside begins
    };

    // At "(": a comment or an option setting, which leave the text as it is; a verb or a
    // callout, which end the reading; a group whose inside is read for its texts; or a
    // group skipped whole. Either group ends the text.
    void ReadGroup(Sequence& s) {
        const GroupStart start = StartOfGroup();
        if (start.kind == GroupKind::kUnknown) return Fail();
        if (start.kind == GroupKind::kSkippedWhole) return;
        Break(s);
        if (start.kind == GroupKind::kMatched) {
            at_ = start.inside;
            s.lastGroup = ReadSequence(true);
        } else {
            SkipGroup();
        }
    }

    // From "(" to after its ")", where only where it ends matters.
    void SkipGroup() {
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
                const GroupKind inner = StartOfGroup().kind;
                if (inner == GroupKind::kUnknown) return Fail();
                if (inner != GroupKind::kSkippedWhole) {
                    ++depth;
                    ++at_;
                }
            } else {
                if (c == ')') --depth;
                ++at_;
            }
        }
    }

    // At "(": skips a comment "(?#...)" or an option setting "(?i)" whole. Verbs "(*",
    // callouts "(?C", calls by number "(?1)" "(?R)" and options that change the syntax
    // ("x") are unknown.
    GroupStart StartOfGroup() {
        if (At(1) == '*') return {GroupKind::kUnknown};
        if (At(1) != '?') return {GroupKind::kMatched, at_ + 1};
        const char kind = At(2);
        if (kind == 'C') return {GroupKind::kUnknown};
        if (kind == ':' || kind == '>' || kind == '|') return {GroupKind::kMatched, at_ + 3};
        if (kind == '#') return SkipTo(')');
        if (kind == '<' && At(3) != '=' && At(3) != '!') return AfterName(at_ + 3, '>');
        if (kind == '\'') return AfterName(at_ + 3, '\'');
        if (kind == 'P' && At(3) == '<') return AfterName(at_ + 4, '>');
        size_t end = at_ + 2;
        while (end < p_.size() &&
               (IsAsciiAlphanumeric(p_[end]) || p_[end] == '^' || p_[end] == '-')) {
            ++end;
        }
        const bool options = end > at_ + 2 && end < p_.size() && (p_[end] == ')' || p_[end] == ':');
        if (!options) return {GroupKind::kOpaque};  // (?= (?<! (?( (?&name) (?P=name) ...
        for (size_t k = at_ + 2; k < end; ++k) {
            if (kHarmlessOptions.find(p_[k]) == npos) return {GroupKind::kUnknown};
        }
        if (p_[end] == ':') return {GroupKind::kMatched, end + 1};
        at_ = end + 1;
        return {GroupKind::kSkippedWhole};
    }

    GroupStart SkipTo(char end) {
        const size_t at = p_.find(end, at_);
        if (at == npos) return {GroupKind::kUnknown};
        at_ = at + 1;
        return {GroupKind::kSkippedWhole};
    }

    // A named group's inside begins after the name's closing byte.
    GroupStart AfterName(size_t from, char close) const {
        const size_t at = p_.find(close, from);
        if (at == npos) return {GroupKind::kUnknown};
        return {GroupKind::kMatched, at + 1};
    }

    // Inside a skipped group an escape is skipped, and \Q...\E whole.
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

    // At "[": a class of one byte, or of one letter in both cases ("[Ss]"), stands for that
    // byte, a..z read as A..Z as everywhere here; any other class ends the text.
    void ReadClass(Sequence& s) {
        const size_t start = at_;
        size_t end = at_ + 1;
        if (end < p_.size() && p_[end] == ']') ++end;  // a "]" first is a byte of the class
        while (end < p_.size() && std::string_view("]\\[-^").find(p_[end]) == npos) ++end;
        if (end < p_.size() && p_[end] == ']') {
            const std::string members = dbfile::UpperAscii(p_.substr(start + 1, end - start - 1));
            if (!members.empty() && members.find_first_not_of(members[0]) == npos) {
                at_ = end + 1;
                AddByte(s, members[0]);
                return;
            }
        }
        ++at_;
        Break(s);
        SkipClass();
    }

    // From after "[" to after the class's "]"; a "]" right at the start is a byte of the
    // class. A named class inside ([:alpha:], [:^digit:]) is skipped; any other "[", and
    // \Q, \E or \c inside, are unknown.
    void SkipClass() {
        if (At(0) == '^') ++at_;
        if (At(0) == ']') ++at_;
        while (at_ < p_.size()) {
            const char c = p_[at_];
            if (c == ']') {
                ++at_;
                return;
            }
            if (c == '[') {
                if (!SkipNamedClass()) return Fail();
                continue;
            }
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

    // At "[" inside a class: "[:", an optional "^", lower-case letters and ":]", which the
    // library cannot read as anything but a named class.
    bool SkipNamedClass() {
        if (At(1) != ':') return false;
        size_t end = at_ + 2;
        if (end < p_.size() && p_[end] == '^') ++end;
        const size_t name = end;
        while (end < p_.size() && p_[end] >= 'a' && p_[end] <= 'z') ++end;
        if (end == name || p_.compare(end, 2, ":]") != 0) return false;
        at_ = end + 2;
        return true;
    }

    // The group read last is not repeated: each of its ways of matching goes with each of
    // the alternative's so far.
    void KeepLastGroup(Sequence& s) {
        if (!s.lastGroup) return;
        if (s.current.size() * s.lastGroup->size() <= kMostWays) {
            Alternatives ways;
            for (const TextsOfAlternative& before : s.current) {
                for (const TextsOfAlternative& inside : *s.lastGroup) {
                    TextsOfAlternative& way = ways.emplace_back(before);
                    way.insert(way.end(), inside.begin(), inside.end());
                }
            }
            s.current = std::move(ways);
        }
        s.lastGroup.reset();
    }

    void AddByte(Sequence& s, char c) {
        KeepLastGroup(s);
        s.run += c;
        s.lastIsByte = true;
    }

    void EndText(Sequence& s) {
        if (!s.run.empty()) {
            const std::string text = dbfile::UpperAscii(s.run);
            for (TextsOfAlternative& way : s.current) way.push_back(text);
        }
        s.run.clear();
        s.lastIsByte = false;
    }

    // An item that holds no text for certain.
    void Break(Sequence& s) {
        KeepLastGroup(s);
        EndText(s);
    }

    void EndAlternative(Sequence& s) {
        Break(s);
        for (TextsOfAlternative& way : s.current) s.done.push_back(std::move(way));
        s.current = {{}};
    }

    void Fail() {
        failed_ = true;
        at_ = p_.size();
    }

    std::string_view p_;
    size_t at_ = 0;
    bool failed_ = false;
};

}  // namespace

std::optional<std::vector<TextsOfAlternative>> RequiredTexts(std::string_view pattern) {
    return Reader(pattern).Read();
}

}  // namespace engine
