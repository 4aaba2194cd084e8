// Starting and ending the process around the driver.
#pragma once

#include "text/ending.hpp"
#include "text/strings.hpp"

// Keeps the arguments, installs the break signals, sets up the console and the
// keyboard.
void StartRun(int argc, char** argv);

// The text typed after the program's name: the arguments joined with one blank
// between each two, leading blanks removed.
Str CommandTail();

// The one place every ending goes through: writes out and closes the listings
// (a refused write still gives its run-time error report), gives the terminal back
// its settings, shows the final screen and returns the exit status.
int FinishRun(RunEnd end);
