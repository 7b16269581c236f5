// The --json stream on a descriptor: a write that a signal cuts short is taken up again and
// finished; a second signal cuts the stream there, so that a reader that never reads cannot
// hold the program.

#include "replace/batch_stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "asleep_in.h"
#include "console/console.h"
#include "console/headless.h"

namespace {

std::atomic<int> signalsHandled{0};
void CountSignal(int) {
    signalsHandled.fetch_add(1);
}

std::string ReadToEnd(int fd) {
    std::string text;
    char chunk[4096];
    ssize_t got = 0;
    while ((got = read(fd, chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<size_t>(got));
    return text;
}

TEST(LineStream, AWriteCutShortIsFinishedAndASecondSignalCutsTheStream) {
    console::Session session(std::make_unique<console::HeadlessBackend>());
    struct sigaction count {};
    count.sa_handler = CountSignal;  // no SA_RESTART: the write returns EINTR
    struct sigaction previous {};
    ASSERT_EQ(sigaction(SIGUSR1, &count, &previous), 0);
    constexpr size_t kPage = 4096;
    const struct {
        const char* what;
        int signals;
        size_t room;  // free in the pipe when the stream writes: what the first signal lets out
    } cases[] = {
        {"one signal before any byte went through", 1, 0},
        {"a second signal", 2, 0},
        {"a second signal after the first let a page through", 2, kPage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        // The pipe full, so that the stream's write waits before any byte goes through, or
        // once the room left is taken.
        fcntl(ends[1], F_SETFL, O_NONBLOCK);
        std::string filler;
        for (const std::string block(kPage, 'f'); write(ends[1], block.data(), block.size()) > 0;)
            filler += block;
        for (const std::string byte(1, 'f'); write(ends[1], byte.data(), 1) == 1;) filler += byte;
        fcntl(ends[1], F_SETFL, 0);
        std::string freed(c.room, '\0');
        ASSERT_EQ(::read(ends[0], freed.data(), freed.size()), static_cast<ssize_t>(c.room));
        std::string lines;  // far more than a page, so that a write of them can be cut short
        for (int n = 1; n <= 1000; ++n)
            lines += "{\"type\":\"change\",\"record\":" + std::to_string(n) + "}\n";

        signalsHandled = 0;
        const pthread_t writer = pthread_self();
        const auto writerId = static_cast<pid_t>(syscall(SYS_gettid));
        std::string read;
        bool waited = true;
        std::thread reader([&] {
            for (int k = 1; k <= c.signals; ++k) {
                waited = waited && testsupport::WaitUntilAsleepIn(writerId, {SYS_write});
                pthread_kill(writer, SIGUSR1);
                while (signalsHandled < k) std::this_thread::yield();
            }
            read = ReadToEnd(ends[0]);
        });
        std::ostringstream unused;
        replace::LineStream stream(unused, ends[1]);
        stream.Write(lines);
        const bool cut = stream.cut();
        close(ends[1]);
        reader.join();
        close(ends[0]);
        ASSERT_TRUE(waited) << "the write never waited on the pipe";
        EXPECT_EQ(cut, c.signals == 2);
        EXPECT_TRUE(read ==
                    filler.substr(c.room) + (c.signals == 1 ? lines : lines.substr(0, c.room)));
    }
    sigaction(SIGUSR1, &previous, nullptr);
}

}  // namespace
