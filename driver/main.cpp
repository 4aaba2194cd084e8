#include <new>

#include "driver/driver.hpp"
#include "driver/finish.hpp"

int main(int argc, char** argv)
{
    RunState run;
    StartRun(argc, argv);
    RunEnd end{0};
    try {
        RunDriver(run);
    } catch (const RunEnd& stop) {
        end = stop;
    } catch (const std::bad_alloc&) {
        end = RunEnd{7, 7, LocationNumber(Loc::current())};
    }
    return FinishRun(run, end);
}
