// Endings that leave the standard streams and the terminal whole: runs started with
// closed standard streams, signals that end the program, memory limits, and the line
// the shell's prompt starts on. Each runs the built program as a real process: in a
// pane of a private tmux server, on a pseudo-terminal of the test's own, or with
// pipes.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/listings.hpp"
#include "tests/support/process_state.hpp"
#include "tests/support/run_program.hpp"
#include "tests/support/tmux_pane.hpp"
#include "tests/support/wait.hpp"

namespace {

using namespace std::chrono_literals;


// Waits until the program has ended (a zombie waiting for RunProgram); one still
// there after a minute is killed, and the test fails.
void ExpectEndWithinAMinute(int pid)
{
    if (WaitFor([pid] { return ProcessState(pid) == 'Z' || ProcessState(pid) == '?'; }, 60s)) return;
    ADD_FAILURE() << "the program has not ended after a minute (waits in " << WaitChannelOf(pid) << ")";
    kill(pid, SIGKILL);
}

// ---------------------------------------------------------------------------------
// Standard streams closed at the start, as a daemon or a script's ">&-" leaves them:
// the run ends with its own status, and a finished run has written its whole
// translation.

struct ClosedStreamsCase {
    const char* what;
    std::vector<int> closed;
    bool inputExists;
};

TEST(ClosedStandardStreams, TheRunEndsWithItsStatusAndItsWholeOutput)
{
    const std::string listing = CutEntries(200);
    const ClosedStreamsCase cases[] = {
        {">&-", {STDOUT_FILENO}, true},
        {">&-, input not found", {STDOUT_FILENO}, false},
        {">&- 2>&-", {STDOUT_FILENO, STDERR_FILENO}, true},
        {"<&- >&- 2>&-", {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}, true},
        {"<&- >&- 2>&-, input not found", {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}, false},
    };
    for (const ClosedStreamsCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        if (c.inputExists) WriteFile(dir / "files.bbs", listing);
        ProgramOptions options = In(dir, [&c] {
            for (int fd : c.closed) close(fd);
        });
        options.whileRunning = ExpectEndWithinAMinute;
        const ProgramResult result = RunProgram({"files.bbs", "files.dir"}, options);
        EXPECT_EQ(result.signal, 0);
        if (c.inputExists) {
            EXPECT_EQ(result.status, 0);
            EXPECT_TRUE(ReadFile(dir / "files.dir") == Translation(listing)) << "not the whole translation";
        } else {
            EXPECT_EQ(result.status, 1);
            EXPECT_FALSE(PathExists(dir / "files.dir"));
        }
    }
}

// ---------------------------------------------------------------------------------
// In a terminal (a tmux pane).

PaneOptions InPane(const TempDir& dir, const std::vector<std::string>& args, Build build = Build::Posix)
{
    PaneOptions options;
    options.directory = dir.path();
    options.args = args;
    options.build = build;
    // A signal that dumps core leaves none in the test's folders.
    options.setup = "ulimit -c 0";
    return options;
}

// The pane's terminal is in the program's key mode: no line editing, no signal keys.
bool InKeyMode(const std::string& tty)
{
    const int fd = open(tty.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    struct termios modes;
    const bool keyMode = fd >= 0 && tcgetattr(fd, &modes) == 0 && (modes.c_lflag & (ICANON | ISIG)) == 0;
    if (fd >= 0) close(fd);
    return keyMode;
}

// A signal whose default action ends the program, sent during a live run (its output
// a FIFO that the test never reads, so the run goes on until the signal comes): the
// terminal gets its settings back and shows its cursor, and the shell sees the
// program killed by the signal.
class DeadlySignal : public testing::TestWithParam<int> {};

TEST_P(DeadlySignal, GivesTheTerminalBackAndEndsTheProgramAsTheSignalDoes)
{
    TempDir dir;
    // More than the FIFO and the program's own buffer hold together.
    WriteFile(dir / "files.bbs", CutEntries(20000));
    ASSERT_EQ(mkfifo((dir / "files.dir").c_str(), 0644), 0);
    const int reader = open((dir / "files.dir").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    TmuxPane pane(InPane(dir, {"files.bbs", "files.dir"}));
    const int pid = pane.ProgramPid();
    ASSERT_GT(pid, 0);
    const std::string tty = pane.Tty();
    ASSERT_TRUE(WaitFor([&] { return InKeyMode(tty) && pane.Format("#{cursor_flag}") == "0"; }, 60s))
        << "the program never took the terminal";
    ASSERT_EQ(kill(pid, GetParam()), 0);
    ASSERT_TRUE(pane.WaitForEnd()) << "the program did not end";
    close(reader);
    EXPECT_EQ(pane.Status(), 128 + GetParam()) << "not ended by the signal";
    EXPECT_FALSE(pane.SttyBefore().empty());
    EXPECT_EQ(pane.SttyAfter(), pane.SttyBefore()) << "terminal settings not restored";
    EXPECT_EQ(pane.Format("#{cursor_flag}"), "1") << "cursor hidden";
}

INSTANTIATE_TEST_SUITE_P(Signals, DeadlySignal, testing::Values(SIGQUIT, SIGUSR1, SIGALRM, SIGPWR),
                         [](const testing::TestParamInfo<int>& signal) { return std::string(sigabbrev_np(signal.param)); });

// A run-time error report ends inside its row: the program then ends the line, so the
// prompt starts at column 1 of the next row. (Each build's program; the Windows one
// in a console window of the pane's size.)
class ReportLine : public testing::TestWithParam<Build> {};

TEST_P(ReportLine, TheCursorIsLeftAtTheStartOfTheNextRow)
{
    TempDir dir;
    WriteFile(dir / "files.bbs", CutEntries(3));
    // A name longer than any the file system takes: error 76 when the output is created.
    TmuxPane pane(InPane(dir, {"files.bbs", std::string(300, 'n')}, GetParam()));
    ASSERT_TRUE(pane.WaitForEnd()) << "the program did not end";
    EXPECT_EQ(pane.Status(), 76);
    const std::vector<std::string> rows = pane.Capture();
    std::size_t report = 0;
    while (report < rows.size() && !rows[report].starts_with("Error 76 at pgm-ctr: ")) ++report;
    ASSERT_LT(report + 1, rows.size()) << "no report above the bottom row";
    EXPECT_EQ(pane.FormatNumber("#{cursor_y}"), static_cast<int>(report) + 1) << "cursor row";
    EXPECT_EQ(pane.FormatNumber("#{cursor_x}"), 0) << "cursor column";
    EXPECT_EQ(pane.Format("#{cursor_flag}"), "1") << "cursor hidden";
    EXPECT_EQ(pane.SttyAfter(), pane.SttyBefore()) << "terminal settings not restored";
}

INSTANTIATE_TEST_SUITE_P(Builds, ReportLine, testing::ValuesIn(Builds()),
                         [](const testing::TestParamInfo<Build>& build) { return NameOf(build.param); });

// ---------------------------------------------------------------------------------
// Memory limits: under any address-space limit the run finishes (0), stops with
// error 7, or the loader cannot start it (127); an existing output listing is left
// byte for byte unless the run finished.

// Runs the program with standard output a pipe, or a pseudo-terminal whose other side
// the test reads: a wide one, whose repaint takes more memory than the small blocks of
// the heap hold.
ProgramResult RunDisplayedOn(bool terminal, const TempDir& dir, const std::function<void()>& beforeExec)
{
    if (!terminal) return RunProgram({"files.bbs", "files.dir"}, In(dir, beforeExec));
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) throw std::runtime_error("no pty");
    const winsize size{100, 1000, 0, 0};
    ioctl(master, TIOCSWINSZ, &size);
    const std::string slave = ptsname(master);
    // The test's own descriptor keeps the pty open between runs.
    const int held = open(slave.c_str(), O_RDWR | O_NOCTTY);
    std::atomic<bool> ended{false};
    std::thread reader([&] {
        char bytes[4096];
        for (;;) {
            struct pollfd ready {master, POLLIN, 0};
            const bool over = ended;
            if (poll(&ready, 1, 10) > 0 && read(master, bytes, sizeof bytes) > 0) continue;
            if (over) return;
        }
    });
    const ProgramResult result = RunProgram({"files.bbs", "files.dir"}, In(dir, [&] {
        const int fd = open(slave.c_str(), O_RDWR | O_NOCTTY);
        dup2(fd, STDOUT_FILENO);
        close(fd);
        beforeExec();
    }));
    ended = true;
    reader.join();
    close(held);
    close(master);
    return result;
}

class MemoryLimit : public testing::TestWithParam<bool> {};

TEST_P(MemoryLimit, EveryLimitFinishesStopsWith7OrCannotLoad)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space: no address-space limit lets it start";
#endif
    if (UnderEmulator()) {
        GTEST_SKIP() << "under qemu-user the address-space limit falls on the emulator, which maps the program's "
                        "memory itself: the loader or the emulator fails before the program's own allocations do";
    }
    const bool terminal = GetParam();
    const std::string listing = CutEntries(20);
    const std::string old = "an existing listing\r\n";
    TempDir dir;
    WriteFile(dir / "files.bbs", listing);
    const auto runAt = [&](rlim_t limit) {
        WriteFile(dir / "files.dir", old);
        return RunDisplayedOn(terminal, dir, [limit] {
            // Below some limit the loader itself fails, and says so on standard error.
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDERR_FILENO);
            const rlimit address{limit, limit};
            setrlimit(RLIMIT_AS, &address);
        });
    };
    // The range where things happen: from the smallest limit the loader starts the
    // program at to the smallest one the run finishes at, each found by bisection.
    const rlim_t page = static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
    const auto smallest = [&](const std::function<bool(const ProgramResult&)>& works) {
        rlim_t fails = 0;
        rlim_t runs = rlim_t{1} << 30;
        if (!works(runAt(runs))) return rlim_t{0};
        while (runs - fails > page) {
            const rlim_t middle = (fails + (runs - fails) / 2) / page * page;
            (works(runAt(middle)) ? runs : fails) = middle;
        }
        return runs;
    };
    const rlim_t loads = smallest([](const ProgramResult& r) { return r.status != 127; });
    const rlim_t finishes = smallest([](const ProgramResult& r) { return r.status == 0; });
    ASSERT_GT(finishes, 0u) << "the run does not finish in 1 GiB of address space";
    RecordProperty("loads_kib", std::to_string(loads / 1024));
    RecordProperty("finishes_kib", std::to_string(finishes / 1024));
    // Every page of the range and a margin on each side.
    const rlim_t margin = 16 * page;
    int stopped = 0;
    for (rlim_t limit = loads > margin ? loads - margin : page; limit <= finishes + margin; limit += page) {
        SCOPED_TRACE(std::to_string(limit / 1024) + " KiB of address space");
        const ProgramResult result = runAt(limit);
        EXPECT_TRUE(result.status == 0 || result.status == 7 || result.status == 127)
            << "status " << result.status << ", signal " << result.signal;
        if (result.status == 0) {
            EXPECT_TRUE(ReadFile(dir / "files.dir") == Translation(listing)) << "not the whole translation";
        } else {
            EXPECT_EQ(ReadFile(dir / "files.dir"), old);
        }
        if (result.status == 7) ++stopped;
        if (HasFailure()) break;
    }
    EXPECT_GT(stopped, 0) << "no limit stopped the run with error 7";
}

INSTANTIATE_TEST_SUITE_P(Displays, MemoryLimit, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& terminal) {
                             return std::string(terminal.param ? "Terminal" : "Pipe");
                         });

}  // namespace
