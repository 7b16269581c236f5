#pragma once
// The progress line of a run without screens, on standard error when that is a terminal.

#include <functional>
#include <iosfwd>
#include <string>

#include "console/look_gate.h"

namespace replace {

// Where the progress line goes and how it must behave there.
struct ProgressLook {
    bool preview = false;  // a dry run: "would change"
    // Standard output goes to a terminal too, most often the same one: the line then waits
    // half a second before it shows (a quick run prints only its result), is erased before
    // anything goes to standard output, and leaves nothing behind at the end.
    bool sharesTerminal = false;
    // The terminal's width now, 0 when unknown; asked before every line, so that the line
    // follows a resize. Empty: unknown.
    std::function<int()> columns;
};

// The line is rewritten in place, at most ten times a second, and cut to the terminal's
// width, so that it never wraps onto a row a carriage return cannot reach again.
class ProgressLine {
  public:
    using Clock = std::function<double()>;  // seconds, from any start
    ProgressLine(std::ostream& terminal, Clock clock, ProgressLook look = {});

    // Lines for standard output that came while the line showed wait for its next drawing
    // (writeWaiting sends them), so that on a shared terminal the line is drawn again below
    // the newest of them and stays in sight while they stream, at most ten times a second.
    void Update(int recordsRead, int recordCount, int recordsChanged,
                const std::function<void()>& writeWaiting = {});
    // The line is on the terminal: lines for standard output must wait or erase it.
    bool Shown() const { return shownLength_ != 0; }
    // Before a line goes to standard output: blanks over the line, the cursor at its start.
    void Erase();
    // After lines that could not wait for the next update: the line erased for them drawn
    // again below them, with the counts it showed.
    void DrawAgain();
    // The end of the pass: erased when the terminal is shared, else the last state on a line
    // of its own.
    void Finish(int recordsRead, int recordCount, int recordsChanged);

  private:
    void Show(int recordsRead, int recordCount, int recordsChanged);
    // The widest line that fits: one column less than the terminal, whose last column would
    // wrap on some terminals.
    size_t Room() const;

    std::ostream& terminal_;
    Clock clock_;
    ProgressLook look_;
    double started_ = 0;
    console::ClockStride stride_;
    double lastRead_ = 0;
    bool everRead_ = false;
    double lastShown_ = 0;
    bool everShown_ = false;
    size_t shownLength_ = 0;  // of the line now on the terminal; 0 when erased
    std::string shown_;       // the line now on the terminal
    std::string erased_;      // the line the last Erase took away, for DrawAgain
};

}  // namespace replace
