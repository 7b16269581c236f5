#pragma once
// Many plain texts found in one pass over a record: an Aho-Corasick automaton with a..z read
// as A..Z (so the texts are given in upper case), one table step per byte however many texts
// there are. Built in time and memory proportional to the texts, unlike a general
// regular-expression scanner whose building of a few dozen short texts can cost more than a
// pass.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace engine {

class TextAutomaton {
  public:
    // Texts by their ids, each neither empty nor holding a..z. An automaton is not built
    // (Usable is then false) for 65,535 texts or more, for texts of 65,535 bytes or more in
    // all (its states are 16-bit), or where its table would take more than 2^20 cells (4 MB).
    explicit TextAutomaton(const std::vector<std::string_view>& texts);

    bool Usable() const { return !next_.empty(); }

    // Calls found(id, end) for every place where a text ends in bytes (end one past its last
    // byte), a..z read as A..Z, from left to right; found returns true to stop.
    template <typename Found>
    void Scan(std::string_view bytes, const Found& found) const;

  private:
    static constexpr uint16_t kNone = 0xFFFF;

    // A cell of next_ holds the next state's row (state * classes_), with kReports set where
    // texts end at that state or on its failure chain: one load a byte.
    static constexpr uint32_t kReports = uint32_t{1} << 31;

    std::vector<uint16_t> classOf_;       // byte -> its column in next_
    std::array<bool, 256> beginsText_{};  // byte -> whether it leads away from the start state
    size_t classes_ = 0;
    std::vector<uint32_t> next_;  // row + column -> next row, and kReports
    // The first state on the state's failure chain (itself included) where texts end, and
    // the texts ending at a state, chained by id.
    std::vector<uint16_t> reportFrom_;
    std::vector<uint16_t> reportLink_;
    std::vector<uint16_t> firstText_;
    std::vector<uint16_t> nextText_;
};

template <typename Found>
void TextAutomaton::Scan(std::string_view bytes, const Found& found) const {
    uint32_t row = 0;
    for (size_t at = 0; at < bytes.size(); ++at) {
        if (row == 0) {
            // At the start state, bytes that begin no text are passed over without the chain
            // of table steps, each of which waits for the one before it.
            while (at < bytes.size() && !beginsText_[static_cast<unsigned char>(bytes[at])]) ++at;
            if (at == bytes.size()) return;
        }
        const uint32_t cell = next_[row + classOf_[static_cast<unsigned char>(bytes[at])]];
        row = cell & ~kReports;
        if ((cell & kReports) == 0) continue;
        for (uint16_t s = reportFrom_[row / classes_]; s != kNone; s = reportLink_[s]) {
            for (uint16_t id = firstText_[s]; id != kNone; id = nextText_[id]) {
                if (found(static_cast<size_t>(id), at + 1)) return;
            }
        }
    }
}

}  // namespace engine
