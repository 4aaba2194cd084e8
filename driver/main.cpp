#include <new>

#include "driver/driver.hpp"
#include "driver/finish.hpp"
#include "sys/system.hpp"

int ProgramMain(const std::vector<std::string>& arguments)
{
    RunState run;
    try {
        StartRun(arguments);
    } catch (const std::bad_alloc&) {
        // Without memory for its screen the run can show nothing: it ends with the
        // status of error 7 before it has touched a file.
        sys::RestoreTerminal();
        return sys::OutOfMemory;
    }
    RunEnd end{0};
    try {
        RunDriver(run);
    } catch (const RunEnd& stop) {
        end = stop;
    } catch (const std::bad_alloc&) {
        end = RunEnd{sys::OutOfMemory, sys::OutOfMemory, LocationNumber()};
    }
    return FinishRun(run, end);
}
