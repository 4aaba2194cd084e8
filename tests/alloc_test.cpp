// The per-line path (read a line, show the progress row, poll the keyboard, classify
// and translate the line, write its output) takes no memory from the heap once the
// run has started: a whole run of a listing allocates exactly as often as a run of the
// same listing with its body repeated ten times. Runs go in-process through the
// driver, with the heap counted by replacements of the global allocation functions.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "driver/driver.hpp"
#include "tests/support/run_program.hpp"
#include "driver/finish.hpp"

namespace {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

void Count()
{
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

// The sanitizers bring their own malloc; there the count is of operator new only.
#if !defined(__SANITIZE_ADDRESS__)
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);

void* malloc(std::size_t size) noexcept
{
    Count();
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) noexcept
{
    Count();
    return __libc_calloc(count, size);
}

void* realloc(void* block, std::size_t size) noexcept
{
    Count();
    return __libc_realloc(block, size);
}
}
#endif

// The replacements below hand out and take back blocks of malloc, as they must.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size)
{
    Count();
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

namespace {

// Every kind of line, the longest allowed among them.
std::string ListingBody()
{
    std::string body;
    const auto line = [&body](const std::string& text) { body += text + "\r\n"; };
    line("SHORT.ZIP       1024 05-12-95 A short description");
    line("LONG.ZIP       48213 05-12-95 A description long enough to be cut into pieces at the "
         "blanks, and a word with no blank in it: ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZ");
    line(std::string(28, ' ') + "| a continuation line");
    line("  a line led by blanks");
    line("\xC9\xCD\xCD\xCD  a heading in a box  \xCD\xCD\xCD\xBB");
    line("HUGE.ZIP          10 01-01-95 " + std::string(32750 - 30, 'x'));
    line("\xC4" + std::string(32749, '-'));
    line("BLANKS.ZIP        10 01-01-95 " + std::string(100, ' '));
    return body;
}

// Runs the program in-process on a listing of the body repeated; gives the number of
// allocations from the start of the run to its end.
long CountedRun(const TempDir& dir, int repeats)
{
    std::string listing = "@C:\\FILES\\\r\n";
    const std::string body = ListingBody();
    for (int i = 0; i < repeats; ++i) listing += body;
    WriteFile(dir / "files.bbs", listing);
    const std::string in = dir / "files.bbs";
    const std::string out = dir / "files.dir";
    allocations = 0;
    counting = true;
    RunState run;
    StartRun({in, out});
    RunEnd end{-1};
    try {
        RunDriver(run);
    } catch (const RunEnd& stop) {
        end = stop;
    }
    const int status = FinishRun(run, end);
    counting = false;
    EXPECT_EQ(status, 0);
    EXPECT_EQ(end.errorNumber, 0);
    EXPECT_GT(ReadFile(out).size(), listing.size());
    return allocations;
}

// Puts fd in place of the standard input and output while it lives.
class StandardStreams {
public:
    explicit StandardStreams(int fd) : savedIn_(dup(STDIN_FILENO)), savedOut_(dup(STDOUT_FILENO))
    {
        dup2(fd, STDIN_FILENO);
        dup2(fd, STDOUT_FILENO);
    }
    ~StandardStreams()
    {
        dup2(savedIn_, STDIN_FILENO);
        dup2(savedOut_, STDOUT_FILENO);
        close(savedIn_);
        close(savedOut_);
    }
    StandardStreams(const StandardStreams&) = delete;
    StandardStreams& operator=(const StandardStreams&) = delete;

private:
    int savedIn_;
    int savedOut_;
};

void ExpectNoAllocationPerLine(const TempDir& dir)
{
    // The first run sets up what stays for the process, such as the text a repaint
    // of the live display is built in.
    CountedRun(dir, 40);
    const long shortRun = CountedRun(dir, 40);
    const long longRun = CountedRun(dir, 400);
    EXPECT_GT(shortRun, 0);  // the counting works: starting a run takes memory
    EXPECT_EQ(longRun, shortRun) << "a run of 10 times the lines made more allocations";
}

TEST(PerLinePath, AllocatesNothingWithoutTerminal)
{
    TempDir dir;
    const int null = open("/dev/null", O_RDWR);
    ASSERT_GE(null, 0);
    {
        StandardStreams streams(null);
        ExpectNoAllocationPerLine(dir);
    }
    close(null);
}

// With a terminal the progress row is repainted as the run goes and the keyboard is
// read: keys typed (none of them Escape) are queued and taken one per line.
TEST(PerLinePath, AllocatesNothingWithLiveDisplayAndKeys)
{
    TempDir dir;
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    std::atomic<bool> done{false};
    // Takes what the display sends and types keys now and then.
    std::thread other([&] {
        char bytes[4096];
        fcntl(master, F_SETFL, O_NONBLOCK);
        while (!done) {
            while (read(master, bytes, sizeof bytes) > 0) {
            }
            // A full queue of typed keys only refuses more.
            [[maybe_unused]] const auto typed = write(master, "ab", 2);
            usleep(2000);
        }
    });
    {
        StandardStreams streams(terminal);
        ExpectNoAllocationPerLine(dir);
    }
    done = true;
    other.join();
    close(terminal);
    close(master);
}

}  // namespace
