// Translating one listing line: what kind of line it is, and the output lines it
// gives.
#pragma once

#include "driver/run_state.hpp"

// A line led by a blank or by a byte above 126 is no file entry: a description line
// or a comment. An empty line counts as one led by an ordinary character.
inline bool IsOtherLine(View line)
{
    const unsigned char first = line.empty() ? 'x' : static_cast<unsigned char>(line[0]);
    return first == ' ' || first > 126;
}
// Any other line must be a file entry, with a blank in column 30.
inline bool IsEntryLine(View line) { return line.size() >= 30 && line[29] == ' '; }

// Handles run.currentLine: writes its output lines, or reports a line not in
// PCBoard layout and ends the run with status 1.
void ClassifyLine(RunState& run);
void TranslateOtherLine(RunState& run);
[[noreturn]] void ReportNotPcbFormat(RunState& run);

// A file-entry line with a blank in column 30.
void TranslateEntry(RunState& run);
