#pragma once

#include <cstddef>

#include "driver/run_state.hpp"

// The program's run, from the banner to "Done.": ends by throwing RunEnd.
[[noreturn]] void RunDriver();

// The steps of handling a line, shared with the translation ahead.
// Counts the line just read, shows the count and takes a key: true on the Escape key.
bool CountLine(RunState& run);
// Counts all but the last of the given number of lines at once, where that shows and
// does exactly what counting them one by one without a break would; gives how many it
// counted.
std::size_t CountLinesAtOnce(RunState& run, std::size_t lines);
// Ends the run on the Escape key, the listings closed with everything written so far.
[[noreturn]] void StopOnEscape();
// Reads the next line, counts it, takes a key and translates the line.
void HandleNextLine(RunState& run);
