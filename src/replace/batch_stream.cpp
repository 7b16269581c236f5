#include "replace/batch_stream.h"

#include <unistd.h>

#include <cerrno>
#include <ostream>

#include "console/console.h"

namespace replace {

void LineStream::Write(std::string_view bytes) {
    if (cut_ || bytes.empty()) return;
    if (fd_ < 0) {
        out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return;
    }
    // What went to the stream before goes first.
    if (!outFlushed_) {
        out_.flush();
        outFlushed_ = true;
    }
    while (!bytes.empty()) {
        const ssize_t wrote = ::write(fd_, bytes.data(), bytes.size());
        if (wrote > 0) {
            // Short: a signal came once some of it was through (or the disk filled up).
            if (static_cast<size_t>(wrote) < bytes.size()) interrupted_ = true;
            bytes.remove_prefix(static_cast<size_t>(wrote));
            continue;
        }
        if (wrote < 0 && errno == EINTR) {
            // The first quit signal: the run ends at its next polling point, and what it cut
            // short is finished now. A signal once a quit was taken in, or a second one, cuts
            // the stream here.
            if (console::QuitStatus() == 0 && !interrupted_) {
                interrupted_ = true;
                continue;
            }
            cut_ = true;
            return;
        }
        // The stream cannot take it (a full disk, a closed pipe): the end says so.
        out_.setstate(std::ios::badbit);
        cut_ = true;
        return;
    }
}

}  // namespace replace
