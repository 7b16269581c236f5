#pragma once
// --confirm: each record's change shown on the terminal and put to the person there before it
// is logged or written; one key answers, without Enter.

#include <deque>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "console/change_line.h"
#include "console/keys.h"

namespace replace {

// Why --confirm cannot ask here, or empty: it needs standard input and standard output to be
// a terminal, and standard input one this job may read (not a job in the background).
std::string ConfirmRefusal(int inputFd, bool outputIsTerminal);

// "Change record 17? [y]es, [n]o, [a]ll the rest, [q]uit "
std::string QuestionText(int record);

// What a key answers. kNone: not an answer, asked again.
enum class Answer { kNone, kYes, kNo, kAll, kQuit };
Answer AnswerOfKey(int key);

// The counts of a run that asked: each change found is one of them.
struct AnswerCounts {
    int accepted = 0;  // made: y, a, and every change after a
    int declined = 0;  // n
    // Found but not answered: the one asked when the questions ended (q, Ctrl-D, F10, the end
    // of the input, a quit signal) and every change found after them.
    int notAsked = 0;
};

// The questions of one run: the changes of the record being asked, the answers so far, and
// whether to ask at all.
class ChangeQuestions {
  public:
    // The questions go to out, the changes shown with look; quitHandler is the run's own F10
    // handler, armed again after each question.
    ChangeQuestions(std::ostream& out, console::ChangeLook look, std::function<void()> quitHandler);

    // A change of the record that is asked next, as a preview line shows it; its texts are
    // copied.
    void Note(int record, const console::FieldChange& change);

    // The outcome of the record's question.
    enum class Outcome { kAccepted, kDeclined, kQuit };
    // Shows the noted changes and asks (unless a answered before, or the questions ended);
    // settle is called before the wait for a key. kQuit: a quit signal came, the run must end
    // now.
    Outcome Ask(int record, const std::function<void()>& settle);
    // Whether the next Ask shows the change and waits for a key.
    bool WillAsk() const { return !allTheRest_ && !ended_; }

    const AnswerCounts& counts() const { return counts_; }

  private:
    class F10WhileAsking;
    // A key typed already, if any.
    static std::optional<console::KeyCode> TypedKey(const F10WhileAsking& f10);
    // That key, or the next one; 0 when the questions ended without one (F10, the end of the
    // input or a quit signal).
    static int WaitForKey(std::optional<console::KeyCode> key, const F10WhileAsking& f10);
    void ArmRunF10();

    std::ostream& out_;
    console::ChangeLook look_;
    std::function<void()> quitHandler_;
    bool allTheRest_ = false;
    bool ended_ = false;  // q, Ctrl-D, F10 or the end of the input: no more questions
    int record_ = 0;      // the record whose changes are noted
    std::vector<console::FieldChange> changes_;
    std::deque<std::string> texts_;  // what changes_ view; a deque keeps them in place
    AnswerCounts counts_;
};

}  // namespace replace
