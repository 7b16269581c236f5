#pragma once
// A test device that hands over each scripted input only once the screen shows what the user
// would wait for ("row 3 holds File Names"), so a script does not depend on how often the
// program polls. Like a person, the script reacts only to what the device has shown since its
// last input: a screen that is drawn but not yet shown, or still shows as before the last
// key, does not count. Steps are taken in order; a step without a condition follows the one
// before it at once, as typed-ahead keys do. When the program waits and the next step's
// condition never comes true, the device gives up with the screen in the message.

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/backend.h"
#include "console/key_decoder.h"
#include "console/screen.h"

namespace replace_test {

struct ScriptStuck : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Script {
    struct Step {
        int row = 0;  // 0: no condition
        std::string text;
        console::InputEvent event;
        console::Screen* snapshot = nullptr;  // filled with the screen as the step is taken
        bool repeats = false;  // handed over again and again until the next step can be taken
    };
    std::vector<Step> steps;
    int pendingRow = 0;
    std::string pendingText;
    console::Screen* pendingSnapshot = nullptr;
    bool pendingRepeats = false;

    // The next input waits until row shows text.
    Script& When(int row, std::string text) {
        pendingRow = row;
        pendingText = std::move(text);
        return *this;
    }
    // The next input is given each time the program looks while its condition holds, until
    // the condition of the step after it holds (for a screen shown a number of times that
    // the script does not fix).
    Script& Repeatedly() {
        pendingRepeats = true;
        return *this;
    }
    // The screen as shown at the moment the next input is handed over.
    Script& Capture(console::Screen& screen) {
        pendingSnapshot = &screen;
        return *this;
    }
    Script& Key(console::KeyCode key) {
        console::InputEvent event;
        event.key = key;
        return Add(event);
    }
    Script& Type(const std::string& text) {
        for (char ch : text) Key(static_cast<unsigned char>(ch));
        return *this;
    }
    Script& Function(console::FunctionKey key) {
        console::InputEvent event;
        event.kind = console::InputEvent::Kind::kFunctionKey;
        event.function = key;
        return Add(event);
    }
    Script& F1() { return Function(console::FunctionKey::kF1); }
    Script& F9() { return Function(console::FunctionKey::kF9); }
    Script& F10() { return Function(console::FunctionKey::kF10); }
    // The F10 a quit signal makes (SIGINT, SIGTERM, SIGHUP), as the terminal device gives it.
    Script& QuitSignal(int signalNumber) { return Add(console::QuitSignalEvent(signalNumber)); }

  private:
    Script& Add(console::InputEvent event) {
        steps.push_back({pendingRow, pendingText, event, pendingSnapshot, pendingRepeats});
        pendingRepeats = false;
        pendingRow = 0;
        pendingText.clear();
        pendingSnapshot = nullptr;
        return *this;
    }
};

class ScriptedTerminal : public console::Backend {
  public:
    explicit ScriptedTerminal(Script script) : script_(std::move(script)) {}

    int beeps() const { return beeps_; }
    bool finished() const { return next_ == script_.steps.size(); }

    void Present(const console::Screen& screen, bool) override {
        shown_ = screen;
        shownSinceLastStep_ = true;
    }
    std::optional<console::InputEvent> NextInput(int timeoutMs) override;
    void Beep() override { ++beeps_; }
    double SecondsSinceMidnight() override { return 13 * 3600 + 5 * 60 + 9; }

  private:
    Script script_;
    size_t next_ = 0;
    int idlePolls_ = 0;
    int beeps_ = 0;
    console::Screen shown_;
    bool shownSinceLastStep_ = false;
};

}  // namespace replace_test
