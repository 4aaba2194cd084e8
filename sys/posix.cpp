// The system layer on POSIX systems.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <string>

#include "sys/characters.hpp"
#include "sys/system.hpp"
#include "sys/wildcards.hpp"
#include "sys/terminal_keys.hpp"

namespace sys {
namespace {

// What the signal handlers touch. A handler can run between any two steps of the
// main flow, and one handler within another, so each field that one side writes while
// the other may read it is a volatile std::sig_atomic_t, or the lock-free break flag;
// the others are set before a handler can read them.
struct SignalState {
    // The break flag of the layers above, which the break handler sets.
    std::atomic<bool>* breakFlag = nullptr;
    // Written to by the break handler, so that a wait for a slow output ends at once;
    // the main flow waits on the reading end and drains it.
    int wakePipe[2] = {-1, -1};
    // Set by the break handler and never cleared: from then on the display is written
    // only as far as it takes bytes without waiting.
    volatile std::sig_atomic_t breakCame = 0;
    // A display write that must not wait is cut short by the signal of this timer,
    // which comes every few milliseconds while the timer is armed. Standard output is
    // left blocking: its file description is the shell's too, and opening the terminal
    // once more, in a description that never blocks, may be refused (another user's
    // terminal, no descriptor left). Made at the start; armed by the break handler and
    // by display writes, in a handler or not.
    timer_t cutTimer{};
    bool cutTimerMade = false;                // the timer was made: it can be armed
    volatile std::sig_atomic_t cutArmed = 0;  // the timer is armed
    // Set while a display write is under way: a break that comes then arms the timer, so
    // that the write is cut short also when the break came just before it started.
    volatile std::sig_atomic_t displayWriting = 0;
    // Set by the resize, continue and stop handlers; taken by DisplayDisturbed: the
    // terminal may no longer show what was drawn.
    volatile std::sig_atomic_t displayDisturbed = 0;
    // Set by the continue and stop handlers; taken by TakeTerminalAgain in the
    // foreground: the shell may have put its own modes back, so the key mode is taken
    // again.
    volatile std::sig_atomic_t continued = 0;
    // Set by the stop handler when it showed the hidden cursor; taken by
    // TakeTerminalAgain, which hides it again.
    volatile std::sig_atomic_t cursorShownAtStop = 0;
    // Set by the main flow from just before it puts the terminal in the key mode until
    // it gives the terminal back: a stop or a deadly signal then gives it savedTerminal.
    volatile std::sig_atomic_t keyModeInForce = 0;
    // Set by the main flow while the display's cursor is hidden: a stop or a deadly
    // signal then shows it.
    volatile std::sig_atomic_t cursorHidden = 0;
    // The terminal's settings found when keys were first taken: written by the main
    // flow before it sets keyModeInForce, and read by the handlers only after that.
    struct termios savedTerminal {};
};
static_assert(std::atomic<bool>::is_always_lock_free, "the break handler sets the break flag");
SignalState signals;

// What only the main flow touches.
struct TerminalState {
    // Standard input is a terminal, which keys are read from.
    bool keysFromTerminal = false;
    // signals.savedTerminal holds the settings found when keys were first taken.
    bool savedValid = false;
    // Whether standard output's terminal had this process's group in its foreground
    // at the last look: brought to the foreground, the program takes it over again.
    bool displayInForeground = true;
    // The text of a repaint, kept with room for the whole screen, so that a repaint
    // takes no memory.
    std::string paint;
    // The terminal's size at the last repaint that cleared it: of a screen larger than
    // that, only the rows and cells that fit are drawn.
    DisplaySize shown = DefaultDisplaySize;
    // Bytes read from the terminal and not yet taken as keys: the start of a sequence
    // that a read, which filled the buffer, ended inside; or keys beyond the room given.
    char keyBytes[256] = {};
    std::size_t keyBytesHeld = 0;
    // When the ESC that is all of keyBytes was read (MonotonicMs), or -1: it waits for
    // the rest of a sequence, which can come in a later read, for the escape delay.
    std::int64_t escapeReadMs = -1;
};
TerminalState terminal;

// The timer's period: the longest a display write that must not wait is let wait.
constexpr long CutPeriodNs = 10'000'000;
constexpr std::string_view ClearDisplay = "\x1b[H\x1b[2J";
constexpr std::string_view HideCursorText = "\x1b[?25l";
constexpr std::string_view ShowCursorText = "\x1b[?25h";

// How long an ESC last in what was read waits for the rest of a sequence before it is
// the Escape key: 100 ms, or the milliseconds in ESCDELAY when that is a number.
std::int64_t EscapeDelayMs()
{
    static const std::int64_t delay = [] {
        constexpr std::int64_t Default = 100;
        const char* text = std::getenv("ESCDELAY");
        if (text == nullptr) return Default;
        const char* end = text + std::strlen(text);
        std::uint64_t ms = 0;  // unsigned: a value with a sign is no number of milliseconds
        const auto [stop, error] = std::from_chars(text, end, ms);
        if (stop == text || stop != end) return Default;
        const std::uint64_t longest = INT64_MAX;
        return static_cast<std::int64_t>(error == std::errc{} ? std::min(ms, longest) : longest);
    }();
    return delay;
}

// The size of the terminal on standard output, or fallback when it does not tell.
DisplaySize TerminalSizeOr(DisplaySize fallback)
{
    struct winsize ws {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return fallback;
    return {ws.ws_row, ws.ws_col};
}

// Whether the terminal on fd has this process's group in its foreground.
bool InForeground(int fd = STDIN_FILENO) { return tcgetpgrp(fd) == getpgrp(); }

// Waits until standard output takes more bytes, or until a break comes; once a break
// has come (or when mayWait is false), only looks. True when it takes more.
bool DisplayTakesMore(bool mayWait)
{
    for (;;) {
        mayWait = mayWait && signals.breakCame == 0;
        struct pollfd ready[2] = {{STDOUT_FILENO, POLLOUT, 0}, {signals.wakePipe[0], POLLIN, 0}};
        const int n = poll(ready, mayWait ? 2 : 1, mayWait ? -1 : 0);
        if (n < 0 && errno == EINTR) continue;
        // A failed look, or a closed or broken output: the write tells.
        if (n < 0 || ready[0].revents != 0) return true;
        if (!mayWait) return false;
    }
}

// Arms or disarms the timer that cuts a display write short. Safe in a signal handler.
void ArmCut(bool on)
{
    if (!signals.cutTimerMade) return;
    signals.cutArmed = on ? 1 : 0;
    const long period = on ? CutPeriodNs : 0;
    const struct itimerspec when {{0, period}, {0, period}};
    timer_settime(signals.cutTimer, 0, &when, nullptr);
}

// Writes to the display, ignoring failures. A break ends any wait: the wait for room
// watches the wake pipe, and a write that finds less room than the poll told (a
// terminal may) is interrupted by the break signal, or by the timer that the break
// arms when it comes just before the write. From a break on, and where nothing may
// wait, a write takes only what the display takes at once: the timer is armed while
// it is under way, and the rest is given up. Safe in a signal handler.
void WriteDisplay(std::string_view data, bool mayWait = true)
{
    while (!data.empty() && DisplayTakesMore(mayWait)) {
        // No more than a pipe with room takes at once.
        const std::size_t size = std::min(data.size(), std::size_t{PIPE_BUF});
        const bool atOnce = !mayWait || signals.breakCame != 0;
        const std::sig_atomic_t outer = signals.displayWriting;  // a handler may write within a write
        signals.displayWriting = 1;
        std::atomic_signal_fence(std::memory_order_seq_cst);
        if (atOnce && signals.cutArmed == 0) ArmCut(true);
        const ssize_t n = write(STDOUT_FILENO, data.data(), size);
        const int error = errno;
        signals.displayWriting = outer;
        std::atomic_signal_fence(std::memory_order_seq_cst);
        if (outer == 0 && signals.cutArmed != 0) ArmCut(false);
        const bool givenUp = atOnce || signals.breakCame != 0;
        if (n < 0 && error == EINTR && !givenUp) continue;
        if (n <= 0) return;
        data.remove_prefix(static_cast<std::size_t>(n));
        // Cut short: the rest is given up.
        if (givenUp && static_cast<std::size_t>(n) < size) return;
    }
}

// The handlers. Each notes what happened in the signal state, and a break also wakes
// a wait; the main flow does the work (TakeTerminalAgain, DisplayDisturbed, the tests
// of the break flag). Two do more, because no main flow comes in time: the stop, which
// must stop the program at once, also while it waits in a write; and a deadly signal,
// after which the program does not go on.

// SIGINT, SIGTERM, SIGHUP: sets the break flag and ends a wait for the output (the
// wake pipe) or in a display write (the cut timer).
void OnBreak(int)
{
    const int saved = errno;
    signals.breakCame = 1;
    signals.breakFlag->store(true);
    if (signals.displayWriting != 0 && signals.cutArmed == 0) ArmCut(true);
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = write(signals.wakePipe[1], &byte, 1);
    errno = saved;
}

// The cut timer's signal only interrupts the write under way.
void OnCut(int) {}

// SIGWINCH, SIGCONT: the terminal may no longer show what was drawn; continued, the
// shell may also have put its own modes back. TakeTerminalAgain takes the key mode
// again when the program next looks for keys in the foreground.
void OnDisturbance(int sig)
{
    signals.displayDisturbed = 1;
    if (sig == SIGCONT) signals.continued = 1;
}

// In a handler: gives the terminal back its modes and shows the cursor, where the
// program changed them, without waiting. True when the cursor was shown.
bool GiveTerminalBackAtOnce()
{
    if (signals.keyModeInForce != 0 && InForeground()) tcsetattr(STDIN_FILENO, TCSANOW, &signals.savedTerminal);
    if (signals.cursorHidden == 0) return false;
    WriteDisplay(ShowCursorText, false);
    return true;
}

// SIGTSTP: gives the terminal back, as at an ending, then stops as the signal's
// default action does. This is done here and not in the main flow: the program must
// stop at once, also while it waits in a write of its screen (a terminal whose output
// is stopped), from which the main flow would come back only when the write ends.
// Continued, it only notes that the terminal is to be taken again.
void OnStop(int sig)
{
    const int saved = errno;
    const bool cursorShown = GiveTerminalBackAtOnce();
    struct sigaction stop {}, own {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    sigaction(sig, &stop, &own);
    sigset_t only, before;
    sigemptyset(&only);
    sigaddset(&only, sig);
    sigprocmask(SIG_UNBLOCK, &only, &before);
    kill(getpid(), sig);  // stops here until continued (not at all in an orphaned process group)
    sigprocmask(SIG_SETMASK, &before, nullptr);
    sigaction(sig, &own, nullptr);
    // Also when it was not stopped (an orphaned process group): the terminal was given back.
    if (cursorShown) signals.cursorShownAtStop = 1;
    signals.continued = 1;
    signals.displayDisturbed = 1;
    errno = saved;
}

// The signals whose default action ends the program, and the action each had at the
// start: the default, or the one a sanitizer put in place to report a fault. Read by
// the deadly handler; written at the first start, before it is installed.
struct Deadly {
    int sig;
    struct sigaction atStart;
};
Deadly deadly[] = {
    {SIGQUIT, {}}, {SIGUSR1, {}}, {SIGUSR2, {}}, {SIGALRM, {}}, {SIGVTALRM, {}}, {SIGPROF, {}}, {SIGXCPU, {}},
#ifdef SIGPWR
    {SIGPWR, {}},
#endif
    {SIGSEGV, {}}, {SIGBUS, {}}, {SIGILL, {}}, {SIGFPE, {}}, {SIGABRT, {}},
};

// A signal that ends the program: gives the terminal back itself, since the program
// ends here, then puts back the signal's action from the start and lets it act.
void OnDeadly(int sig, siginfo_t* info, void*)
{
    GiveTerminalBackAtOnce();
    for (const Deadly& d : deadly) {
        if (d.sig == sig) sigaction(sig, &d.atStart, nullptr);
    }
    // A fault comes again as soon as its instruction runs again; a signal that was
    // sent is sent again, and acts once this handler returns.
    const bool fault = sig == SIGSEGV || sig == SIGBUS || sig == SIGILL || sig == SIGFPE;
    if (!fault || info->si_code <= 0) raise(sig);
}

void HandleDeadly(Deadly& d)
{
    // One that is ignored at the start stays ignored.
    if (sigaction(d.sig, nullptr, &d.atStart) != 0 || d.atStart.sa_handler == SIG_IGN) return;
    struct sigaction sa {};
    sa.sa_sigaction = OnDeadly;
    // Nothing else is handled meanwhile; on the sanitizer's own stack, where it keeps one.
    sigfillset(&sa.sa_mask);
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigaction(d.sig, &sa, nullptr);
}

void Handle(int sig, void (*handler)(int), int flags = SA_RESTART)
{
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = flags;
    sigaction(sig, &sa, nullptr);
}

// A break or stop signal that is ignored at the start stays ignored: nohup, or the
// shell that started a command in the background, asked for that.
void HandleUnlessIgnored(int sig, void (*handler)(int), int flags)
{
    struct sigaction now {};
    if (sigaction(sig, nullptr, &now) == 0 && now.sa_handler == SIG_IGN) return;
    Handle(sig, handler, flags);
}

// Puts the terminal in the key mode, keeping the settings found the first time for
// the endings to give back. True when it is in force.
bool TakeKeyMode()
{
    struct termios now;
    if (tcgetattr(STDIN_FILENO, &now) != 0) return false;
    if (!terminal.savedValid) signals.savedTerminal = now;
    terminal.savedValid = true;
    // Non-canonical, no echo, the terminal's signal keys off (Ctrl+C is the key 3),
    // Enter gives 13, Ctrl+S and Ctrl+Q are ordinary keys.
    now.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
    now.c_iflag &= static_cast<tcflag_t>(~(ICRNL | IXON));
    now.c_cc[VMIN] = 0;
    now.c_cc[VTIME] = 0;
    // Set before the mode is: a stop that comes after it must give the terminal back.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    signals.keyModeInForce = 1;
    // TCSANOW: keys typed before stay in the terminal's queue.
    if (tcsetattr(STDIN_FILENO, TCSANOW, &now) != 0) {
        signals.keyModeInForce = 0;
        return false;
    }
    return true;
}

// The work of a stop and continue, whose handlers only note them, done before the
// terminal is read or drawn: the cursor that the stop showed is hidden again, and the
// key mode, which the shell replaced with its own meanwhile, is taken again once the
// program is in the terminal's foreground. (The next repaint draws every row, through
// DisplayDisturbed.) A note that comes while this runs is taken at the next call.
void TakeTerminalAgain()
{
    if (signals.cursorShownAtStop != 0) {
        signals.cursorShownAtStop = 0;
        if (signals.cursorHidden != 0) WriteDisplay(HideCursorText);
    }
    if (signals.continued != 0 && terminal.keysFromTerminal && InForeground()) {
        signals.continued = 0;
        signals.keyModeInForce = 0;
        TakeKeyMode();
    }
}

void AppendNumber(std::string& out, int n) { out += std::to_string(n); }

// The run-time error numbers of the system errors that have one of their own; any
// other gives 75.
constexpr SystemError ErrorNumbers[] = {
    {ENOENT, 53},
    {ENOTDIR, 76}, {ENAMETOOLONG, 76}, {ELOOP, 76},
    {EACCES, 75}, {EPERM, 75}, {EISDIR, 75}, {EEXIST, 75},
    {EMFILE, 67}, {ENFILE, 67},
    {EROFS, 70}, {ETXTBSY, 70},
    {ENXIO, 71}, {ENODEV, 71},
    {EIO, 72},
    {ENOSPC, 61}, {EFBIG, 61}, {EDQUOT, 61},
    {ENOMEM, 7},
    {EXDEV, 74},
    {EBADF, 51}, {EINVAL, 51},
};
static_assert(GivesRunTimeErrors(ErrorNumbers, &RunTimeError::posix));

int ErrorNumberFor(int systemError) { return RunTimeErrorFor(ErrorNumbers, static_cast<unsigned long>(systemError)); }

// ----- Names: found without regard to the case of a to z -----

std::string UpperAZText(std::string_view s)
{
    std::string r(s);
    for (auto& c : r) c = UpperAZ(c);
    return r;
}

bool EqualAZ(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (UpperAZ(a[i]) != UpperAZ(b[i])) return false;
    }
    return true;
}


std::string Join(const std::string& dir, std::string_view entry)
{
    if (dir.empty()) return std::string(entry);
    return dir.back() == '/' ? dir + std::string(entry) : dir + "/" + std::string(entry);
}

bool Exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

bool IsRegularFile(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Calls each(entry) for the entries of folder dir ("" for the current one) until it
// gives true. Gives 0, or the error number of a listing that cannot be opened or that
// fails part way: an error is never taken for the end of the folder. A folder that is
// not there has no entries.
template <typename Each>
int ListFolder(const std::string& dir, Each each)
{
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (d == nullptr) return errno == ENOENT || errno == ENOTDIR ? 0 : ErrorNumberFor(errno);
    int error = 0;
    for (;;) {
        errno = 0;
        const dirent* e = readdir(d);
        if (e == nullptr) {
            if (errno != 0) error = ErrorNumberFor(errno);
            break;
        }
        if (each(std::string_view(e->d_name))) break;
    }
    closedir(d);
    return error;
}

// Gives 0 and the entries of dir that component stands for, in the order they are
// taken: the spelling typed, then the spelling typed with a to z upper-cased, then
// every other entry equal to it with a to z folded, in byte order. The two spellings
// are looked up directly, so that a folder that can be searched but not listed still
// finds them; the folder is listed only when neither is an entry the caller takes
// (any entry, or only a regular file when regularOnly), and a listing that cannot be
// read gives its error number.
int Candidates(const std::string& dir, std::string_view component, bool regularOnly, std::vector<std::string>& found)
{
    found.clear();
    const std::string typed(component);
    const std::string upper = UpperAZText(component);
    bool taken = false;
    const auto lookUpDirectly = [&](const std::string& spelling) {
        const std::string path = Join(dir, spelling);
        if (!Exists(path)) return;
        found.push_back(spelling);
        taken = taken || !regularOnly || IsRegularFile(path);
    };
    lookUpDirectly(typed);
    if (upper != typed) lookUpDirectly(upper);
    if (taken) return 0;
    std::vector<std::string> others;
    const int error = ListFolder(dir, [&](std::string_view entry) {
        if (entry != typed && entry != upper && EqualAZ(entry, component)) others.emplace_back(entry);
        return false;
    });
    if (error != 0) return error;
    std::sort(others.begin(), others.end());
    found.insert(found.end(), others.begin(), others.end());
    return 0;
}

// Gives 0 and the folder that the part of name before its last "/" stands for ("" for
// the current one), and the last component; or the error number of a folder's
// listing that cannot be read.
int LookUpFolder(std::string_view name, std::string_view& last, std::string& path)
{
    const auto slash = name.rfind('/');
    last = slash == std::string_view::npos ? name : name.substr(slash + 1);
    path.clear();
    if (slash == std::string_view::npos) return 0;
    if (name[0] == '/') path = "/";
    std::size_t start = path.size();
    std::vector<std::string> found;
    while (start <= slash) {
        std::size_t end = name.find('/', start);
        const std::string_view component = name.substr(start, end - start);
        if (component.empty() || component == "." || component == "..") {
            path.append(component);
        } else {
            if (const int error = Candidates(path, component, false, found); error != 0) return error;
            path.append(found.empty() ? std::string(component) : found.front());
        }
        if (end < slash) path.push_back('/');
        start = end + 1;
    }
    if (path.empty()) path = "/";
    return 0;
}

// Gives 0 and the path of the file name stands for: the first entry in lookup order,
// or the spelling typed when nothing matches; or the error number of a listing that
// cannot be read.
int LookUp(std::string_view name, std::string& path)
{
    std::string_view last;
    std::string dir;
    if (const int error = LookUpFolder(name, last, dir); error != 0) return error;
    std::vector<std::string> entries;
    if (!last.empty() && last != "." && last != "..") {
        if (const int error = Candidates(dir, last, false, entries); error != 0) return error;
    }
    path = Join(dir, entries.empty() ? last : entries.front());
    return 0;
}

bool FolderExists(const std::string& path)
{
    const auto slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    struct stat st;
    return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int Fd(File file) { return static_cast<int>(file.handle); }

// The longest a write of a file waits for a slow output before it gives StillWaiting.
constexpr int WriteWaitMs = 10;

}  // namespace

// ----- The process -----

void Start(std::atomic<bool>* flag)
{
    signals.breakFlag = flag;
    const bool first = signals.wakePipe[0] < 0;
    if (first && pipe(signals.wakePipe) == 0) {
        for (int fd : signals.wakePipe) {
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
            fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    }
    if (first) {
        struct sigevent cut {};
        cut.sigev_notify = SIGEV_SIGNAL;
        cut.sigev_signo = SIGRTMIN;
        signals.cutTimerMade = timer_create(CLOCK_MONOTONIC, &cut, &signals.cutTimer) == 0;
    }
    // Without SA_RESTART: a write of the display that waits is interrupted by a break,
    // or by the timer's signal, which does nothing else.
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) HandleUnlessIgnored(sig, OnBreak, 0);
    Handle(SIGRTMIN, OnCut, 0);
    HandleUnlessIgnored(SIGTSTP, OnStop, SA_RESTART);
    for (int sig : {SIGWINCH, SIGCONT}) Handle(sig, OnDisturbance);
    // A closed pipe and a file-size limit give errors (EPIPE, EFBIG), not signals.
    for (int sig : {SIGPIPE, SIGXFSZ}) Handle(sig, SIG_IGN);
    if (first) {
        for (Deadly& d : deadly) HandleDeadly(d);
    }
    terminal.keysFromTerminal = isatty(STDIN_FILENO) != 0;
    signals.keyModeInForce = 0;
    terminal.savedValid = false;
    terminal.keyBytesHeld = 0;
    terminal.escapeReadMs = -1;
    // The safety net: whatever way the process goes, the terminal gets its settings back.
    if (first) std::atexit(RestoreTerminal);
    std::set_terminate([] {
        RestoreTerminal();
        std::abort();
    });
}

void RestoreTerminal()
{
    // Each flag is cleared before the terminal is given back: a stop and continue that
    // come after must not take the key mode or hide the cursor again.
    signals.keyModeInForce = 0;
    if (terminal.savedValid && InForeground()) tcsetattr(STDIN_FILENO, TCSANOW, &signals.savedTerminal);
    if (signals.cursorHidden != 0) {
        signals.cursorHidden = 0;
        WriteDisplay(ShowCursorText);
    }
}

std::int64_t MonotonicMs()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// ----- The display -----

bool DisplayIsLive() { return isatty(STDOUT_FILENO) != 0; }

DisplaySize LiveDisplaySize() { return TerminalSizeOr(DefaultDisplaySize); }

void PrepareLiveDisplay(int rows, int cols)
{
    // The clear, then each row: its cursor move and its cells.
    const std::size_t move = std::string_view("\x1b[;1H").size() + std::to_string(rows).size();
    const auto cells = static_cast<std::size_t>(cols) * LongestCp437Glyph;
    terminal.paint.reserve(ClearDisplay.size() + static_cast<std::size_t>(rows) * (move + cells));
    terminal.shown = {rows, cols};
}

void HideCursor()
{
    signals.cursorHidden = 1;
    WriteDisplay(HideCursorText);
}

void PaintRows(const char* cells, int rows, int cols, const std::vector<char>& paintRow, bool clearFirst)
{
    TakeTerminalAgain();
    std::string& paint = terminal.paint;
    paint.clear();
    if (clearFirst) {
        paint += ClearDisplay;
        // A terminal made smaller than the screen shows its top left corner: a row
        // wider than the terminal would wrap onto the next, and a row below its last
        // would scroll away the rows at the top.
        terminal.shown = TerminalSizeOr({rows, cols});
    }
    const int shownRows = std::min(rows, terminal.shown.rows);
    const int shownCols = std::min(cols, terminal.shown.cols);
    for (int r = 1; r <= shownRows; ++r) {
        if (!paintRow[static_cast<std::size_t>(r - 1)]) continue;
        paint += "\x1b[";
        AppendNumber(paint, r);
        paint += ";1H";
        const char* row = cells + static_cast<std::size_t>(r - 1) * static_cast<std::size_t>(cols);
        for (int c = 0; c < shownCols; ++c) paint += Cp437Glyphs[static_cast<unsigned char>(row[c])];
    }
    WriteDisplay(paint);
}

void ShowCursorAt(int row, int col)
{
    // Built without taking memory: it is written at every ending.
    char end[48];
    const int n = std::snprintf(end, sizeof end, "\x1b[%d;%dH\x1b[?25h", row, col);
    signals.cursorHidden = 0;  // before the write, as in RestoreTerminal
    WriteDisplay(std::string_view(end, static_cast<std::size_t>(n)));
}

void MoveToNextLine() { WriteDisplay("\r\n"); }

bool DisplayDisturbed()
{
    // Brought to the foreground, it takes the terminal over (a shell's fg of a running
    // job sends no SIGCONT): the shell may have written anything meanwhile.
    const bool foreground = InForeground(STDOUT_FILENO);
    if (foreground && !terminal.displayInForeground) signals.displayDisturbed = 1;
    terminal.displayInForeground = foreground;
    if (signals.displayDisturbed == 0) return false;
    signals.displayDisturbed = 0;
    return true;
}

void WritePlain(std::string_view text) { WriteDisplay(text); }

// ----- The keyboard -----

bool KeysFromTerminal() { return terminal.keysFromTerminal; }

std::size_t ReadKeys(Key* keys, std::size_t max)
{
    if (!terminal.keysFromTerminal || !InForeground()) return 0;
    TakeTerminalAgain();
    if (signals.keyModeInForce == 0 && !TakeKeyMode()) return 0;
    // No more than the bytes already there are read, so that the read returns at once
    // whatever another program sets on the terminal (a minimum count or a timer for
    // reads; canonical mode, where only whole lines count as there).
    char* const bytes = terminal.keyBytes;
    constexpr std::size_t room = sizeof terminal.keyBytes;
    std::size_t& held = terminal.keyBytesHeld;
    int waiting = 0;
    if (held < room && ioctl(STDIN_FILENO, FIONREAD, &waiting) == 0 && waiting > 0) {
        const std::size_t take = std::min(room - held, static_cast<std::size_t>(waiting));
        const ssize_t n = read(STDIN_FILENO, bytes + held, take);
        if (n > 0) {
            held += static_cast<std::size_t>(n);
            terminal.escapeReadMs = -1;
        }
    }
    // A full buffer may end inside a sequence: its last bytes wait for the next read.
    // An ESC last waits for the rest of a sequence until the escape delay has passed.
    BytesEnd end = BytesEnd::EscapeMayGoOn;
    if (held == room) {
        end = BytesEnd::FullRead;
    } else if (EscapeDelayMs() == 0 ||
               (terminal.escapeReadMs >= 0 && MonotonicMs() - terminal.escapeReadMs >= EscapeDelayMs())) {
        end = BytesEnd::Settled;
    }
    std::size_t used = 0;
    const std::size_t n = DecodeTerminalKeys(std::string_view(bytes, held), end, keys, max, used);
    held -= used;
    std::memmove(bytes, bytes + used, held);
    if (held == 1 && bytes[0] == '\x1b' && terminal.escapeReadMs < 0) terminal.escapeReadMs = MonotonicMs();
    return n;
}

void DiscardKeys()
{
    terminal.keyBytesHeld = 0;
    terminal.escapeReadMs = -1;
    if (terminal.keysFromTerminal && InForeground()) tcflush(STDIN_FILENO, TCIFLUSH);
}

// ----- Files -----

int RegularFileMatches(std::string_view name, bool& matches)
{
    matches = false;
    if (name.size() > NameLimit) return 0;
    std::string_view last;
    std::string dir;
    if (const int error = LookUpFolder(name, last, dir); error != 0) return error;
    // Hidden names never match ("." and ".." are hidden too), and no entry that begins
    // with a "." matches a pattern that does not.
    if (last.empty() || last[0] == '.') return 0;
    const auto regular = [&](std::string_view entry) { return IsRegularFile(Join(dir, entry)); };
    if (last.find_first_of("*?") == std::string_view::npos) {
        // Without wildcards the name stands for the entries it is looked up as.
        std::vector<std::string> entries;
        if (const int error = Candidates(dir, last, true, entries); error != 0) return error;
        matches = std::any_of(entries.begin(), entries.end(), regular);
        return 0;
    }
    return ListFolder(dir, [&](std::string_view entry) {
        matches = entry[0] != '.' && MatchesWildcards(last, entry) && regular(entry);
        return matches;
    });
}

int OpenInput(std::string_view name, File& file)
{
    if (name.size() > NameLimit) return 76;
    std::string_view last;
    std::string dir;
    std::vector<std::string> entries;
    if (const int error = LookUpFolder(name, last, dir); error != 0) return error;
    if (const int error = Candidates(dir, last, true, entries); error != 0) return error;
    // The first regular file among the entries the name stands for; a folder, device
    // or FIFO of the same name is never read.
    const auto regular = std::find_if(entries.begin(), entries.end(),
                                      [&](const std::string& entry) { return IsRegularFile(Join(dir, entry)); });
    if (regular == entries.end()) {
        if (!entries.empty()) return ErrorNumberFor(EISDIR);
        return FolderExists(Join(dir, last)) ? 53 : 76;
    }
    const std::string path = Join(dir, *regular);
    // Never waits, whatever the file has become since.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT && !FolderExists(path) ? 76 : ErrorNumberFor(errno);
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return ErrorNumberFor(EISDIR);
    }
    file.handle = fd;
    return 0;
}

int CreateOutput(std::string_view name, File& file)
{
    if (name.size() > NameLimit) return 76;
    std::string path;
    if (const int error = LookUp(name, path); error != 0) return error;
    // Never waits: a FIFO with no reader gives ENXIO. The descriptor stays
    // non-blocking, so that a write to a slow output can wait for a break as well.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return errno == ENOENT ? 76 : ErrorNumberFor(errno);
    file.handle = fd;
    return 0;
}

bool SameFile(File input, std::string_view name)
{
    // A name whose lookup fails, or that is too long to be found, stands for no file;
    // creating the output reports it.
    if (name.size() > NameLimit) return false;
    std::string path;
    struct stat in, out;
    return LookUp(name, path) == 0 && fstat(Fd(input), &in) == 0 && stat(path.c_str(), &out) == 0 &&
           in.st_dev == out.st_dev && in.st_ino == out.st_ino;
}

std::int64_t FileSize(File file)
{
    struct stat st;
    if (fstat(Fd(file), &st) != 0 || S_ISCHR(st.st_mode)) return 0;
    return st.st_size;
}

int Read(File file, char* to, std::size_t size, std::size_t& got)
{
    got = 0;
    ssize_t n;
    do {
        n = read(Fd(file), to, size);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return ErrorNumberFor(errno);
    got = static_cast<std::size_t>(n);
    return 0;
}

int Write(File file, const char* from, std::size_t size, std::size_t& put)
{
    put = 0;
    while (put < size) {
        const ssize_t n = write(Fd(file), from + put, size - put);
        if (n > 0) {
            put += static_cast<std::size_t>(n);
            continue;
        }
        if (n == 0) return 61;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return ErrorNumberFor(errno);
        // A slow output (a full pipe): wait a little for it to take more, or for a
        // break, then let the caller keep the display and the keys going.
        struct pollfd wait[2] = {{Fd(file), POLLOUT, 0}, {signals.wakePipe[0], POLLIN, 0}};
        if (signals.breakFlag->load()) return Interrupted;
        if (poll(wait, 2, WriteWaitMs) < 0 && errno != EINTR) return ErrorNumberFor(errno);
        char drained[64];
        while (read(signals.wakePipe[0], drained, sizeof drained) > 0) {
        }
        return signals.breakFlag->load() ? Interrupted : StillWaiting;
    }
    return 0;
}

void Close(File& file)
{
    if (file.IsOpen()) close(Fd(file));
    file.handle = -1;
}

int CloseWritten(File& file)
{
    const int fd = Fd(file);
    file.handle = -1;
    // The descriptor is gone even when the close was interrupted.
    if (close(fd) != 0 && errno != EINTR) return ErrorNumberFor(errno);
    return 0;
}

}  // namespace sys
