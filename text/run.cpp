/*
 * Brackets the run: StartRun keeps the arguments that CommandTail joins, and FinishRun closes the
 * listings while the console can still show an error.
 */
#include "text/run.hpp"

#include "text/console.hpp"
#include "text/files.hpp"
#include "text/keyboard.hpp"

namespace {

int argumentCount = 0;
char** arguments = nullptr;

}  // namespace

void StartRun(int argc, char** argv)
{
    argumentCount = argc;
    arguments = argv;
    KeyboardStart();
    ConsoleStart();
}

Str CommandTail()
{
    Str tail;
    for (int i = 1; i < argumentCount; ++i) {
        if (i > 1) tail += ' ';
        tail += arguments[i];
    }
    return Str(LTrim(tail));
}

int FinishRun(RunEnd end)
{
    // After a run-time error, a failed close is not reported and the earlier status stands.
    if (const int error = CloseAllQuietly(); error != 0 && !end.fromRuntimeError) {
        PrintRuntimeErrorReport(error, LocationNumber(Loc::current()));
        end.status = error;
    }
    KeyboardRestore();
    ConsoleFinish();
    return end.status & 0xFF;
}
