#include "replace/batch_confirm.h"

#include <unistd.h>

#include <optional>
#include <ostream>
#include <span>

#include "console/answer_keys.h"
#include "console/console.h"
#include "console/keys.h"
#include "console/terminal.h"

namespace replace {
namespace {

constexpr int kCtrlD = 4;

}  // namespace

std::string ConfirmRefusal(int inputFd, bool outputIsTerminal) {
    if (::isatty(inputFd) != 1)
        return "--confirm reads each answer from the terminal, and standard input is none";
    if (!outputIsTerminal)
        return "--confirm shows each change on the terminal, and standard output is none";
    if (!console::MayReadTerminal(inputFd))
        return "--confirm reads each answer from the terminal, which a job in the background "
               "may not read; run it in the foreground";
    return {};
}

std::string QuestionText(int record) {
    return "Change record " + std::to_string(record) + "? [y]es, [n]o, [a]ll the rest, [q]uit ";
}

Answer AnswerOfKey(int key) {
    switch (key) {
        case 'y':
        case 'Y':
            return Answer::kYes;
        case 'n':
        case 'N':
            return Answer::kNo;
        case 'a':
        case 'A':
            return Answer::kAll;
        case 'q':
        case 'Q':
        case kCtrlD:
            return Answer::kQuit;
        default:
            return Answer::kNone;
    }
}

ChangeQuestions::ChangeQuestions(std::ostream& out, console::ChangeLook look,
                                 std::function<void()> quitHandler)
    : out_(out), look_(look), quitHandler_(std::move(quitHandler)) {}

void ChangeQuestions::Note(int record, const console::FieldChange& change) {
    if (record != record_) {
        record_ = record;
        changes_.clear();
        texts_.clear();
    }
    console::FieldChange held = change;
    held.field = texts_.emplace_back(change.field);
    held.before = texts_.emplace_back(change.before);
    held.after = texts_.emplace_back(change.after);
    changes_.push_back(held);
}

// F10, Alt-0, the end of the input and the quit signals arrive as F10: while a question
// waits they end the questions (f10 is set), where between two records they end the run.
class ChangeQuestions::F10WhileAsking {
  public:
    explicit F10WhileAsking(ChangeQuestions& questions) : questions_(questions) {
        console::ArmFunctionKey(console::FunctionKey::kF10, [this] { pressed = true; });
    }
    ~F10WhileAsking() { questions_.ArmRunF10(); }
    F10WhileAsking(const F10WhileAsking&) = delete;
    F10WhileAsking& operator=(const F10WhileAsking&) = delete;
    bool pressed = false;

  private:
    ChangeQuestions& questions_;
};

// The terminal taken back before the question shows needs nothing shown again.
std::optional<console::KeyCode> ChangeQuestions::TypedKey(const F10WhileAsking& f10) {
    for (;;) {
        if (f10.pressed) return std::nullopt;
        const std::optional<console::KeyCode> key = console::ReadKeyNoWait();
        if (key != console::key::kTerminalTakenBack) return key;
    }
}

int ChangeQuestions::WaitForKey(std::optional<console::KeyCode> key, const F10WhileAsking& f10) {
    if (!key && !f10.pressed) {
        console::WaitUntil([&] {
            if (!f10.pressed) key = console::ReadKeyNoWait();
            return f10.pressed || key.has_value();
        });
    }
    return f10.pressed ? 0 : *key;
}

// Between two questions F10 is the run's. Once the questions ended, the rest of the pass only
// counts what it finds: a terminal whose input has ended reports F10 on every look, so F10
// ends nothing more, and only a quit signal still ends the run.
void ChangeQuestions::ArmRunF10() {
    if (!ended_) {
        console::ArmFunctionKey(console::FunctionKey::kF10, quitHandler_);
        return;
    }
    console::ArmFunctionKey(console::FunctionKey::kF10, [this] {
        if (console::QuitStatus() != 0) quitHandler_();
    });
}

ChangeQuestions::Outcome ChangeQuestions::Ask(int record, const std::function<void()>& settle) {
    if (ended_) {
        ++counts_.notAsked;
        return Outcome::kDeclined;
    }
    if (allTheRest_) {
        ++counts_.accepted;
        return Outcome::kAccepted;
    }
    const F10WhileAsking f10(*this);
    std::optional<console::KeyCode> typed = TypedKey(f10);
    // A person may take long: unless a key is waiting already, what was accepted goes to the
    // disk before the question shows.
    if (!typed && !f10.pressed) settle();
    std::string lines;
    for (const console::FieldChange& change : changes_) {
        console::AppendChangeText(lines, record, std::span(&change, 1), look_);
        lines += '\n';
    }
    out_ << lines;
    for (;;) {
        out_ << QuestionText(record) << std::flush;
        const int key = WaitForKey(typed, f10);
        typed.reset();
        if (key == console::key::kTerminalTakenBack) {
            out_ << '\n' << lines;  // on a line of its own, under what the shell wrote
            continue;
        }
        if (key == 0 && console::QuitStatus() != 0) {
            out_ << '\n' << std::flush;
            ++counts_.notAsked;
            return Outcome::kQuit;
        }
        const Answer answer = key == 0 ? Answer::kQuit : AnswerOfKey(key);
        if (answer == Answer::kNone) {
            console::Beep();
            out_ << '\n';
            typed = TypedKey(f10);
            continue;
        }
        if (key >= ' ' && key < 127) out_ << static_cast<char>(key);
        out_ << '\n' << std::flush;
        switch (answer) {
            case Answer::kYes:
                ++counts_.accepted;
                return Outcome::kAccepted;
            case Answer::kAll:
                allTheRest_ = true;
                ++counts_.accepted;
                return Outcome::kAccepted;
            case Answer::kNo:
                ++counts_.declined;
                return Outcome::kDeclined;
            default:
                ended_ = true;
                ++counts_.notAsked;
                return Outcome::kDeclined;
        }
    }
}

}  // namespace replace
