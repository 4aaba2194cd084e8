// For tests that call the program's operations in-process: a stop of the run is a
// RunEnd thrown to main.
#pragma once

#include <functional>
#include <optional>

#include "text/ending.hpp"

// The stop that op ended the run with; nothing when it returned.
inline std::optional<RunEnd> StopOf(const std::function<void()>& op)
{
    try {
        op();
    } catch (const RunEnd& end) {
        return end;
    }
    return std::nullopt;
}
