// For tests that call the program's operations in-process: a stop of the run is a
// RunEnd thrown to main, where a run-time error's report is printed.
#pragma once

#include <functional>
#include <optional>

#include "driver/finish.hpp"
#include "runtime/ending.hpp"

// The stop that op ended the run with, its run-time error report printed as at the
// end of a run; nothing when it returned.
inline std::optional<RunEnd> StopOf(const std::function<void()>& op)
{
    try {
        op();
    } catch (const RunEnd& end) {
        if (end.errorNumber != 0) PrintRuntimeErrorReport(end.errorNumber, end.location);
        return end;
    }
    return std::nullopt;
}
