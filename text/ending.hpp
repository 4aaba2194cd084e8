// Ending the run: every way the run stops unwinds to main as a RunEnd, so that one
// place flushes and closes the listings, restores the terminal and sets the status.
#pragma once

#include <cstdint>
#include <source_location>

using Loc = std::source_location;

struct RunEnd {
    int status;         // the exit status of the process
    bool fromRuntimeError;  // the run-time error report is already on the screen
};

// A number that tells the call sites of the program apart: the source file's
// number times 10,000 plus the line of the call.
std::uint32_t LocationNumber(const Loc& where);

// Ends the run with the given exit status; files are closed on the way out.
[[noreturn]] void EndProgram(int status);

// Prints the run-time error report for errorNumber at the caller's location and
// ends the run with the error number as exit status.
[[noreturn]] void RuntimeErrorStop(int errorNumber, const Loc& where = Loc::current());

// Only the report, without ending: used when closing the listings fails while the
// run is already ending.
void PrintRuntimeErrorReport(int errorNumber, std::uint32_t location);
