// The state of one run, owned by main and handled by the driver.
#pragma once

#include <cstdint>

#include "io/input_listing.hpp"
#include "io/output_listing.hpp"
#include "runtime/strings.hpp"
#include "translate/translate.hpp"

struct RunState {
    Str caretLine;    // 29 blanks and "^": marks column 30 under a refused line
    Str inFile;       // input name, upper-cased, as the screen shows it
    Str inSpelling;   // input name as typed, for finding the file
    Str outFile;      // output name, upper-cased, as the screen shows it
    Str outSpelling;  // output name as typed, for finding or creating the file
    std::int64_t lineCount = 0;
    std::size_t inputBlockSize = InputBlockSize;  // bytes asked for by each read of the input
    InputListing input;
    OutputListing output;
    Translation translation;  // basePath and the description mode
};
