// The POSIX system layer's write on a real pipe that nobody reads, in a child process
// of its own (its signal handlers stay out of the test's process): a write that waits
// goes on waiting, a few milliseconds at a time, unless a break signal came. A break
// that the program has acted on already (the ending clears the break flag before it
// writes what is left) still gives the write up: the ending is never kept waiting.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <string>

#include "sys/system.hpp"

namespace {

struct WriteCase {
    const char* what;
    bool breakSignal;   // SIGTERM raised before the write
    bool flagCleared;   // the break flag cleared after it, as the ending does
    int result;
};

// What sys::Write gives in a child process, as its exit status (0 to 255).
int WriteResultInChild(const WriteCase& c)
{
    const pid_t child = fork();
    if (child < 0) return -100;
    if (child == 0) {
        static std::atomic<bool> breakFlag{false};
        sys::Start(&breakFlag);
        int ends[2];
        if (pipe(ends) != 0 || fcntl(ends[1], F_SETFL, O_NONBLOCK) != 0) _exit(100);
        if (c.breakSignal && (raise(SIGTERM) != 0 || !breakFlag)) _exit(101);
        if (c.flagCleared) breakFlag = false;
        // Far more than the pipe holds.
        const std::string bytes(std::size_t{1} << 20, 'x');
        std::size_t put = 0;
        const int result = sys::Write(sys::File{ends[1]}, bytes.data(), bytes.size(), put);
        _exit(result & 0xFF);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -101;
    return WEXITSTATUS(status);
}

TEST(PosixWrite, AWriteThatWaitsIsGivenUpOnceABreakCame)
{
    const WriteCase cases[] = {
        {"no break", false, false, sys::StillWaiting},
        {"a break not yet acted on", true, false, sys::Interrupted},
        {"a break acted on, its flag cleared", true, true, sys::Interrupted},
    };
    for (const WriteCase& c : cases) EXPECT_EQ(WriteResultInChild(c), c.result & 0xFF) << c.what;
}

}  // namespace
