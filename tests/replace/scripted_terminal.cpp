#include "scripted_terminal.h"

#include "console/console.h"

namespace replace_test {
namespace {

// Polls without anything to hand over before the device gives up. A wait with no timeout
// also comes back empty now and then, as a terminal's does when a signal arrives, so that a
// program that must look at its flags again before blocking is served like on a terminal.
constexpr int kIdlePollLimit = 20000;

bool RowShows(const console::Screen& screen, int row, const std::string& text) {
    return console::RowText(screen, row).find(text) != std::string::npos;
}

std::string ScreenForMessage(const console::Screen& screen) {
    std::string out;
    for (const std::string& line : console::DumpText(screen)) out += line + "\n";
    return out;
}

}  // namespace

std::optional<console::InputEvent> ScriptedTerminal::NextInput(int /*timeoutMs*/) {
    const console::Screen& screen = shown_;
    const auto ready = [this, &screen](const Script::Step& step) {
        return step.row == 0 || (shownSinceLastStep_ && RowShows(screen, step.row, step.text));
    };
    const auto& steps = script_.steps;
    if (next_ < steps.size() && steps[next_].repeats && next_ + 1 < steps.size() &&
        ready(steps[next_ + 1])) {
        ++next_;
    }
    if (next_ < steps.size() && ready(steps[next_])) {
        const Script::Step& step = steps[next_];
        if (step.snapshot != nullptr) *step.snapshot = screen;
        if (!step.repeats) ++next_;
        idlePolls_ = 0;
        shownSinceLastStep_ = false;
        return step.event;
    }
    if (++idlePolls_ > kIdlePollLimit) {
        std::string waitingFor = "the end of the script";
        if (next_ < script_.steps.size()) {
            const Script::Step& step = script_.steps[next_];
            waitingFor = "row " + std::to_string(step.row) + " to show '" + step.text + "'";
        }
        throw ScriptStuck("the program waits, the script waits for " + waitingFor +
                          "; the screen:\n" + ScreenForMessage(screen));
    }
    return std::nullopt;
}

}  // namespace replace_test
