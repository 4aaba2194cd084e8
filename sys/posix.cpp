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
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <string>

#include "sys/system.hpp"
#include "sys/wildcards.hpp"
#include "sys/terminal_keys.hpp"

namespace sys {
namespace {

std::atomic<bool>* breakFlag = nullptr;
// Written to by the break handler, so that a wait for a slow output ends at once.
int wakePipe[2] = {-1, -1};
// Set by the break handler and never cleared: from then on the display is written
// only as far as it takes bytes without waiting.
volatile std::sig_atomic_t breakCame = 0;
// The terminal on standard output opened once more, in a file description of the
// program's own that never blocks (the shell's is left as it is), or -1.
int displayNoWait = -1;
volatile std::sig_atomic_t displayDisturbed = 0;
volatile std::sig_atomic_t continued = 0;
bool displayInForeground = true;

bool keysTerminal = false;
bool savedValid = false;   // savedTerminal holds the settings found when keys were first taken
struct termios savedTerminal;
struct termios keyTerminal;  // the key mode, as last taken
// Read by the stop and continue handlers too.
volatile std::sig_atomic_t keyModeInForce = 0;
volatile std::sig_atomic_t cursorHidden = 0;

// Bytes read from the terminal and not yet taken as keys: the start of a sequence
// that a read, which filled the buffer, ended inside; or keys beyond the room given.
char keyBytes[256];
std::size_t keyBytesHeld = 0;

// Whether the terminal on fd has this process's group in its foreground.
bool InForeground(int fd = STDIN_FILENO) { return tcgetpgrp(fd) == getpgrp(); }

// Waits until standard output takes more bytes, or until a break comes; once a break
// has come (or when mayWait is false), only looks. True when it takes more.
bool DisplayTakesMore(bool mayWait)
{
    for (;;) {
        mayWait = mayWait && breakCame == 0;
        struct pollfd ready[2] = {{STDOUT_FILENO, POLLOUT, 0}, {wakePipe[0], POLLIN, 0}};
        const int n = poll(ready, mayWait ? 2 : 1, mayWait ? -1 : 0);
        if (n < 0 && errno == EINTR) continue;
        // A failed look, or a closed or broken output: the write tells.
        if (n < 0 || ready[0].revents != 0) return true;
        if (!mayWait) return false;
    }
}

// Writes to the display, ignoring failures. A break ends any wait: the wait for room
// watches the wake pipe, and a write that finds less room than the poll told (a
// terminal may) is interrupted by the break signal. Safe in a signal handler.
void WriteDisplay(std::string_view data, bool mayWait = true)
{
    while (!data.empty() && DisplayTakesMore(mayWait)) {
        // Once nothing may wait, a terminal is written where it never blocks: it may
        // have less room than a write needs (its reader stopped reading), and no signal
        // is left to interrupt the write. No more than a pipe with room takes at once.
        const int fd = (!mayWait || breakCame != 0) && displayNoWait >= 0 ? displayNoWait : STDOUT_FILENO;
        const ssize_t n = write(fd, data.data(), std::min(data.size(), std::size_t{PIPE_BUF}));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
}

void OnBreak(int)
{
    const int saved = errno;
    breakCame = 1;
    breakFlag->store(true);
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = write(wakePipe[1], &byte, 1);
    errno = saved;
}

void OnDisturbance(int sig)
{
    displayDisturbed = 1;
    if (sig != SIGCONT) return;
    continued = 1;
    // Continued in the foreground, it takes its key mode again at once, not only at
    // its next look for a key, which a wait for the output may put off for long: the
    // shell put its own modes back meanwhile, with echo and the signal keys.
    const int saved = errno;
    if (keyModeInForce != 0 && InForeground()) tcsetattr(STDIN_FILENO, TCSANOW, &keyTerminal);
    errno = saved;
}

// SIGTSTP: gives the terminal back its modes and shows the cursor, as at an ending,
// then stops as the signal's default action does; continued, hides the cursor again
// (the continue handler has taken the key mode again), and the next repaint draws
// every row.
void OnStop(int sig)
{
    const int saved = errno;
    if (keyModeInForce != 0 && InForeground()) tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
    const bool cursor = cursorHidden != 0;
    if (cursor) WriteDisplay("\x1b[?25h", false);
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
    if (cursor) WriteDisplay("\x1b[?25l", false);
    continued = 1;
    displayDisturbed = 1;
    errno = saved;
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

void AppendNumber(std::string& out, int n) { out += std::to_string(n); }

int ErrorNumberFor(int systemError)
{
    switch (systemError) {
    case ENOENT: return 53;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return 76;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EEXIST: return 75;
    case EMFILE:
    case ENFILE: return 67;
    case EROFS:
    case ETXTBSY: return 70;
    case ENXIO:
    case ENODEV: return 71;
    case EIO: return 72;
    case ENOSPC:
    case EFBIG:
    case EDQUOT: return 61;
    case ENOMEM: return 7;
    case EXDEV: return 74;
    case EBADF:
    case EINVAL: return 51;
    default: return 75;
    }
}

// ----- Names: found without regard to the case of a to z -----

char UpperAZ(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

std::string UpperAZ(std::string_view s)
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
    const std::string upper = UpperAZ(component);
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

}  // namespace

// ----- The process -----

void Start(std::atomic<bool>* flag)
{
    breakFlag = flag;
    const bool first = wakePipe[0] < 0;
    if (first && pipe(wakePipe) == 0) {
        for (int fd : wakePipe) {
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
            fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    }
    if (first && isatty(STDOUT_FILENO) != 0) {
        const char* name = ttyname(STDOUT_FILENO);
        if (const int fd = name != nullptr ? open(name, O_WRONLY | O_NONBLOCK | O_NOCTTY) : -1; fd >= 0) {
            // Above the standard streams, even when one of them is closed.
            displayNoWait = fcntl(fd, F_DUPFD_CLOEXEC, 3);
            close(fd);
        }
    }
    // Without SA_RESTART: a write of the display that waits is interrupted by a break.
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) HandleUnlessIgnored(sig, OnBreak, 0);
    HandleUnlessIgnored(SIGTSTP, OnStop, SA_RESTART);
    for (int sig : {SIGWINCH, SIGCONT}) Handle(sig, OnDisturbance);
    // A closed pipe and a file-size limit give errors (EPIPE, EFBIG), not signals.
    for (int sig : {SIGPIPE, SIGXFSZ}) Handle(sig, SIG_IGN);
    keysTerminal = isatty(STDIN_FILENO) != 0;
    keyModeInForce = 0;
    savedValid = false;
    keyBytesHeld = 0;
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
    keyModeInForce = 0;
    if (savedValid && InForeground()) tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
    if (cursorHidden != 0) {
        cursorHidden = 0;
        WriteDisplay("\x1b[?25h");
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

DisplaySize LiveDisplaySize()
{
    struct winsize ws {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return {25, 80};
    return {ws.ws_row, ws.ws_col};
}

void HideCursor()
{
    cursorHidden = 1;
    WriteDisplay("\x1b[?25l");
}

void PaintRows(const char* cells, int rows, int cols, const std::vector<char>& paintRow, bool clearFirst)
{
    static constexpr const char* Glyphs[256] = {
#include "sys/cp437_glyphs.inc"
    };
    static std::string paint;  // kept, so that a repaint allocates nothing
    paint.clear();
    if (clearFirst) paint += "\x1b[H\x1b[2J";
    for (int r = 1; r <= rows; ++r) {
        if (!paintRow[static_cast<std::size_t>(r - 1)]) continue;
        paint += "\x1b[";
        AppendNumber(paint, r);
        paint += ";1H";
        const char* row = cells + static_cast<std::size_t>(r - 1) * static_cast<std::size_t>(cols);
        for (int c = 0; c < cols; ++c) paint += Glyphs[static_cast<unsigned char>(row[c])];
    }
    WriteDisplay(paint);
}

void ShowCursorAt(int row, int col)
{
    std::string end = "\x1b[";
    AppendNumber(end, row);
    end += ';';
    AppendNumber(end, col);
    end += "H\x1b[?25h";
    cursorHidden = 0;  // before the write, as in RestoreTerminal
    WriteDisplay(end);
}

bool DisplayDisturbed()
{
    // Brought to the foreground, it takes the terminal over (a shell's fg of a running
    // job sends no SIGCONT): the shell may have written anything meanwhile.
    const bool foreground = InForeground(STDOUT_FILENO);
    if (foreground && !displayInForeground) displayDisturbed = 1;
    displayInForeground = foreground;
    if (displayDisturbed == 0) return false;
    displayDisturbed = 0;
    return true;
}

void WritePlain(std::string_view text) { WriteDisplay(text); }

// ----- The keyboard -----

bool KeysFromTerminal() { return keysTerminal; }

std::size_t ReadKeys(Key* keys, std::size_t max)
{
    if (!keysTerminal || !InForeground()) return 0;
    if (continued != 0) {
        // The shell put its own modes back while the program was stopped.
        continued = 0;
        keyModeInForce = 0;
    }
    if (!keyModeInForce) {
        struct termios now;
        if (tcgetattr(STDIN_FILENO, &now) != 0) return 0;
        if (!savedValid) savedTerminal = now;
        savedValid = true;
        // Non-canonical, no echo, the terminal's signal keys off (Ctrl+C is the key
        // 3), Enter gives 13, Ctrl+S and Ctrl+Q are ordinary keys.
        now.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
        now.c_iflag &= static_cast<tcflag_t>(~(ICRNL | IXON));
        now.c_cc[VMIN] = 0;
        now.c_cc[VTIME] = 0;
        keyTerminal = now;
        // Set before the mode is: a stop that comes after it must give the terminal back.
        std::atomic_signal_fence(std::memory_order_seq_cst);
        keyModeInForce = 1;
        // TCSANOW: keys typed before stay in the terminal's queue.
        if (tcsetattr(STDIN_FILENO, TCSANOW, &now) != 0) {
            keyModeInForce = 0;
            return 0;
        }
    }
    // Whatever mode the terminal is in, a poll never waits.
    struct pollfd ready {STDIN_FILENO, POLLIN, 0};
    if (keyBytesHeld < sizeof keyBytes && poll(&ready, 1, 0) > 0 && (ready.revents & POLLIN) != 0) {
        const ssize_t n = read(STDIN_FILENO, keyBytes + keyBytesHeld, sizeof keyBytes - keyBytesHeld);
        if (n > 0) keyBytesHeld += static_cast<std::size_t>(n);
    }
    // A full buffer may end inside a sequence: its last bytes wait for the next read.
    const bool moreMayFollow = keyBytesHeld == sizeof keyBytes;
    std::size_t used = 0;
    const std::size_t n = DecodeTerminalKeys(std::string_view(keyBytes, keyBytesHeld), moreMayFollow, keys, max, used);
    keyBytesHeld -= used;
    std::memmove(keyBytes, keyBytes + used, keyBytesHeld);
    return n;
}

void DiscardKeys()
{
    keyBytesHeld = 0;
    if (keysTerminal && InForeground()) tcflush(STDIN_FILENO, TCIFLUSH);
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
    // A name whose lookup fails stands for no file; creating the output reports it.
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
        // A slow output (a full pipe): wait until it takes more, or a break comes.
        struct pollfd wait[2] = {{Fd(file), POLLOUT, 0}, {wakePipe[0], POLLIN, 0}};
        if (breakFlag->load()) return Interrupted;
        if (poll(wait, 2, -1) < 0 && errno != EINTR) return ErrorNumberFor(errno);
        char drained[64];
        while (read(wakePipe[0], drained, sizeof drained) > 0) {
        }
        if (breakFlag->load()) return Interrupted;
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
