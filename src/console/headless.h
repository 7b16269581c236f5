#pragma once
// A device for tests: a scripted key queue, a settable clock and a beep counter. A wait with
// nothing left in the script raises ScriptExhausted instead of hanging.

#include <csignal>
#include <deque>
#include <stdexcept>
#include <string_view>

#include "console/backend.h"

namespace console {

struct ScriptExhausted : std::runtime_error {
    ScriptExhausted() : std::runtime_error("the key script is exhausted while waiting") {}
};

class HeadlessBackend : public Backend {
  public:
    // Each scripted input becomes available once afterPolls more inputs have been asked for
    // (every NextInput call counts as one poll), so a test can press F9 while a screen is
    // still being drawn.
    void Press(KeyCode key, int afterPolls = 0);
    void Type(std::string_view printable, int afterPolls = 0);  // one key per byte
    void PressFunction(FunctionKey key, int afterPolls = 0);
    // A quit signal (SIGTERM, SIGINT, SIGHUP): the F10 the terminal devices make of it.
    void Signal(int afterPolls = 0, int signalNumber = SIGTERM);
    void SetTime(int hours, int minutes, double seconds);
    // From now on scripted inputs are handed over only to a look that waits, as if each key
    // were typed once the program waits for one: nothing is typed ahead of a screen that is
    // still being drawn.
    void TypeOnlyWhenWaited() { onlyWhenWaited_ = true; }
    // The terminal goes away once the script is used up: from then on every
    // input is F10, as the terminal device reports it, and HungUp is true.
    void HangUp() { hangUpAtScriptEnd_ = true; }

    int beeps() const { return beeps_; }
    int presents() const { return presents_; }
    // Presents that had to reach the device at once (before every blocking wait, Flush).
    int urgentPresents() const { return urgentPresents_; }
    // The model as the last urgent present showed it.
    const Screen& shown() const { return shown_; }
    long long polls() const { return polls_; }
    bool scriptEmpty() const { return script_.empty(); }

    void Present(const Screen& screen, bool urgent) override;
    std::optional<InputEvent> NextInput(int timeoutMs) override;
    bool HungUp() const override { return hangUpAtScriptEnd_ && script_.empty(); }
    void Beep() override { ++beeps_; }
    double SecondsSinceMidnight() override { return seconds_; }

  private:
    struct Scripted {
        InputEvent event;
        long long availableAtPoll;
    };
    std::deque<Scripted> script_;
    long long polls_ = 0;
    double seconds_ = 0;
    int beeps_ = 0;
    int presents_ = 0;
    int urgentPresents_ = 0;
    Screen shown_;
    bool hangUpAtScriptEnd_ = false;
    bool onlyWhenWaited_ = false;
};

}  // namespace console
