// Ending the run: every way the run stops unwinds to main as a RunEnd, so that one
// place writes out and closes the listings, prints the run-time error report, shows
// the final screen, gives the terminal back its settings and sets the status. The
// operations here only raise: nothing is printed on the way.
#pragma once

#include <cstdint>
#include <source_location>

using Loc = std::source_location;

struct RunEnd {
    int status;                  // the exit status of the process
    int errorNumber = 0;         // a run-time error to report at the end, or 0
    std::uint32_t location = 0;  // the place in the program it stopped at
};

// A number that tells the call sites of the program apart: the source file's
// number times 10,000 plus the line of the call.
std::uint32_t LocationNumber(const Loc& where);

// Ends the run with the given exit status.
[[noreturn]] void EndProgram(int status);

// Ends the run with the run-time error report for errorNumber at the caller's
// location; the error number is the exit status, so a listing that could not be
// translated never ends as a success.
[[noreturn]] void RuntimeErrorStop(int errorNumber, const Loc& where = Loc::current());
