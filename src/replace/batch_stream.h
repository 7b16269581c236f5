#pragma once
// Standard output of a --json run, as one stream of whole lines. Where it is the program's own
// standard output, it is written to the descriptor directly, so that how much of each write got
// through is known: a write that a quit signal cuts short is taken up again and finished, and the
// quit ends the run at its next polling point, with whole lines and the summary after them. A
// further quit signal during a write cuts the stream there, so that a reader that never reads
// cannot hold the program.

#include <iosfwd>
#include <string_view>

namespace replace {

class LineStream {
  public:
    // fd < 0: everything goes to out (a test's stream).
    LineStream(std::ostream& out, int fd) : out_(out), fd_(fd) {}

    void Write(std::string_view bytes);
    // Whether a further quit signal cut the stream: nothing more is written to it.
    bool cut() const { return cut_; }

  private:
    std::ostream& out_;
    int fd_;
    bool outFlushed_ = false;
    bool interrupted_ = false;  // a signal cut a write short before any quit was taken in
    bool cut_ = false;
};

}  // namespace replace
