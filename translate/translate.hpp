// Translating one listing line: what kind of line it is, and the output lines it
// gives.
#pragma once

#include "driver/run_state.hpp"

// Handles run.currentLine: writes its output lines, or reports a line not in
// PCBoard layout and ends the run with status 1.
void ClassifyLine(RunState& run);
void TranslateOtherLine(RunState& run);
[[noreturn]] void ReportNotPcbFormat(RunState& run);

// A file-entry line with a blank in column 30.
void TranslateEntry(RunState& run);
