// Translating ahead: while this thread counts the lines, shows the progress and takes
// the keys, whole blocks of lines are translated on worker threads, so that a long
// listing is not held up by the translation of its lines one after another.
#pragma once

#include "driver/run_state.hpp"

// Handles the listing's lines from the next one on, as the line-by-line run would,
// for as long as the input gives whole blocks of lines: returns at the end of the
// input, or at once when the listing is small or no worker thread can be had. Every
// ending on the way leaves the output listing exactly as the line-by-line run would.
void TranslateAhead(RunState& run);
