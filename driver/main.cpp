#include <new>

#include "driver/driver.hpp"
#include "text/run.hpp"

int main(int argc, char** argv)
{
    StartRun(argc, argv);
    RunEnd end{0, false};
    try {
        RunDriver();
    } catch (const RunEnd& stop) {
        end = stop;
    } catch (const std::bad_alloc&) {
        PrintRuntimeErrorReport(7, LocationNumber(Loc::current()));
        end = RunEnd{7, true};
    }
    return FinishRun(end);
}
