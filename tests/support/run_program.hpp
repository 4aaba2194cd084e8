// Runs a built program as a real process for end-to-end tests: in a folder of its
// own, standard input from /dev/null (or a file), standard output a pipe. The POSIX
// program runs as it is (a cross build's under the emulator that runs the tests);
// the Windows program, when the build was given one, runs under wine, so that one
// table of cases checks both.
#pragma once

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/files.hpp"

// The builds of the program under test.
enum class Build { Posix, Windows };

// Posix, and Windows when the build knows a dirxlate.exe to run under wine.
const std::vector<Build>& Builds();
// "posix" or "windows", for test names.
std::string NameOf(Build build);
inline void PrintTo(Build build, std::ostream* os) { *os << NameOf(build); }

struct ProgramResult {
    int status = -1;       // exit status, or -1 when it did not exit normally
    int signal = 0;        // the signal that ended it, if any
    std::string display;   // what it wrote to standard output
};

struct ProgramOptions {
    std::string directory = ".";        // the folder it runs in
    std::string stdinPath = "/dev/null";
    Build build = Build::Posix;
    // The Windows program's OEM code page, which wine takes from the locale: 437 (the
    // US), 850 (Western Europe) or 866 (Russia); 0 leaves wine's own.
    int codePage = 0;
    // Runs in the child before exec (set limits, signal dispositions, ...). The child
    // starts with every signal at its default disposition and none blocked, as a
    // shell starts a command.
    std::function<void()> beforeExec;
    // Runs in the test while the program runs, given its process id; its standard
    // output is read once this has returned.
    std::function<void(int pid)> whileRunning;
};

// Path of the program under test (set by the build).
const std::string& ProgramPath(Build build = Build::Posix);
// The command that runs a build's program: its path, or wine and its path; the
// program of a cross build (POSIX on another machine) runs under its emulator.
std::vector<std::string> ProgramCommand(Build build);
// The emulator command that runs the POSIX program of a cross build (qemu-user with
// the target's loader), empty when it runs natively.
const std::vector<std::string>& Emulator();
bool UnderEmulator();

// The display with the location number of each run-time error report shown as "#":
// its value only has to tell call sites apart.
std::string WithoutLocation(const std::string& display);

// A program that misbehaves (writes without end, allocates in a loop) fails its test
// within bounds. A test reads at most this much of what it writes to its standard
// output, many times any final screen, and little enough that a comparison of what
// it read stays small (a diff of two texts takes their line counts multiplied). Each
// program under test gets at most this much memory: as its address space, or, in a
// build under AddressSanitizer, which reserves terabytes of address space at its
// start and hangs in its own report of an allocation that an address-space limit
// refused, as the memory AddressSanitizer maps beside its shadow (its mmap_limit_mb).
constexpr std::size_t MostReadFromProgram = std::size_t{64} << 10;
constexpr unsigned long long MostMemoryOfProgram = 4ULL << 30;
// The shell command that sets that bound for the programs a shell starts.
std::string LimitMemoryCommand();

// Fails the test (the program is ended, its display cut) when the program writes
// more than MostReadFromProgram to its standard output.
ProgramResult RunProgram(const std::vector<std::string>& args, const ProgramOptions& options = {});

// Options that run the program of a build in dir, with beforeExec run in the child.
ProgramOptions In(const TempDir& dir, std::function<void()> beforeExec = {});
ProgramOptions In(const TempDir& dir, Build build, std::function<void()> beforeExec = {});
