/*
 * Sets up the process, gives the driver its command tail and turns a RunEnd into the exit status.
 * StartRun has to run before CommandTail, which reads the arguments it stored. FinishRun closes
 * the listings first, since a refused write can still change the error to report.
 */
#include "driver/finish.hpp"

#include <charconv>
#include <string>
#include <vector>

#include "io/console.hpp"
#include "io/keyboard.hpp"
#include "sys/system.hpp"

namespace {

std::vector<std::string> arguments;

void PlaceNumber(std::uint64_t n)
{
    // Room for the blank and the 20 digits of the largest 64-bit number.
    char text[24];
    text[0] = ' ';
    const auto end = std::to_chars(text + 1, text + sizeof text, n).ptr;
    PlaceText(View(text, static_cast<std::size_t>(end - text)));
}

}  // namespace

void StartRun(const std::vector<std::string>& typed)
{
    sys::Start(BreakFlag());
    arguments = typed;
    ConsoleStart();
}

Str CommandTail()
{
    Str tail;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const View blank = i > 0 ? " " : "";
        // Joined as strings are: a tail longer than the longest string stops with 15.
        if (Len(tail) + Len(blank) + Len(arguments[i]) > MaxStringLength) RuntimeErrorStop(15);
        tail.append(blank).append(arguments[i]);
    }
    // An empty first argument leaves a blank in front: "" and "X" join to " X", returned as "X".
    return Str(LTrim(tail));
}

void PrintRuntimeErrorReport(int errorNumber, std::uint32_t location)
{
    PrintLineEnd();
    PlaceText("Error");
    PlaceNumber(static_cast<std::uint64_t>(errorNumber));
    PlaceText(" at pgm-ctr:");
    PlaceNumber(location);
}

int FinishRun(RunState& run, RunEnd end)
{
    CloseInput(run.input);
    // A listing that could not be written is never reported as anything else.
    if (const int refused = CloseOutput(run.output); refused != 0 && end.errorNumber != refused) {
        end = RunEnd{refused, refused, LocationNumber()};
    }
    if (end.errorNumber != 0) PrintRuntimeErrorReport(end.errorNumber, end.location);
    ConsoleFinish();
    sys::RestoreTerminal();
    // Only the low eight bits are kept: 256 would return 0.
    return end.status & 0xFF;
}
