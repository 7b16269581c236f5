#include "replace/batch_progress.h"

#include <algorithm>
#include <chrono>
#include <ostream>

#include "replace/batch_text.h"

namespace replace {
namespace {

constexpr double kProgressInterval = 0.1;  // seconds between two progress lines
constexpr double kProgressDelay = 0.5;     // seconds of a run before a shared line shows
constexpr const char* kSaveCursor =
    "\x1b"
    "7";
constexpr const char* kRestoreCursor =
    "\x1b"
    "8";

}  // namespace

ProgressLine::ProgressLine(std::ostream& terminal, Clock clock, ProgressLook look)
    : terminal_(terminal), clock_(std::move(clock)), look_(std::move(look)), started_(clock_()) {}

ProgressLine::~ProgressLine() {
    try {
        Unpin();
    } catch (...) {  // NOLINT(bugprone-empty-catch): a terminal that fails takes no more
    }
}

void ProgressLine::Update(int recordsRead, int recordCount, int recordsChanged,
                          const std::function<void()>& writeWaiting) {
    // Called for every record: the clock is read at every few while records go by fast.
    if (!stride_.Due()) return;
    const double now = clock_();
    if (everRead_)
        stride_.Taken(std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::duration<double>(now - lastRead_)));
    everRead_ = true;
    lastRead_ = now;
    if (look_.sharesTerminal && now - started_ < kProgressDelay) return;
    if (everShown_ && now - lastShown_ < kProgressInterval) return;
    lastShown_ = now;
    if (writeWaiting) {
        Erase();
        writeWaiting();
    }
    Show(recordsRead, recordCount, recordsChanged);
}

void ProgressLine::Erase() {
    if (pinnedRows_ != 0 || shownLength_ == 0) return;
    erased_ = shown_;
    // A terminal made narrower meanwhile holds no more of the line than its width.
    terminal_ << '\r' << std::string(std::min(shownLength_, Room()), ' ') << '\r';
    terminal_.flush();
    shownLength_ = 0;
}

void ProgressLine::Finish(int recordsRead, int recordCount, int recordsChanged) {
    if (look_.sharesTerminal) {
        Erase();
        Unpin();
        return;
    }
    Show(recordsRead, recordCount, recordsChanged);
    terminal_ << '\n';
    terminal_.flush();
    shownLength_ = 0;
}

size_t ProgressLine::Room() const {
    const int columns = look_.columns ? look_.columns() : 0;
    return columns > 1 ? static_cast<size_t>(columns - 1) : std::string::npos;
}

int ProgressLine::RowsToPin() const {
    const int rows = look_.sharesTerminal && look_.rows ? look_.rows() : 0;
    return rows >= kFewestRowsToPin ? rows : 0;
}

void ProgressLine::Pin(int rows) {
    Erase();
    // The line feed makes room below the cursor when it stands on the last row; the cursor
    // goes back up to stay where the lines go on. Setting the region moves the cursor home.
    terminal_ << "\n\x1b[1A" << kSaveCursor << "\x1b[1;" << rows - 1 << 'r' << kRestoreCursor;
    pinnedRows_ = rows;
}

void ProgressLine::DrawPinned(const std::string& text) {
    terminal_ << kSaveCursor << "\x1b[" << pinnedRows_ << ";1H" << text << "\x1b[K"
              << kRestoreCursor;
    terminal_.flush();
}

void ProgressLine::Unpin() {
    if (pinnedRows_ == 0) return;
    terminal_ << kSaveCursor << "\x1b[r\x1b[" << pinnedRows_ << ";1H\x1b[2K" << kRestoreCursor;
    terminal_.flush();
    pinnedRows_ = 0;
}

void ProgressLine::Show(int recordsRead, int recordCount, int recordsChanged) {
    const size_t room = Room();
    std::string text = ProgressText(recordsRead, recordCount, recordsChanged, look_.preview);
    if (text.size() > room) text.resize(room);
    everShown_ = true;
    // Pinned while the terminal has the rows, after a resize too; the line on the cursor's
    // row as before once it has not.
    if (const int rows = RowsToPin(); rows != 0) {
        if (rows != pinnedRows_) Pin(rows);
        DrawPinned(text);
        return;
    }
    Unpin();
    const size_t length = text.size();
    // Blanks over what a longer line before left standing.
    const size_t standing = std::min(shownLength_, room);
    if (length < standing) text.append(standing - length, ' ');
    terminal_ << '\r' << text;
    terminal_.flush();
    shownLength_ = length;
    shown_ = text.substr(0, length);
    everShown_ = true;
}

void ProgressLine::DrawAgain() {
    if (pinnedRows_ != 0 || shownLength_ != 0 || erased_.empty()) return;
    const size_t room = Room();
    std::string text = erased_.substr(0, std::min(erased_.size(), room));
    terminal_ << '\r' << text;
    terminal_.flush();
    shownLength_ = text.size();
    shown_ = std::move(text);
    erased_.clear();
}

}  // namespace replace
