// The system layer: every service the program takes from the operating system,
// behind one interface. sys/posix.cpp implements it on POSIX systems and
// sys/windows.cpp on Windows; nothing above this layer knows which one it runs on.
//
// Operations that can fail give 0 or the program's run-time error number for the
// failure, one of RunTimeErrors; the mapping of the system's own error codes to
// those numbers lives here.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sys {

// ----- Run-time errors -----

// A run-time error the run can stop with, and the cause that the documents give it
// on POSIX systems and on Windows, in words every document's entry for it holds; a
// system that never gives the number has no cause.
struct RunTimeError {
    int number;
    std::string_view posix;
    std::string_view windows;
};

// Every run-time error of the program, this layer's and those of the layers above.
inline constexpr RunTimeError RunTimeErrors[] = {
    {5, "progress row", "progress row"},
    {7, "out of memory", "out of memory"},
    {15, "longer than 32,750 bytes", "longer than 32,750 bytes"},
    {51, "an operation as invalid", "an operation as invalid"},
    {53, "input file", "input file"},
    {61, "disk is full", "disk is full"},
    {62, "end-of-file mark", "end-of-file mark"},
    {64, "empty output name", "empty output name"},
    {67, "too many open files", "too many open files"},
    {68, "", "no such drive"},
    {70, "read-only", "write-protected"},
    {71, "no such device", "not ready"},
    {72, "input/output error", "device error"},
    {74, "not the same device", "not the same device"},
    {75, "access denied", "access denied"},
    {76, "path not found", "path not found"},
};

// The run-time error of an allocation that failed, and the exit status of a run that
// stops with it.
inline constexpr int OutOfMemory = 7;

// A system's table of its own error codes and the run-time error numbers they give.
struct SystemError {
    unsigned long code;
    int number;
};

// True when every number of the table is a run-time error that the system gives,
// going by the cause (RunTimeError::posix or ::windows) it has on that system.
constexpr bool GivesRunTimeErrors(const auto& table, std::string_view RunTimeError::*cause)
{
    for (const SystemError& entry : table) {
        bool listed = false;
        for (const RunTimeError& error : RunTimeErrors) {
            if (error.number == entry.number && !(error.*cause).empty()) listed = true;
        }
        if (!listed) return false;
    }
    return true;
}

// The run-time error number that a system's table gives for one of its error codes;
// a code the table does not hold gives 75.
constexpr int RunTimeErrorFor(const auto& table, unsigned long code)
{
    for (const SystemError& entry : table) {
        if (entry.code == code) return entry.number;
    }
    return 75;
}

// ----- The process -----

// Sets the process up before anything else runs: a break request (SIGINT, SIGTERM
// and SIGHUP, unless ignored at the start; on Windows Ctrl+Break, Ctrl+C, the
// console's close, logoff and shutdown) only sets *breakFlag, and interrupts a wait
// in a system call; broken pipes and file-size limits give errors, not signals. A
// stop (SIGTSTP) gives the terminal back first and takes it again when continued (at
// the next paint or look for keys); a signal that ends the program (SIGQUIT, SIGUSR1,
// a fault, ...) gives it back and then ends the program as it would have.
// Installs the safety net that gives the terminal back its settings at exit and at
// std::terminate.
void Start(std::atomic<bool>* breakFlag);
// Gives the terminal (console) back its modes and shows its cursor, when this
// process changed them. Safe to call any number of times, at any moment.
void RestoreTerminal();

// A coarse monotonic clock in milliseconds, cheap enough to ask often.
std::int64_t MonotonicMs();

// ----- The display (standard output) -----
// Every write of the display, live or plain, waits while standard output takes no
// more (a full pipe, a terminal whose output is stopped) only until a break comes;
// from then on it writes what standard output takes at once and gives up the rest.

struct DisplaySize {
    int rows;
    int cols;
};
// A PC's text screen: the screen when nothing is shown live, or when the live display
// does not tell its size.
inline constexpr DisplaySize DefaultDisplaySize{25, 80};

// Standard output is a terminal (console) on which the screen is drawn live.
bool DisplayIsLive();
// The live display's size when the program starts; DefaultDisplaySize when it
// cannot be told.
DisplaySize LiveDisplaySize();
// Takes, at the start, the memory that drawing the whole screen of rows by cols
// cells takes, so that no repaint needs any later (may throw std::bad_alloc).
void PrepareLiveDisplay(int rows, int cols);
// Hides the live display's cursor (at the start of the run).
void HideCursor();
// Draws rows of the screen model on the live display. cells holds rows * cols bytes,
// row after row; row r (from 1) is drawn when paintRow[r - 1] is set, each byte as
// its code page 437 glyph, so no byte can act as a control. clearFirst clears the
// whole display first.
void PaintRows(const char* cells, int rows, int cols, const std::vector<char>& paintRow, bool clearFirst);
// Puts the live display's cursor at row, col (from 1) and shows it.
void ShowCursorAt(int row, int col);
// Moves the live display's cursor to the start of the next line, scrolling when it
// stands on the bottom row (at an ending, so that the prompt starts a line).
void MoveToNextLine();
// True once after the display was resized, the program was continued from a stop, or
// it was brought to the foreground: the terminal may no longer show what was drawn,
// so it must be cleared and every row drawn again.
bool DisplayDisturbed();
// Writes text to standard output as it is (the plain display), ignoring failures.
void WritePlain(std::string_view text);

// ----- The keyboard (standard input) -----

// One key as the PC BIOS gave it: one byte for a key that gives a character
// (Escape 27, Enter 13, Ctrl+C 3), or two, 0 and a scan code, for one that does not.
struct Key {
    char bytes[2];
    unsigned char length;
};

// Standard input is a terminal (console) that keys can come from.
bool KeysFromTerminal();
// Takes the keys typed so far, without waiting, oldest first, and stores up to max
// of them in keys; gives how many. An Escape that may start a sequence whose rest
// has not come yet is given at a later call, once the rest has come or the escape
// delay has passed. Takes the terminal's key mode first where it is not in force (at
// the first call, after a stop and continue), and neither reads nor changes the
// terminal while this process is not in its foreground.
std::size_t ReadKeys(Key* keys, std::size_t max);
// Discards the keys waiting in the terminal (on the break key).
void DiscardKeys();

// ----- Files -----

// A file opened by this layer: a file descriptor on POSIX, a HANDLE on Windows.
struct File {
    std::intptr_t handle = -1;
    bool IsOpen() const { return handle != -1; }
};

// A write or read that waited was interrupted by a break request.
inline constexpr int Interrupted = -1;
// A write that has waited a few milliseconds for a slow output and is not finished:
// the caller keeps the display and the keys going meanwhile, then writes the rest.
inline constexpr int StillWaiting = -2;

// The longest name a file can be found or created under.
inline constexpr std::size_t NameLimit = 255;

// Sets matches when a regular file (or a link to one) matches name, which may hold
// "?" and "*" in its last component; directories, devices, FIFOs and hidden files
// never match. Letters a to z match either case. A folder that cannot be searched
// as far as the answer needs (a listing that fails) gives its error number.
int RegularFileMatches(std::string_view name, bool& matches);
// Opens for reading the first regular file, in the order names are looked up, that
// name (no wildcards) stands for; never waits, never opens anything else.
int OpenInput(std::string_view name, File& file);
// Creates the output listing under name, or empties the existing file it stands for;
// never waits (a FIFO with no reader gives 71).
int CreateOutput(std::string_view name, File& file);
// True when name stands for the same file as input (same device and inode; same
// volume and file index).
bool SameFile(File input, std::string_view name);
// The true size of the file in bytes (0 for a device).
std::int64_t FileSize(File file);
// Reads up to size bytes; got is 0 at the end of the file.
int Read(File file, char* to, std::size_t size, std::size_t& got);
// Writes size bytes; put tells how many the system took. A write that takes fewer
// than it was given gives 61; a break request while it waits (a slow device, a full
// pipe) gives Interrupted, put telling what was taken before it. A write that waits
// may also give StillWaiting, put telling what was taken so far.
int Write(File file, const char* from, std::size_t size, std::size_t& put);
void Close(File& file);
// Closes the output listing once everything is handed over: what the system still
// holds of it goes to the disk first (a disk file's buffers on Windows), and a
// failure of that or of the close gives its error number, so that a write that
// fails late (on a network share) is still reported.
int CloseWritten(File& file);

}  // namespace sys

// The program itself, above this layer (driver/main.cpp). The process's entry point
// belongs to this layer (main, or wmain on Windows): it calls this with the
// arguments after the program's name as byte strings (on Windows converted from
// what was typed to code page 437) and ends the process with the status it gives.
int ProgramMain(const std::vector<std::string>& arguments);
