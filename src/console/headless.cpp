#include "console/headless.h"

#include <algorithm>

#include "console/key_decoder.h"

namespace console {

void HeadlessBackend::Press(KeyCode key, int afterPolls) {
    script_.push_back({KeyEvent(key), polls_ + afterPolls});
}

void HeadlessBackend::Type(std::string_view printable, int afterPolls) {
    for (const char ch : printable) Press(static_cast<unsigned char>(ch), afterPolls);
}

void HeadlessBackend::PressFunction(FunctionKey key, int afterPolls) {
    script_.push_back({FunctionKeyEvent(key), polls_ + afterPolls});
}

void HeadlessBackend::Signal(int afterPolls, int signalNumber) {
    script_.push_back({QuitSignalEvent(signalNumber), polls_ + afterPolls});
}

void HeadlessBackend::SetTime(int hours, int minutes, double seconds) {
    seconds_ = hours * 3600.0 + minutes * 60.0 + seconds;
}

void HeadlessBackend::Present(const Screen& screen, bool urgent) {
    ++presents_;
    if (urgent) {
        ++urgentPresents_;
        shown_ = screen;
    }
}

// Inputs keep their scripted order: one that is not yet due holds back those behind it.
std::optional<InputEvent> HeadlessBackend::NextInput(int timeoutMs) {
    const long long poll = polls_++;
    if (HungUp()) return FunctionKeyEvent(FunctionKey::kF10);
    if (script_.empty()) {
        if (timeoutMs < 0) throw ScriptExhausted();
        return std::nullopt;
    }
    if (onlyWhenWaited_ && timeoutMs == 0) return std::nullopt;
    const Scripted next = script_.front();
    if (next.availableAtPoll > poll) {
        if (timeoutMs >= 0) return std::nullopt;
        // A blocking wait lasts as many polls as the input is still away.
        polls_ = std::max(polls_, next.availableAtPoll + 1);
    }
    script_.pop_front();
    return next.event;
}

}  // namespace console
