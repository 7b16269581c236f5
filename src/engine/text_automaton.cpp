#include "engine/text_automaton.h"

#include <deque>

namespace engine {
namespace {

// The table's cells at most (four bytes each, and two while it is built): 4 MB, far more
// than a hundred texts of a few dozen bytes need.
constexpr size_t kMostCells = size_t{1} << 20;

}  // namespace

TextAutomaton::TextAutomaton(const std::vector<std::string_view>& texts) {
    // One column per byte that a text holds, a..z sharing A..Z's, and one for all others.
    classOf_.assign(256, 0);
    classes_ = 1;
    size_t states = 1;
    for (const std::string_view text : texts) {
        states += text.size();
        for (const char c : text) {
            uint16_t& column = classOf_[static_cast<unsigned char>(c)];
            if (column == 0) column = static_cast<uint16_t>(classes_++);
        }
    }
    for (int c = 'a'; c <= 'z'; ++c)
        classOf_[static_cast<size_t>(c)] = classOf_[static_cast<size_t>(c - 'a' + 'A')];
    if (states >= kNone || texts.size() >= kNone || states * classes_ > kMostCells) return;

    // The trie of the texts; a row holds only its children until its state is completed.
    std::vector<uint16_t> next(states * classes_, kNone);
    firstText_.assign(states, kNone);
    nextText_.assign(texts.size(), kNone);
    size_t used = 1;
    for (size_t id = 0; id < texts.size(); ++id) {
        size_t state = 0;
        for (const char c : texts[id]) {
            uint16_t& child = next[state * classes_ + classOf_[static_cast<unsigned char>(c)]];
            if (child == kNone) child = static_cast<uint16_t>(used++);
            state = child;
        }
        // Chained in reverse, then the same text's ids come out highest first: the order of
        // reports does not matter to the candidates they make.
        nextText_[id] = firstText_[state];
        firstText_[state] = static_cast<uint16_t>(id);
    }

    // Breadth first: each state's failure is completed before the states below it.
    std::vector<uint16_t> failure(used, 0);
    reportFrom_.assign(used, kNone);
    reportLink_.assign(used, kNone);
    std::deque<uint16_t> queue = {0};
    while (!queue.empty()) {
        const uint16_t state = queue.front();
        queue.pop_front();
        const uint16_t fail = failure[state];
        reportLink_[state] = state == 0 ? kNone : reportFrom_[fail];
        reportFrom_[state] = firstText_[state] != kNone ? state : reportLink_[state];
        for (size_t column = 0; column < classes_; ++column) {
            uint16_t& cell = next[state * classes_ + column];
            const uint16_t onFailure = state == 0 ? 0 : next[fail * classes_ + column];
            if (cell == kNone) {
                cell = onFailure;
            } else {
                failure[cell] = onFailure;
                queue.push_back(cell);
            }
        }
    }
    next_.resize(used * classes_);
    for (size_t cell = 0; cell < next_.size(); ++cell) {
        const uint16_t state = next[cell];
        next_[cell] =
            static_cast<uint32_t>(state * classes_) | (reportFrom_[state] != kNone ? kReports : 0);
    }
    for (size_t byte = 0; byte < 256; ++byte) beginsText_[byte] = next_[classOf_[byte]] != 0;
}

}  // namespace engine
