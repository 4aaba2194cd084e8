// The Windows program under wine where Windows differs from POSIX: key events
// written into a real console (a tmux pane) as tools that send keys write them, the
// system layer's write after wine's Ctrl+C event (which it raises on SIGINT), and
// outputs on drives and printer ports that are not there.
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/listings.hpp"
#include "tests/support/run_program.hpp"
#include "tests/support/tmux_pane.hpp"

namespace {

using namespace std::chrono_literals;

bool HaveWindowsProgram() { return Builds().back() == Build::Windows; }

// A helper built beside dirxlate.exe.
std::string WindowsHelper(const std::string& name)
{
    const std::string exe = ProgramPath(Build::Windows);
    return exe.substr(0, exe.find_last_of('/') + 1) + name;
}



// A key-down event as a console holds it.
struct KeyEvent {
    unsigned virtualKey;
    unsigned scanCode;
    unsigned character;
    unsigned controlKeys;
    unsigned repeatCount;
};

// The control key states of a key event.
constexpr unsigned RightAlt = 0x1;
constexpr unsigned LeftAlt = 0x2;
constexpr unsigned LeftCtrl = 0x8;
// AltGr comes as Ctrl with right Alt.
constexpr unsigned AltGr = LeftCtrl | RightAlt;

KeyEvent Escape(unsigned repeatCount = 1, unsigned controlKeys = 0) { return {27, 1, 27, controlKeys, repeatCount}; }
KeyEvent LetterA(unsigned repeatCount) { return {'A', 30, 'a', 0, repeatCount}; }

// The events in console_records.exe's notation.
std::string RecordsOf(const std::vector<KeyEvent>& events)
{
    std::string records;
    for (const KeyEvent& e : events) {
        if (!records.empty()) records += ',';
        for (const unsigned field : {e.virtualKey, e.scanCode, e.character, e.controlKeys, e.repeatCount}) {
            records += std::to_string(field) + ':';
        }
        records.pop_back();
    }
    return records;
}

struct RecordsCase {
    const char* name;
    std::vector<KeyEvent> events;
    int stopCount;  // the count shown when Escape stops the run; 0: the run finishes
};

// Each key is taken at one line: an Escape that is the n-th key stops the run at line
// n, with the n - 1 lines before it written.
TEST(WindowsConsole, KeyEventsAreTheKeysTheyStandFor)
{
    if (!HaveWindowsProgram()) GTEST_SKIP() << "this build was given no Windows program";
    const std::vector<RecordsCase> cases = {
        {"Escape with a repeat count of 0", {Escape(0)}, 1},
        {"a letter and Escape, each with a repeat count of 0", {LetterA(0), Escape(0)}, 2},
        {"a letter with a repeat count of 3, then Escape", {LetterA(3), Escape()}, 4},
        {"AltGr+Escape", {Escape(1, AltGr)}, 0},
        {"left Alt+Escape", {Escape(1, LeftAlt)}, 0},
        {"right Alt+Escape", {Escape(1, RightAlt)}, 0},
        {"AltGr+Escape, then Escape", {Escape(1, AltGr), Escape()}, 2},
    };
    const int lines = 20000;
    const std::string listing = ShortEntries(lines);
    TempDir reference;
    WriteFile(reference / "K.BBS", listing);
    ASSERT_EQ(RunProgram({"K.BBS", "K.DIR"}, In(reference, Build::Windows)).status, 0);
    const std::string translation = ReadFile(reference / "K.DIR");

    for (const RecordsCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteFile(dir / "K.BBS", listing);
        PaneOptions options;
        options.directory = dir.path();
        options.args = {"K.BBS", "K.DIR"};
        options.build = Build::Windows;
        options.consoleRecords = RecordsOf(c.events);
        TmuxPane pane(options);
        ASSERT_TRUE(pane.WaitForEnd()) << "the program did not end";
        EXPECT_EQ(pane.Status(), 0);
        const auto rows = pane.Capture();
        ExpectStoppedAtOrDone(rows, ReadFile(dir / "K.DIR"), translation, c.stopCount);
        if (c.stopCount == 0) {
            EXPECT_EQ(rows[6], " " + std::to_string(lines) + "  lines translated.");
        }
    }
}

// A break event that came before a write began to wait still ends that write: the
// helper's write on a pipe nobody reads starts after its control handler has run.
// (wine raises the Ctrl+C event on SIGINT; it has no Ctrl+Break and sends no close
// event, and it cannot cancel a write that waits on a POSIX pipe, so this is the
// system layer's write on a pipe of wine's own, not the whole program's.)
TEST(WindowsBreak, AWriteBegunAfterABreakEventEndsAsABreak)
{
    if (!HaveWindowsProgram()) GTEST_SKIP() << "this build was given no Windows program";
    setenv("WINEDEBUG", "-all", 0);  // wine's own messages are not the helper's
    TempDir dir;
    std::vector<std::string> command = ProgramCommand(Build::Windows);
    command.back() = WindowsHelper("break_then_write.exe");
    std::vector<char*> argv;
    for (auto& part : command) argv.push_back(part.data());
    argv.push_back(nullptr);
    const std::string folder = dir.path();
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (chdir(folder.c_str()) != 0) _exit(126);
        // The helper gets the signal dispositions a shell gives a command.
        for (int sig = 1; sig < NSIG; ++sig) {
            if (sig != SIGKILL && sig != SIGSTOP) signal(sig, SIG_DFL);
        }
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int raw = 0;
    pid_t ended = 0;
    const auto waitUntil = [&](std::chrono::steady_clock::time_point deadline, auto done) {
        while (!done() && (ended = waitpid(pid, &raw, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(1ms);
        }
    };
    waitUntil(std::chrono::steady_clock::now() + 120s, [&] { return std::filesystem::exists(dir / "ready"); });
    const bool ready = std::filesystem::exists(dir / "ready");
    if (ended == 0 && ready) {
        kill(pid, SIGINT);
        // A minute for the helper to end; a write that still waits then is a fault.
        waitUntil(std::chrono::steady_clock::now() + 60s, [] { return false; });
    }
    if (ended == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    ASSERT_TRUE(ready) << "the helper never got ready";
    ASSERT_EQ(ended, pid) << "the write still waited a minute after the break";
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << "the write did not end as a break (status " << raw << ")";
}

// What is missing is the place the listing goes, never a file: 76, as for a missing
// folder, and nothing is made. (The test's wine prefix has the drives C: and Z: and
// no printer.)
TEST(WindowsNames, OutputOnAMissingDriveOrPrinterGives76)
{
    if (!HaveWindowsProgram()) GTEST_SKIP() << "this build was given no Windows program";
    const char* prefix = std::getenv("WINEPREFIX");
    const char* home = std::getenv("HOME");
    const std::filesystem::path drives = prefix != nullptr ? std::filesystem::path(prefix) / "dosdevices"
                                         : home != nullptr ? std::filesystem::path(home) / ".wine/dosdevices"
                                                           : std::filesystem::path();
    if (std::filesystem::exists(drives / "q:")) GTEST_SKIP() << "this wine prefix has a drive Q:";
    for (const char* output : {"Q:\\FILES.DIR", "Q:FILES.DIR", "PRN", "LPT1", "lpt1.dir"}) {
        SCOPED_TRACE(output);
        TempDir dir;
        WriteFile(dir / "FILES.BBS", ShortEntries(3));
        const ProgramResult result = RunProgram({"FILES.BBS", output}, In(dir, Build::Windows));
        EXPECT_EQ(result.status, 76);
        EXPECT_NE(WithoutLocation(result.display).find("Error 76 at pgm-ctr: #"), std::string::npos) << result.display;
        EXPECT_EQ(NamesIn(dir.path()), std::set<std::string>{"FILES.BBS"});
    }
}

}  // namespace
