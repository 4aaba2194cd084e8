// The state of one run, owned by the driver and read by the line translation.
#pragma once

#include <cstdint>

#include "text/files.hpp"
#include "text/strings.hpp"

struct RunState {
    Str caretLine;        // 29 blanks and "^": marks column 30 under a refused line
    Str inFile;           // input name, upper-cased
    Str outFile;          // output name, upper-cased
    Str outSpelling;      // output name as typed, for creating a new file
    Str basePath;         // directory of the listed files, ending in "\"
    View currentLine;     // the input line being handled, without its line end (a view
                          // into the input's buffer, valid until the next read)
    std::int64_t lineCount = 0;
    std::int64_t continueMode = 0;  // 1: lines of no entry become description lines
    TextFile* input = nullptr;
    TextFile* output = nullptr;
};
