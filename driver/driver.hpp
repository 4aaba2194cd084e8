#pragma once

#include "driver/run_state.hpp"

// The program's run, from the banner to "Done.": ends by throwing RunEnd.
[[noreturn]] void RunDriver(RunState& run);

// Ends the run: writes out the lines before it (a refused write stops the run with
// its error number instead), then reports a listing line not in PCBoard layout,
// under it a mark at column 30 and the line's number, with exit status 1.
[[noreturn]] void ReportNotPcbFormat(RunState& run, View currentLine);

// Writes out and closes both listings; a refused write stops the run with its
// error number once both are closed.
void CloseAll(RunState& run, const Loc& where = Loc::current());
