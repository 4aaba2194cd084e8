// The POSIX layer under the text services: terminal modes and size, the break
// signals, a millisecond clock, name lookup on a file system that tells case apart,
// and the mapping of system errors to the program's run-time error numbers.
#pragma once

#include <csignal>
#include <cstdint>
#include <string>
#include <string_view>

struct TerminalSize {
    int rows;
    int cols;
};

// The size of the terminal on fd, or 25 by 80 when it cannot be told.
TerminalSize QueryTerminalSize(int fd);

// Puts the terminal on fd into non-canonical mode without echo and without its
// signal keys; keys already typed stay queued. False when fd is not a terminal.
bool TerminalKeysStart(int fd);
void TerminalKeysRestore();

// Sets *flag when SIGINT, SIGTERM or SIGHUP arrives; SIGPIPE is ignored.
void InstallBreakSignals(volatile std::sig_atomic_t* flag);

// While one lives, the calling thread takes no break signal: threads started then
// leave them all to the thread that acts on them.
class BreakSignalsBlocked {
public:
    BreakSignalsBlocked();
    ~BreakSignalsBlocked();
    BreakSignalsBlocked(const BreakSignalsBlocked&) = delete;
    BreakSignalsBlocked& operator=(const BreakSignalsBlocked&) = delete;

private:
    sigset_t saved_;
};

// The processors this process may run on.
int UsableProcessors();

// A coarse monotonic clock in milliseconds: cheap enough to ask once per line.
std::int64_t MonotonicMs();

// Writes all of data to fd, ignoring failures (used for the display only).
void WriteAllIgnoringErrors(int fd, std::string_view data);

// The run-time error number for a system error (errno) of a file operation.
int ErrorNumberFor(int systemError);

// The path that an upper-cased name stands for: component by component, an entry
// spelled exactly so is taken first, otherwise the lowest (in byte order) entry whose
// upper-cased spelling equals the component. From the first component that matches
// nothing, the components are taken from typedName instead (same length and
// layout as name), so a new file gets the spelling that was typed.
std::string LookUpName(std::string_view name, std::string_view typedName);

// True when the directory that would hold path exists.
bool ParentDirectoryExists(const std::string& path);
