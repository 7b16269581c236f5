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
    // The terminal's rows now, 0 when unknown; asked before every drawing. Given only where
    // the terminal takes a scroll region (not TERM=dumb). On a shared terminal of at least
    // kFewestRowsToPin rows the line is pinned to the last row, below a scroll region of the
    // rows above it, where it stays in sight however fast lines stream; nothing waits for it.
    std::function<int()> rows;
};

// Fewer rows leave no room for the lines beside a pinned progress line.
inline constexpr int kFewestRowsToPin = 3;

// The line is rewritten in place, at most ten times a second, and cut to the terminal's
// width, so that it never wraps onto a row a carriage return cannot reach again.
class ProgressLine {
  public:
    using Clock = std::function<double()>;  // seconds, from any start
    ProgressLine(std::ostream& terminal, Clock clock, ProgressLook look = {});
    // Whatever way the run ends, the terminal is left with the scroll region it had.
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // Lines for standard output that came while the line showed on the cursor's row wait for
    // its next drawing (writeWaiting sends them), so that on a shared terminal the line is
    // drawn again below the newest of them, at most ten times a second. A pinned line holds
    // nothing back.
    void Update(int recordsRead, int recordCount, int recordsChanged,
                const std::function<void()>& writeWaiting = {});
    // The line is on the cursor's row: lines for standard output must wait or erase it.
    bool Shown() const { return shownLength_ != 0; }
    // Before a line goes to standard output: blanks over the line, the cursor at its start.
    // A pinned line stays.
    void Erase();
    // After lines that could not wait for the next update: the line erased for them drawn
    // again below them, with the counts it showed.
    void DrawAgain();
    // The end of the pass: erased when the terminal is shared (a pinned line with its scroll
    // region), else the last state on a line of its own.
    void Finish(int recordsRead, int recordCount, int recordsChanged);

  private:
    void Show(int recordsRead, int recordCount, int recordsChanged);
    // The widest line that fits: one column less than the terminal, whose last column would
    // wrap on some terminals.
    size_t Room() const;
    // The rows to pin the line to the last of, 0 where it is not pinned.
    int RowsToPin() const;
    // A scroll region of the rows above the last, the cursor kept; set again after a resize.
    void Pin(int rows);
    void DrawPinned(const std::string& text);
    // The whole screen a scroll region again and the last row blank, the cursor kept.
    void Unpin();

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
    int pinnedRows_ = 0;      // the terminal's rows when the line was pinned; 0: not pinned
};

}  // namespace replace
