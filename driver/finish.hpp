// Starting and ending the process around the driver.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "driver/run_state.hpp"
#include "runtime/ending.hpp"
#include "runtime/strings.hpp"

// Keeps the arguments (after the program's name), sets up the process, the console
// and the keyboard.
void StartRun(const std::vector<std::string>& arguments);

// The text typed after the program's name: the arguments joined with one blank
// between each two, leading blanks removed.
Str CommandTail();

// Prints the run-time error report: on the next row, "Error", the number,
// " at pgm-ctr:" and the location number.
void PrintRuntimeErrorReport(int errorNumber, std::uint32_t location);

// The one place every ending goes through: writes out and closes the listings (a
// refused write is reported instead of any other run-time error), prints the
// run-time error report, shows the final screen, gives the terminal back its
// settings and returns the exit status.
int FinishRun(RunState& run, RunEnd end);
