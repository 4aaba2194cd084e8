/*
 * Wraps the system calls under the text services, around three pieces of process-wide state: the
 * saved terminal settings, the descriptor they belong to and the address of the break flag.
 * TerminalKeysStart fills the first two for TerminalKeysRestore, so there is room for one terminal
 * at a time. LookUpName builds a path piece by piece, asking EntryExists first and FindEntry
 * second.
 */
#include "text/posix.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "text/strings.hpp"

namespace {

struct termios savedTerminal;
// Negative while no terminal is in key mode, which makes a restore without a successful start, or
// a second restore, do nothing.
int keysFd = -1;
volatile std::sig_atomic_t* breakFlag = nullptr;

void OnBreakSignal(int) { *breakFlag = 1; }

// Only entry is upper-cased here, so component must come in upper case already: one with
// lower-case letters matches nothing.
bool UpperEquals(std::string_view entry, std::string_view component)
{
    if (entry.size() != component.size()) return false;
    for (std::size_t i = 0; i < entry.size(); ++i) {
        if (UCaseByte(static_cast<unsigned char>(entry[i])) != static_cast<unsigned char>(component[i]))
            return false;
    }
    return true;
}

// lstat does not follow links, so a symbolic link whose target is gone still counts as an entry.
bool EntryExists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// The entry of directory dir whose upper-cased spelling is component; empty if none.
std::string FindEntry(const std::string& dir, std::string_view component)
{
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (d == nullptr) return {};
    std::string best;
    while (const dirent* e = readdir(d)) {
        std::string_view entry = e->d_name;
        // readdir gives no fixed order; keeping the lowest makes the result repeatable: of
        // "Readme" and "ReadMe", "ReadMe" wins, as 'M' sorts before 'm'.
        if (UpperEquals(entry, component) && (best.empty() || entry < best)) best = entry;
    }
    closedir(d);
    return best;
}

}  // namespace

TerminalSize QueryTerminalSize(int fd)
{
    struct winsize ws {};
    if (ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return {25, 80};
    return {ws.ws_row, ws.ws_col};
}

bool TerminalKeysStart(int fd)
{
    if (!isatty(fd) || tcgetattr(fd, &savedTerminal) != 0) return false;
    struct termios keys = savedTerminal;
    // Without ISIG, Ctrl+C arrives as byte 3 instead of raising SIGINT; without ICRNL below, Enter
    // arrives as 13, not 10.
    keys.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
    keys.c_iflag &= static_cast<tcflag_t>(~(ICRNL | IXON));
    // With both at 0, a read returns at once, giving no bytes when no key is waiting.
    keys.c_cc[VMIN] = 0;
    keys.c_cc[VTIME] = 0;
    // TCSANOW: keys typed before the run stay in the terminal's queue.
    if (tcsetattr(fd, TCSANOW, &keys) != 0) return false;
    keysFd = fd;
    return true;
}

void TerminalKeysRestore()
{
    if (keysFd < 0) return;
    tcsetattr(keysFd, TCSANOW, &savedTerminal);
    keysFd = -1;
}

void InstallBreakSignals(volatile std::sig_atomic_t* flag)
{
    // Must come before the handlers are installed, since OnBreakSignal writes through this pointer
    // unchecked.
    breakFlag = flag;
    struct sigaction sa {};
    sa.sa_handler = OnBreakSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
}

BreakSignalsBlocked::BreakSignalsBlocked()
{
    sigset_t signals;
    sigemptyset(&signals);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&signals, sig);
    // A new thread inherits its creator's mask, which is how threads started during this object's
    // life keep the signals blocked.
    pthread_sigmask(SIG_BLOCK, &signals, &saved_);
}

BreakSignalsBlocked::~BreakSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }

int UsableProcessors()
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return CPU_COUNT(&set);
}

std::int64_t MonotonicMs()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    // 2 s and 345678901 ns give 2345.
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void WriteAllIgnoringErrors(int fd, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t n = write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        // A write may take only part of the data; the loop goes on with the rest.
        data.remove_prefix(static_cast<std::size_t>(n));
    }
}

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

// With a directory "/Src" and no such file in it, "/SRC/NEW.TXT" typed as "/src/New.txt" gives
// "/Src/New.txt".
std::string LookUpName(std::string_view name, std::string_view typedName)
{
    const std::size_t start0 = !name.empty() && name[0] == '/' ? 1 : 0;
    std::string path(name.substr(0, start0));
    std::size_t start = start0;
    bool found = true;
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string_view::npos) end = name.size();
        const std::string_view component = name.substr(start, end - start);
        const bool last = end == name.size();
        if (!found || component.empty() || component == "." || component == "..") {
            // Empty, "." and ".." components are copied without a lookup, which keeps doubled
            // slashes and a trailing slash.
            path.append(found ? component : typedName.substr(start, end - start));
        } else if (EntryExists(path + std::string(component))) {
            path.append(component);
        } else if (std::string entry = FindEntry(path, component); !entry.empty()) {
            path.append(entry);
        } else {
            found = false;
            // The offsets found in name are used on typedName, hence the need for equal length and
            // layout.
            path.append(typedName.substr(start, end - start));
        }
        if (last) break;
        path.push_back('/');
        start = end + 1;
    }
    return path;
}

bool ParentDirectoryExists(const std::string& path)
{
    const auto slash = path.rfind('/');
    // "x" gives ".", "/x" gives "/" and "a/x" gives "a".
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    struct stat st;
    return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
