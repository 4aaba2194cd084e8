#include <new>

#include "driver/driver.hpp"
#include "driver/finish.hpp"
#include "sys/system.hpp"

int ProgramMain(const std::vector<std::string>& arguments)
{
    RunState run;
    StartRun(arguments);
    RunEnd end{0};
    try {
        RunDriver(run);
    } catch (const RunEnd& stop) {
        end = stop;
    } catch (const std::bad_alloc&) {
        end = RunEnd{7, 7, LocationNumber()};
    }
    return FinishRun(run, end);
}
