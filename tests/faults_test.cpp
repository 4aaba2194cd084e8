// The program against file-system faults, run as a real process: each failure stops
// the run with its error number as exit status, and the output listing holds exactly
// the bytes that were written before the stop.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/listings.hpp"
#include "tests/support/process_state.hpp"
#include "tests/support/run_program.hpp"

namespace {


bool Shows(const ProgramResult& result, const std::string& text) { return result.display.find(text) != std::string::npos; }

void SetLimit(int resource, rlim_t value)
{
    const rlimit limit{value, value};
    setrlimit(resource, &limit);
}

// Every fault against the program of each build.
class Faults : public testing::TestWithParam<Build> {
protected:
    ProgramOptions In(const TempDir& dir, std::function<void()> beforeExec = {}) const
    {
        return ::In(dir, GetParam(), std::move(beforeExec));
    }
    bool OnWindows() const { return GetParam() == Build::Windows; }
};

// A short listing is written at its end, a long one in many blocks on the way.
TEST_P(Faults, FullDeviceStopsWith61)
{
    for (int entries : {20, 50000}) {
        SCOPED_TRACE(std::to_string(entries) + " entries");
        TempDir dir;
        WriteFile(dir / "files.bbs", CutEntries(entries));
        const ProgramResult result = RunProgram({"files.bbs", "/dev/full"}, In(dir));
        EXPECT_EQ(result.status, 61);
        EXPECT_TRUE(Shows(result, "Error 61 at pgm-ctr:")) << result.display;
    }
}

// (A device that takes fewer bytes than it was given stops the run with 61 on
// Windows too, but no device under wine does that.)

// The null device takes the whole listing, short or long, as the system opens it.
TEST_P(Faults, NullDeviceTakesTheOutput)
{
    const std::string null = OnWindows() ? "NUL" : "/dev/null";
    for (int entries : {20, 50000}) {
        SCOPED_TRACE(std::to_string(entries) + " entries");
        TempDir dir;
        WriteFile(dir / "files.bbs", CutEntries(entries));
        const ProgramResult result = RunProgram({"files.bbs", null}, In(dir));
        EXPECT_EQ(result.status, 0);
        EXPECT_TRUE(Shows(result, "Done.")) << result.display;
        EXPECT_EQ(NamesIn(dir.path()), std::set<std::string>{"files.bbs"});
    }
}

TEST_P(Faults, FileSizeLimitKeepsExactlyTheBytesThatFit)
{
    if (OnWindows()) GTEST_SKIP() << "a file-size limit is POSIX's, and its SIGXFSZ ends wine at once";
    TempDir dir;
    const std::string listing = CutEntries(50000);
    const std::string full = Translation(listing);
    WriteFile(dir / "files.bbs", listing);
    // Neither on a line end nor on a buffer edge; in the first block and a later one.
    for (std::size_t limit : {std::size_t{100001}, std::size_t{2000001}}) {
        SCOPED_TRACE("limit " + std::to_string(limit));
        ASSERT_GT(full.size(), limit);
        const auto limitFileSize = [limit] {
            SetLimit(RLIMIT_FSIZE, limit);
        };
        const ProgramResult result = RunProgram({"files.bbs", "files.dir"}, In(dir, limitFileSize));
        EXPECT_EQ(result.status, 61);
        EXPECT_TRUE(Shows(result, "Error 61 at pgm-ctr:")) << result.display;
        EXPECT_TRUE(ReadFile(dir / "files.dir") == full.substr(0, limit)) << "not exactly the bytes that fit";
    }
}

// Whatever stops the run after the refused write (a line too long, a line not in
// PCBoard layout, the end of the listing), the refusal is reported, and nothing else:
// the bytes waiting are written out before any ending. On one processor too.
TEST_P(Faults, RefusedWriteIsReportedWhateverEndsTheRun)
{
    if (OnWindows()) GTEST_SKIP() << "a file-size limit is POSIX's, and its SIGXFSZ ends wine at once";
    const std::string before = CutEntries(2000);
    const std::string written = Translation(before);
    const std::size_t limit = written.size() - 100;  // shortly before the end of the lines before
    struct After {
        const char* what;
        std::string lines;
    };
    const After cases[] = {
        {"a line too long", "LONG.ZIP           1 01-01-95 " + std::string(32751 - 30, 'w') + "\r\n"},
        {"a line not in PCBoard layout", "SHORT.ZIP 12 01-02-95\r\n"},
        {"the end of the listing", ""},
    };
    for (const After& c : cases) {
        for (const bool onOneProcessor : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (onOneProcessor ? ", on one processor" : ""));
            TempDir dir;
            WriteFile(dir / "files.bbs", before + c.lines);
            const auto limitFileSize = [limit, onOneProcessor] {
                if (onOneProcessor) {
                    cpu_set_t all, one;
                    sched_getaffinity(0, sizeof all, &all);
                    CPU_ZERO(&one);
                    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
                        if (CPU_ISSET(cpu, &all)) {
                            CPU_SET(cpu, &one);
                            break;
                        }
                    }
                    if (sched_setaffinity(0, sizeof one, &one) != 0) _exit(125);
                }
                SetLimit(RLIMIT_FSIZE, limit);
            };
            const ProgramResult result = RunProgram({"files.bbs", "files.dir"}, In(dir, limitFileSize));
            EXPECT_EQ(result.signal, 0);
            EXPECT_EQ(result.status, 61);
            const std::string display = WithoutLocation(result.display);
            const std::string report = "\nError 61 at pgm-ctr: #\n";
            EXPECT_TRUE(display.size() > report.size() &&
                        display.compare(display.size() - report.size(), report.size(), report) == 0)
                << display;
            EXPECT_FALSE(Shows(result, "not PCB format")) << display;
            EXPECT_FALSE(Shows(result, "Done.")) << display;
            EXPECT_TRUE(ReadFile(dir / "files.dir") == written.substr(0, limit)) << "not exactly the bytes that fit";
        }
    }
}

// Waits until the program has ended (a zombie waiting for RunProgram). A program
// that waits in the open of a FIFO, or is still there after a minute, is killed and
// the test fails.
void ExpectEndWithoutWaiting(int pid)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        const char state = ProcessState(pid);
        if (state == 'Z' || state == '?') return;
        const std::string channel = WaitChannelOf(pid);
        if (channel.find("fifo") != std::string::npos || channel.find("wait_for_partner") != std::string::npos) {
            ADD_FAILURE() << "the program waits in the open of a FIFO (" << channel << ")";
            kill(pid, SIGKILL);
            return;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "the program has not ended after a minute (waits in " << channel << ")";
            kill(pid, SIGKILL);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

struct FifoCase {
    const char* what;
    const char* fifo;                // the FIFO made beside files.bbs
    std::vector<std::string> args;
    int status;
};

// No open waits: a FIFO as the output with no reader stops with 71 at once, and a
// FIFO that the input name also stands for is never opened: the regular file is.
TEST_P(Faults, OpensOfFifosNeverWait)
{
    if (OnWindows()) GTEST_SKIP() << "a FIFO is a POSIX file, which wine shows a Windows program as a pipe";
    const std::string listing = CutEntries(5);
    const FifoCase cases[] = {
        {"output a FIFO with no reader", "out.dir", {"files.bbs", "out.dir"}, 71},
        {"input typed as the FIFO beside the regular file", "FILES.BBS", {"FILES.BBS", "out.dir"}, 0},
        {"input typed as the regular file beside the FIFO", "FILES.BBS", {"files.bbs", "out.dir"}, 0},
    };
    for (const FifoCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        WriteFile(dir / "files.bbs", listing);
        ASSERT_EQ(mkfifo((dir / c.fifo).c_str(), 0644), 0);
        ProgramOptions options = In(dir);
        options.whileRunning = ExpectEndWithoutWaiting;
        const ProgramResult result = RunProgram(c.args, options);
        EXPECT_EQ(result.status, c.status);
        if (c.status == 0) {
            EXPECT_TRUE(Shows(result, "Done.")) << result.display;
            EXPECT_EQ(ReadFile(dir / "out.dir"), Translation(listing));
        } else {
            EXPECT_TRUE(Shows(result, "Error " + std::to_string(c.status) + " at pgm-ctr:")) << result.display;
        }
    }
}

// Waits until the FIFO at path is full (a writer of the test's own finds no room) and
// the program asleep: it waits until the FIFO is read. False when that does not come
// within a minute, or the program ends first. meanwhile, when given, runs at each look.
bool WaitsOnFullFifo(int pid, const std::string& path, const std::function<void()>& meanwhile = {})
{
    const auto noRoomLeft = [&] {
        const int probe = open(path.c_str(), O_WRONLY | O_NONBLOCK);
        struct pollfd room {probe, POLLOUT, 0};
        const bool noRoom = probe >= 0 && poll(&room, 1, 0) == 0;
        if (probe >= 0) close(probe);
        return noRoom;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline && ProcessState(pid) != 'Z') {
        if (meanwhile) meanwhile();
        if (noRoomLeft() && ProcessState(pid) == 'S') return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// A write that waits for a FIFO whose reader does not read is interrupted by each
// break signal: the run ends at once with status 0, and the FIFO holds the start of
// the translation.
TEST_P(Faults, BreakSignalInterruptsAWriteWaitingOnAFullFifo)
{
    if (OnWindows()) GTEST_SKIP() << "a FIFO is a POSIX file, and wine cannot cancel a write that waits";
    // A megabyte: more than the FIFO and the program's own buffer hold together.
    const std::string listing = CutEntries(10000);
    const std::string full = Translation(listing);
    ASSERT_GT(full.size(), std::size_t{1} << 20);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE("signal " + std::to_string(sig));
        TempDir dir;
        WriteFile(dir / "files.bbs", listing);
        ASSERT_EQ(mkfifo((dir / "out.dir").c_str(), 0644), 0);
        // Held open for reading, never read while the program runs.
        const int fifo = open((dir / "out.dir").c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(fifo, 0);
        ProgramOptions options = In(dir);
        bool blocked = false;
        options.whileRunning = [&](int pid) {
            blocked = WaitsOnFullFifo(pid, dir / "out.dir");
            kill(pid, sig);
            ExpectEndWithoutWaiting(pid);
        };
        const ProgramResult result = RunProgram({"files.bbs", "out.dir"}, options);
        std::string drained;
        char buffer[65536];
        ssize_t n;
        while ((n = read(fifo, buffer, sizeof buffer)) > 0) drained.append(buffer, static_cast<std::size_t>(n));
        close(fifo);
        EXPECT_TRUE(blocked) << "the program never waited for the FIFO";
        EXPECT_EQ(result.signal, 0);
        EXPECT_EQ(result.status, 0);
        EXPECT_FALSE(Shows(result, "Done.")) << result.display;
        EXPECT_FALSE(Shows(result, "Error")) << result.display;
        EXPECT_TRUE(full.compare(0, drained.size(), drained) == 0) << "not the start of the translation";
    }
}

// A signal that is ignored at the start stays ignored: a break signal (nohup's
// SIGHUP, the SIGINT of a script's command run in the background), and the stop
// signal of a shell's `trap '' TSTP`. Sent while the output waits on a full FIFO, it
// leaves a run that finishes once the FIFO is read. The program runs in a process
// group of its own, as a shell's command does, so that a stop would stop it.
TEST_P(Faults, SignalIgnoredAtTheStartStaysIgnored)
{
    if (OnWindows()) GTEST_SKIP() << "signal dispositions and FIFOs are POSIX's";
    const std::string listing = CutEntries(10000);
    const std::string full = Translation(listing);
    for (const int sig : {SIGHUP, SIGINT, SIGTSTP}) {
        SCOPED_TRACE("signal " + std::to_string(sig));
        TempDir dir;
        WriteFile(dir / "files.bbs", listing);
        ASSERT_EQ(mkfifo((dir / "out.dir").c_str(), 0644), 0);
        const int fifo = open((dir / "out.dir").c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(fifo, 0);
        ProgramOptions options = In(dir, [sig] {
            setpgid(0, 0);
            signal(sig, SIG_IGN);
        });
        bool blocked = false;
        std::string drained;
        options.whileRunning = [&](int pid) {
            blocked = WaitsOnFullFifo(pid, dir / "out.dir");
            kill(pid, sig);
            // Read to the end: the program closes the FIFO when it ends.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            char buffer[65536];
            for (;;) {
                struct pollfd ready {fifo, POLLIN, 0};
                if (poll(&ready, 1, 10) == 0) {
                    const bool stopped = ProcessState(pid) == 'T';
                    if (!stopped && std::chrono::steady_clock::now() < deadline) continue;
                    ADD_FAILURE() << (stopped ? "the program stopped" : "the program neither wrote nor ended for a minute");
                    kill(pid, SIGKILL);
                    return;
                }
                const ssize_t n = read(fifo, buffer, sizeof buffer);
                if (n <= 0) return;
                drained.append(buffer, static_cast<std::size_t>(n));
                if (drained.size() > full.size()) {
                    ADD_FAILURE() << "the program wrote more than the translation";
                    kill(pid, SIGKILL);
                    return;
                }
            }
        };
        const ProgramResult result = RunProgram({"files.bbs", "out.dir"}, options);
        close(fifo);
        EXPECT_TRUE(blocked) << "the program never waited for the FIFO";
        EXPECT_EQ(result.status, 0);
        EXPECT_TRUE(Shows(result, "Done.")) << result.display;
        EXPECT_TRUE(drained == full) << drained.size() << " bytes of " << full.size();
    }
}

// Standard output a pipe that is full before the start: the final screen waits for
// room, and a break signal gives it up. The run ends at once, with the status of the
// ending whose screen it was.
TEST_P(Faults, BreakSignalGivesUpAFinalScreenWaitingOnAFullPipe)
{
    if (OnWindows()) GTEST_SKIP() << "wine cannot cancel a write that waits";
    struct EndCase {
        const char* what;
        std::vector<std::string> args;
        int status;
    };
    const EndCase cases[] = {
        {"finished", {"files.bbs", "files.dir"}, 0},
        {"refused", {"none.bbs", "files.dir"}, 1},
        {"run-time error", {"files.bbs", "files*.dir"}, 64},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        WriteFile(dir / "files.bbs", CutEntries(20));
        // The pipe, read by the test only after the end, is filled to the last byte.
        ProgramOptions options = In(dir, [] {
            const int flags = fcntl(STDOUT_FILENO, F_GETFL);
            fcntl(STDOUT_FILENO, F_SETFL, flags | O_NONBLOCK);
            const std::string block(4096, '.');
            while (write(STDOUT_FILENO, block.data(), block.size()) > 0) {
            }
            while (write(STDOUT_FILENO, ".", 1) > 0) {
            }
            fcntl(STDOUT_FILENO, F_SETFL, flags);
        });
        bool waited = false;
        options.whileRunning = [&](int pid) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!waited && std::chrono::steady_clock::now() < deadline && ProcessState(pid) != 'Z') {
                const std::string channel = WaitChannelOf(pid);
                waited = ProcessState(pid) == 'S' &&
                         (channel.find("pipe") != std::string::npos || channel.find("poll") != std::string::npos);
                if (!waited) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            kill(pid, SIGTERM);
            ExpectEndWithoutWaiting(pid);
        };
        const ProgramResult result = RunProgram(c.args, options);
        EXPECT_TRUE(waited) << "the program never waited for its standard output";
        EXPECT_EQ(result.signal, 0);
        EXPECT_EQ(result.status, c.status);
    }
}

// Standard output a pipe with one page of room left, while the output waits on a
// full FIFO: after the break, the ending's screen, a path of box glyphs over most of
// its rows, is larger than that room. It is written only as far as the pipe takes it
// without waiting, and the run ends at once.
TEST_P(Faults, BreakEndsARunWhoseFinalScreenIsLargerThanThePipesRoom)
{
    if (OnWindows()) GTEST_SKIP() << "a FIFO is a POSIX file, and wine cannot cancel a write that waits";
    std::string listing = "@C:\\" + std::string(1900, '\xdb') + "\r\n";
    listing += CutEntries(10000).substr(CutEntries(0).size());
    TempDir reference;
    WriteFile(reference / "files.bbs", listing);
    const ProgramResult finished = RunProgram({"files.bbs", "files.dir"}, In(reference));
    ASSERT_EQ(finished.status, 0);
    const long page = sysconf(_SC_PAGESIZE);
    ASSERT_GT(finished.display.size(), static_cast<std::size_t>(page)) << "the final screen fits in the room left";
    TempDir dir;
    WriteFile(dir / "files.bbs", listing);
    ASSERT_EQ(mkfifo((dir / "out.dir").c_str(), 0644), 0);
    const int fifo = open((dir / "out.dir").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fifo, 0);
    // The pipe, read by the test only after the end, filled but for one page.
    ProgramOptions options = In(dir, [page] {
        const int flags = fcntl(STDOUT_FILENO, F_GETFL);
        fcntl(STDOUT_FILENO, F_SETFL, flags | O_NONBLOCK);
        const std::string filler(static_cast<std::size_t>(page), '.');
        for (int pages = fcntl(STDOUT_FILENO, F_GETPIPE_SZ) / static_cast<int>(page); pages > 1; --pages) {
            if (write(STDOUT_FILENO, filler.data(), filler.size()) != page) _exit(125);
        }
        fcntl(STDOUT_FILENO, F_SETFL, flags);
    });
    bool blocked = false;
    options.whileRunning = [&](int pid) {
        blocked = WaitsOnFullFifo(pid, dir / "out.dir");
        kill(pid, SIGTERM);
        ExpectEndWithoutWaiting(pid);
    };
    const ProgramResult result = RunProgram({"files.bbs", "out.dir"}, options);
    close(fifo);
    EXPECT_TRUE(blocked) << "the program never waited for the FIFO";
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.status, 0);
}

// How the program reached its terminal: the test opens it and hands it over as
// standard output, then the program may run as a user who may not open it by name,
// or with no descriptor to spare for another open of it.
struct ReachCase {
    const char* what;
    bool asNobody;        // run as the user nobody (the terminal is root's)
    rlim_t descriptors;   // the most open files, or 0 for no limit
};

// Standard output a terminal whose reader has stopped reading (a frozen terminal
// window), with a little room left, while the output waits on a full FIFO: after the
// break, the ending's screen, drawn in full after a resize, needs more than that room.
// It is written only as far as the terminal takes it at once, and the run ends at once,
// however the terminal was reached.
//
// How much room a read of the terminal makes depends on what it holds: the system
// keeps the bytes in blocks and gives room back a block at a time, so one read of a
// few hundred bytes may make none, as it may depending on how much the program drew
// before it waited (a slower machine draws more counts). So the terminal is read
// while the program runs, until it waits; then the test fills it to the last byte
// and reads it one byte at a time, each time until the system has moved the next
// bytes up, until it takes more again. The screen has the largest size the program
// draws at, far more than the room so made.
TEST_P(Faults, BreakEndsARunWhoseTerminalReaderStoppedReading)
{
    if (OnWindows()) GTEST_SKIP() << "ptys and signals are POSIX's";
    const ReachCase cases[] = {
        {"the terminal's owner", false, 0},
        // Standard streams, the program's wake pipe, the input and the output listing.
        {"no descriptor to spare", false, 7},
        {"a user who may not open the terminal", true, 0},
    };
    for (const ReachCase& c : cases) {
        SCOPED_TRACE(c.what);
        uid_t uid = 0;
        gid_t gid = 0;
        if (c.asNobody) {
            const passwd* nobody = geteuid() == 0 ? getpwnam("nobody") : nullptr;
            if (nobody == nullptr) GTEST_SKIP() << "only root can run the program as a user who may not open the terminal";
            uid = nobody->pw_uid;
            gid = nobody->pw_gid;
        }
        TempDir dir;
        WriteFile(dir / "files.bbs", CutEntries(10000));
        ASSERT_EQ(mkfifo((dir / "out.dir").c_str(), 0644), 0);
        if (c.asNobody) {
            chmod(dir.path().c_str(), 0777);
            chmod((dir / "out.dir").c_str(), 0666);
        }
        const int fifo = open((dir / "out.dir").c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(fifo, 0);
        const int reader = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(reader, 0);
        ASSERT_EQ(grantpt(reader), 0);
        ASSERT_EQ(unlockpt(reader), 0);
        const struct winsize largest {1000, 1000, 0, 0};
        ASSERT_EQ(ioctl(reader, TIOCSWINSZ, &largest), 0);
        const std::string terminal = ptsname(reader);
        ProgramOptions options = In(dir, [&terminal, &c, uid, gid] {
            const int fd = open(terminal.c_str(), O_WRONLY | O_NOCTTY);
            dup2(fd, STDOUT_FILENO);
            close(fd);
            if (c.descriptors != 0) {
                for (int other = 3; other < 1024; ++other) close(other);
                SetLimit(RLIMIT_NOFILE, c.descriptors);
            }
            if (c.asNobody && (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)) _exit(125);
        });
        // The bytes the system has moved to the reader's side, ready to be read.
        const auto readable = [reader] {
            int n = -1;
            return ioctl(reader, FIONREAD, &n) == 0 ? n : -1;
        };
        bool blocked = false;
        bool roomLeft = false;
        options.whileRunning = [&](int pid) {
            const auto readAll = [reader] {
                char taken[65536];
                while (read(reader, taken, sizeof taken) > 0) {
                }
            };
            blocked = WaitsOnFullFifo(pid, dir / "out.dir", readAll);
            // The terminal filled to its last byte by a writer of the test's own.
            const int writer = open(terminal.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK);
            const std::string block(256, 'x');
            while (write(writer, block.data(), block.size()) > 0) {
            }
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            const auto hasRoom = [writer] {
                struct pollfd room {writer, POLLOUT, 0};
                return poll(&room, 1, 0) == 1;
            };
            while (!(roomLeft = hasRoom()) && std::chrono::steady_clock::now() < deadline) {
                char byte;
                const int before = readable();
                if (read(reader, &byte, 1) != 1) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    continue;
                }
                // The system moves the next bytes to the reader's side in its own time.
                while (readable() < before && !hasRoom() && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            close(writer);
            kill(pid, SIGWINCH);
            kill(pid, SIGTERM);
            ExpectEndWithoutWaiting(pid);
        };
        const ProgramResult result = RunProgram({"files.bbs", "out.dir"}, options);
        close(reader);
        close(fifo);
        EXPECT_TRUE(blocked) << "the program never waited for the FIFO";
        EXPECT_TRUE(roomLeft) << "the terminal never had room again";
        EXPECT_EQ(result.signal, 0);
        EXPECT_EQ(result.status, 0);
    }
}

struct OpenCase {
    const char* what;
    std::function<void(const TempDir&)> setUp;
    std::vector<std::string> args;
    int status;
    bool onWindows = true;
};

TEST_P(Faults, OpenFailuresGiveTheirErrorNumbers)
{
    const std::string listing = CutEntries(3);
    const OpenCase cases[] = {
        {"output in a missing directory", [](const TempDir&) {}, {"files.bbs", "nowhere/files.dir"}, 76},
        {"output that is a directory", [](const TempDir& d) { mkdir((d / "files.dir").c_str(), 0755); },
         {"files.bbs", "files.dir"}, 75},
        // The regular file makes the name exist, and the input is opened from it,
        // never from the directory spelled as typed.
        // (Windows holds no two spellings of one name side by side.)
        {"input beside a directory", [](const TempDir& d) { mkdir((d / "FILES.BBS").c_str(), 0755); },
         {"FILES.BBS", "files.dir"}, 0, false},
    };
    for (const OpenCase& c : cases) {
        if (OnWindows() && !c.onWindows) continue;
        SCOPED_TRACE(c.what);
        TempDir dir;
        WriteFile(dir / "files.bbs", listing);
        c.setUp(dir);
        const ProgramResult result = RunProgram(c.args, In(dir));
        EXPECT_EQ(result.status, c.status);
        EXPECT_TRUE(Shows(result, c.status == 0 ? "Done." : "Error " + std::to_string(c.status) + " at pgm-ctr:"))
            << result.display;
    }
}

// A running program's file as the output: the system does not let it be written
// (ETXTBSY), the run stops with 70 and the file stays as it was. The running program
// is a copy of this one, held writing to a FIFO that is not read.
TEST_P(Faults, RunningProgramAsTheOutputGives70)
{
    if (OnWindows()) GTEST_SKIP() << "Windows refuses a running program's file as a sharing violation (75)";
    if (UnderEmulator())
        GTEST_SKIP() << "under qemu-user the program's file is mapped by the target's loader, not executed by "
                        "the system, which then lets it be written";
    TempDir dir;
    WriteFile(dir / "files.bbs", CutEntries(3));
    WriteFile(dir / "big.bbs", CutEntries(2000));
    const std::string running = dir / "running.dir";
    std::filesystem::copy_file(ProgramPath(), running);
    ASSERT_EQ(chmod(running.c_str(), 0755), 0);
    const std::string program = ReadFile(running);
    ASSERT_EQ(mkfifo((dir / "held.dir").c_str(), 0644), 0);
    const int held = open((dir / "held.dir").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(held, 0);
    const pid_t copy = fork();
    ASSERT_GE(copy, 0);
    if (copy == 0) {
        const int none = open("/dev/null", O_RDWR);
        dup2(none, STDIN_FILENO);
        dup2(none, STDOUT_FILENO);
        if (chdir(dir.path().c_str()) == 0) execl(running.c_str(), running.c_str(), "big.bbs", "held.dir", nullptr);
        _exit(127);
    }
    const bool waits = WaitsOnFullFifo(copy, dir / "held.dir");
    const ProgramResult result = RunProgram({"files.bbs", "running.dir"}, In(dir));
    kill(copy, SIGKILL);
    waitpid(copy, nullptr, 0);
    close(held);
    ASSERT_TRUE(waits) << "the copy never ran";
    EXPECT_EQ(result.status, 70);
    EXPECT_TRUE(Shows(result, "Error 70 at pgm-ctr:")) << result.display;
    EXPECT_TRUE(ReadFile(running) == program) << "the running program's file was changed";
}

// A file system of the test's own: a small tmpfs mounted on a folder, in a mount
// namespace of this test process, so that nobody else sees it and it goes with the
// process whatever happens. Empty when the test may not mount (it needs root): why.
class OwnFileSystem {
public:
    explicit OwnFileSystem(const std::string& folder) : folder_(folder)
    {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("dirxlate-test", folder.c_str(), "tmpfs", 0, "size=1m") != 0) {
            why_ = std::string("no file system of the test's own can be mounted (") + std::strerror(errno) + ")";
        }
    }
    ~OwnFileSystem()
    {
        if (why_.empty()) umount2(folder_.c_str(), MNT_DETACH);
    }
    OwnFileSystem(const OwnFileSystem&) = delete;
    OwnFileSystem& operator=(const OwnFileSystem&) = delete;
    const std::string& WhyNot() const { return why_; }
    bool MakeReadOnly() const
    {
        return mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

private:
    std::string folder_;
    std::string why_;
};

// An output listing on a read-only file system, new or existing: the system refuses
// it (EROFS), the run stops with 70 and an existing file stays as it was.
TEST_P(Faults, OutputOnAReadOnlyFileSystemGives70)
{
    if (OnWindows()) GTEST_SKIP() << "wine reports a read-only file system as access denied (5), not write protected (19)";
    TempDir dir;
    const OwnFileSystem readOnly(dir.path());
    if (!readOnly.WhyNot().empty()) GTEST_SKIP() << readOnly.WhyNot();
    WriteFile(dir / "files.bbs", CutEntries(3));
    WriteFile(dir / "old.dir", "old");
    ASSERT_TRUE(readOnly.MakeReadOnly()) << std::strerror(errno);
    for (const char* output : {"new.dir", "old.dir"}) {
        SCOPED_TRACE(output);
        const ProgramResult result = RunProgram({"files.bbs", output}, In(dir));
        EXPECT_EQ(result.status, 70);
        EXPECT_TRUE(Shows(result, "Error 70 at pgm-ctr:")) << result.display;
    }
    EXPECT_FALSE(PathExists(dir / "new.dir"));
    EXPECT_EQ(ReadFile(dir / "old.dir"), "old");
}

// The attribute letters (A, H, S, R) that Windows' attrib shows for a file of dir,
// after it has applied change ("+h", "+s"; none when empty), under wine.
std::string WindowsAttributes(const TempDir& dir, const std::string& name, const std::string& change = "")
{
    const std::string attrib = "cd '" + dir.path() + "' && '" + ProgramCommand(Build::Windows).front() + "' cmd /c attrib ";
    if (!change.empty() && std::system((attrib + change + " " + name + " >/dev/null 2>&1").c_str()) != 0)
        return "attrib failed";
    const std::string show = attrib + name + " 2>/dev/null";
    FILE* pipe = popen(show.c_str(), "r");
    if (pipe == nullptr) return "attrib failed";
    char line[512] = "";
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    pclose(pipe);
    // The letters stand before the file's path, "Z:\...".
    const std::string shown = read ? line : "";
    const std::size_t path = shown.find(":\\");
    std::string letters;
    for (char c : shown.substr(0, path == std::string::npos || path == 0 ? 0 : path - 1)) {
        if (c != ' ') letters += c;
    }
    return letters;
}

// An existing output listing that is hidden, or a system file, is emptied and
// rewritten as any existing output is, and keeps its attributes: it is opened and
// emptied, never created anew over (which Windows refuses for such a file).
TEST_P(Faults, HiddenOrSystemOutputIsEmptiedAndRewritten)
{
    if (!OnWindows()) GTEST_SKIP() << "hidden and system are attributes of Windows files";
    const std::string listing = CutEntries(5);
    for (const std::string change : {"+h", "+s"}) {
        SCOPED_TRACE(change);
        TempDir dir;
        WriteFile(dir / "files.bbs", listing);
        WriteFile(dir / "files.dir", std::string(10000, 'o'));
        const std::string attributes = WindowsAttributes(dir, "files.dir", change);
        if (attributes.find_first_of("HS") == std::string::npos)
            GTEST_SKIP() << "wine cannot keep a file's attributes here (attrib shows '" << attributes << "')";
        const ProgramResult result = RunProgram({"files.bbs", "files.dir"}, In(dir));
        EXPECT_EQ(result.status, 0);
        EXPECT_TRUE(Shows(result, "Done.")) << result.display;
        EXPECT_TRUE(ReadFile(dir / "files.dir") == Translation(listing)) << "not the translation alone";
        EXPECT_EQ(WindowsAttributes(dir, "files.dir"), attributes);
    }
}

TEST_P(Faults, UnreadableInputGives75)
{
    if (OnWindows()) GTEST_SKIP() << "wine runs only for the owner of its prefix, and root reads everything";
    TempDir dir;
    WriteFile(dir / "files.bbs", CutEntries(3));
    chmod((dir / "files.bbs").c_str(), 0);
    std::function<void()> dropRights;
    if (geteuid() == 0) {
        // Root reads anything: run the program as a user without rights to the file.
        const passwd* nobody = getpwnam("nobody");
        if (nobody == nullptr) GTEST_SKIP() << "running as root and there is no user 'nobody' to run as";
        const uid_t uid = nobody->pw_uid;
        const gid_t gid = nobody->pw_gid;
        chmod(dir.path().c_str(), 0777);
        dropRights = [uid, gid] {
            if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) _exit(125);
        };
    }
    const ProgramResult result = RunProgram({"files.bbs", "files.dir"}, In(dir, dropRights));
    EXPECT_EQ(result.status, 75);
    EXPECT_TRUE(Shows(result, "Error 75 at pgm-ctr:")) << result.display;
    EXPECT_FALSE(PathExists(dir / "files.dir"));
}

TEST_P(Faults, TooManyOpenFilesGives67)
{
    if (OnWindows()) GTEST_SKIP() << "wine itself needs more descriptors than the limit leaves";
    TempDir dir;
    WriteFile(dir / "FILES.BBS", CutEntries(3));
    // Standard input, output and error and the input listing: no descriptor is left
    // for the output listing. Descriptors that the test inherited are closed first.
    const auto limitFiles = [] {
        for (int fd = 3; fd < 1024; ++fd) close(fd);
        SetLimit(RLIMIT_NOFILE, 4);
    };
    const ProgramResult result = RunProgram({"FILES.BBS", "FILES.DIR"}, In(dir, limitFiles));
    EXPECT_EQ(result.status, 67);
    EXPECT_TRUE(Shows(result, "Error 67 at pgm-ctr:")) << result.display;
}

TEST_P(Faults, LongestLineIsTranslatedAndOneMoreStopsWith15)
{
    const std::string before = CutEntries(2);
    const std::string entryStart = "LONG.ZIP           1 01-01-95 ";
    for (const std::size_t length : {std::size_t{32750}, std::size_t{32751}}) {
        SCOPED_TRACE(length);
        TempDir dir;
        const std::string line = entryStart + std::string(length - entryStart.size(), 'w');
        WriteFile(dir / "files.bbs", before + line + "\r\n");
        const ProgramResult result = RunProgram({"files.bbs", "files.dir"}, In(dir));
        if (length == 32750) {
            EXPECT_EQ(result.status, 0) << result.display;
            EXPECT_EQ(ReadFile(dir / "files.dir"), Translation(before + line + "\r\n"));
        } else {
            EXPECT_EQ(result.status, 15);
            EXPECT_TRUE(Shows(result, "Error 15 at pgm-ctr:")) << result.display;
            EXPECT_EQ(ReadFile(dir / "files.dir"), Translation(before));
        }
    }
}

TEST_P(Faults, GigabyteWithoutCrStopsWith15InConstantMemory)
{
    TempDir dir;
    const std::string path = dir / "files.bbs";
    WriteFile(path, "@C:\\BIG\r\n");
    ASSERT_EQ(truncate(path.c_str(), off_t{1} << 30), 0);  // a sparse file of zeros
    // The peak memory of the program alone: measured in a process whose only child
    // is the program.
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(report[0]);
        const ProgramResult result = RunProgram({"files.bbs", "files.dir"}, In(dir));
        rusage usage{};
        getrusage(RUSAGE_CHILDREN, &usage);
        const long figures[2] = {result.status, usage.ru_maxrss};
        _exit(write(report[1], figures, sizeof figures) == sizeof figures ? 0 : 1);
    }
    close(report[1]);
    long figures[2] = {-1, -1};
    const bool reported = read(report[0], figures, sizeof figures) == sizeof figures;
    close(report[0]);
    waitpid(pid, nullptr, 0);
    ASSERT_TRUE(reported);
    EXPECT_EQ(figures[0], 15);
    RecordProperty("max_rss_kib", std::to_string(figures[1]));
    // Loose: the reader keeps one block and one line, whatever the file's size. The
    // sanitizers' own bookkeeping costs more, and so do wine and qemu-user.
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(figures[1], 64 * 1024);
#else
    EXPECT_LT(figures[1], (OnWindows() || UnderEmulator() ? 64 : 16) * 1024);
#endif
    EXPECT_EQ(ReadFile(dir / "files.dir"), "");
}

// The memory the program takes does not grow with the listing: at the smallest
// address-space limit at which a one-line listing runs, a listing of 2 MB, with
// lines of the longest length among its entries, runs too.
TEST_P(Faults, AddressSpaceLimitOfAOneLineListingRunsTwoMegabytes)
{
    if (OnWindows()) GTEST_SKIP() << "wine reserves far more address space for itself than any listing needs";
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space: no address-space limit lets it start";
#endif
    TempDir small, large;
    WriteFile(small / "files.bbs", CutEntries(1));
    std::string listing = CutEntries(20000);
    for (int i = 0; listing.size() < 2 * 1024 * 1024; ++i) {
        const std::string entryStart = "LONG" + std::to_string(i % 10) + ".ZIP          1 01-01-95 ";
        std::string description;
        while (description.size() < 32750 - entryStart.size()) description += "word" + std::to_string(i) + ' ';
        listing += entryStart + description.substr(0, 32750 - entryStart.size()) + "\r\n";
        listing += std::string(28, ' ') + "| " + std::string(20000, 'c') + "\r\n";
        listing += CutEntries(200).substr(CutEntries(0).size());
    }
    WriteFile(large / "files.bbs", listing);
    const auto runsAt = [this](const TempDir& dir, rlim_t limit) {
        // Below some limit the loader itself fails, and says so on standard error.
        const auto limitAddressSpace = [limit] {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDERR_FILENO);
            SetLimit(RLIMIT_AS, limit);
        };
        const ProgramResult result = RunProgram({"files.bbs", "files.dir"}, In(dir, limitAddressSpace));
        return result.status == 0 && Shows(result, "Done.");
    };
    const rlim_t page = static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
    rlim_t fails = 0;
    rlim_t runs = rlim_t{1} << 30;
    ASSERT_TRUE(runsAt(small, runs)) << "a one-line listing does not run in 1 GB of address space";
    while (runs - fails > page) {
        const rlim_t middle = (fails + (runs - fails) / 2) / page * page;
        (runsAt(small, middle) ? runs : fails) = middle;
    }
    RecordProperty("smallest_address_space_kib", std::to_string(runs / 1024));
    const ProgramResult result =
        RunProgram({"files.bbs", "files.dir"}, In(large, [runs] { SetLimit(RLIMIT_AS, runs); }));
    EXPECT_EQ(result.status, 0) << runs / 1024 << " KiB of address space\n" << result.display;
    EXPECT_TRUE(ReadFile(large / "files.dir") == Translation(listing)) << "not the whole translation";
}

struct SameFileCase {
    const char* what;
    std::function<void(const TempDir&)> setUp;
    const char* outputName;
};

TEST_P(Faults, SameFileAsInputAndOutputIsRefused)
{
    const std::string listing = CutEntries(5);
    const SameFileCase cases[] = {
        {"the same name", [](const TempDir&) {}, "files.bbs"},
        {"the same name in other letters", [](const TempDir&) {}, "FILES.BBS"},
        {"a hard link", [](const TempDir& d) { link((d / "files.bbs").c_str(), (d / "hard.dir").c_str()); }, "hard.dir"},
        {"a symbolic link", [](const TempDir& d) { symlink("files.bbs", (d / "soft.dir").c_str()); }, "soft.dir"},
    };
    for (const SameFileCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        WriteFile(dir / "files.bbs", listing);
        c.setUp(dir);
        const ProgramResult result = RunProgram({"files.bbs", c.outputName}, In(dir));
        EXPECT_EQ(result.status, 1);
        EXPECT_TRUE(Shows(result, "Error: input and output are the same file.")) << result.display;
        EXPECT_EQ(ReadFile(dir / "files.bbs"), listing);
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, Faults, testing::ValuesIn(Builds()),
                         [](const testing::TestParamInfo<Build>& param) { return NameOf(param.param); });

}  // namespace
