#include "replace/batch_confirm.h"

#include <unistd.h>

#include <optional>
#include <ostream>
#include <span>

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

int ChangeQuestions::ReadAnswerKey(const std::function<void()>& settle) {
    // F10, Alt-0, the end of the input and the quit signals arrive as F10: while a question
    // waits they end the questions, where between two records they end the run.
    bool f10 = false;
    console::ArmFunctionKey(console::FunctionKey::kF10, [&f10] { f10 = true; });
    struct ArmAgain {
        const std::function<void()>& handler;
        ~ArmAgain() { console::ArmFunctionKey(console::FunctionKey::kF10, handler); }
    } armAgain{quitHandler_};
    std::optional<console::KeyCode> key = console::ReadKeyNoWait();
    if (!key && !f10) {
        // A person may take long: what was accepted goes to the disk first.
        settle();
        console::WaitUntil([&] {
            if (!f10) key = console::ReadKeyNoWait();
            return f10 || key.has_value();
        });
    }
    return f10 ? 0 : *key;
}

// The rest of the pass only counts what it finds. A terminal whose input has ended reports
// F10 on every look, so F10 ends nothing more; a quit signal still ends the run.
void ChangeQuestions::EndQuestions() {
    ended_ = true;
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
    std::string lines;
    for (const console::FieldChange& change : changes_) {
        console::AppendChangeText(lines, record, std::span(&change, 1), look_);
        lines += '\n';
    }
    out_ << lines;
    for (;;) {
        out_ << QuestionText(record) << std::flush;
        const int key = ReadAnswerKey(settle);
        if (key == 0 && console::QuitStatus() != 0) {
            out_ << '\n' << std::flush;
            ++counts_.notAsked;
            return Outcome::kQuit;
        }
        const Answer answer = key == 0 ? Answer::kQuit : AnswerOfKey(key);
        if (answer == Answer::kNone) {
            console::Beep();
            out_ << '\n';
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
                EndQuestions();
                ++counts_.notAsked;
                return Outcome::kDeclined;
        }
    }
}

}  // namespace replace
