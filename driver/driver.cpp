#include "driver/driver.hpp"

#include <initializer_list>

#include "driver/ahead.hpp"
#include "driver/run_state.hpp"
#include "text/console.hpp"
#include "text/files.hpp"
#include "text/keyboard.hpp"
#include "text/run.hpp"
#include "translate/translate.hpp"

namespace {

// Prints each text as a print item of its own, then ends the console line.
void PrintLine(std::initializer_list<View> items = {})
{
    for (View item : items) PrintText(item);
    PrintLineEnd();
}

[[noreturn]] void PrintUsage()
{
    PrintLine();
    PrintLine({"Syntax: DIRXLATE <infile> <outfile>"});
    PrintLine();
    PrintLine({"Note: <infile> must have an @ as the first character of the file followed"});
    PrintLine({"      by the full correct path to the real file location. This version only"});
    PrintLine({"      supports PCBoard format FILES.BBS files and will abort otherwise."});
    PrintLine();
    EndProgram(1);
}

// Takes the two names from the command tail and checks them.
void SplitArguments(RunState& run)
{
    const Str tail = CommandTail();
    if (tail.empty()) PrintUsage();
    const std::int64_t p = Instr(1, tail, " ");
    if (p == 0) PrintUsage();
    run.inFile = UCase(LTrim(RTrim(Left(tail, p))));
    run.outSpelling = Str(LTrim(RTrim(Mid(tail, p))));
    run.outFile = UCase(run.outSpelling);
    if (Instr(1, run.outFile, " ") > 0) {
        PrintLine({"Error: too many parameters!"});
        EndProgram(1);
    }
    if (!FileExists(run.inFile)) {
        PrintLine({"Error: ", run.inFile, " file not found."});
        EndProgram(1);
    }
    PrintLine({"Reading: ", run.inFile});
    PrintLine({"Writing: ", run.outFile});
}

// Opens the input and takes basePath from its header line "@<path>".
void ReadHeaderLine(RunState& run)
{
    PrintLine();
    run.input = &OpenInput(run.inFile);
    if (FileLength(*run.input) < 1) {
        PrintLine({"Error: input file is empty."});
        EndProgram(1);
    }
    run.currentLine = ReadLine(*run.input);
    if (Left(run.currentLine, 1) != "@") {
        PrintLine({"Error: First line of file must be '@<path>'"});
        EndProgram(1);
    }
    run.basePath = Str(Mid(UCase(LTrim(RTrim(run.currentLine))), 2));
    if (Right(run.basePath, 1) != "\\") run.basePath = Concat(run.basePath, "\\");
    PrintLine({"Path: ", run.basePath});
}

constexpr std::int64_t ProgressRow = 7;
constexpr View ProgressText = " lines translated.";

void ShowProgress(const RunState& run)
{
    PrintNumberLine(ProgressRow, run.lineCount, ProgressText);
}

}  // namespace

bool CountLine(RunState& run)
{
    run.lineCount += 1;
    ShowProgress(run);
    return PollKey() == "\x1b";
}

std::size_t CountLinesAtOnce(RunState& run, std::size_t lines)
{
    // Counting them one by one would only write growing numbers over the same cells,
    // test a break flag that is not set and poll for keys that cannot come.
    if (lines < 2 || BreakPending() || KeysFromTerminal()) return 0;
    const auto counted = run.lineCount + static_cast<std::int64_t>(lines) - 1;
    if (!PlaceNumberLine(ProgressRow, counted, ProgressText)) return 0;
    run.lineCount = counted;
    return lines - 1;
}

void StopOnEscape()
{
    CloseAll();
    EndProgram(0);
}

void HandleNextLine(RunState& run)
{
    run.currentLine = ReadLine(*run.input);
    if (CountLine(run)) StopOnEscape();
    ClassifyLine(run);
}

void RunDriver()
{
    RunState run;
    run.caretLine = Concat(Space(29), "^");
    ClearScreen();
    PrintLine({" DIRXLATE FILES.DIR format translator. Version 950512"});
    PrintLine();
    SplitArguments(run);
    ReadHeaderLine(run);
    if (IsSameFileAsInput(*run.input, run.outFile)) {
        PrintLine({"Error: input and output are the same file."});
        EndProgram(1);
    }
    run.output = &OpenOutput(run.outFile, run.outSpelling);
    run.continueMode = 0;
    run.lineCount = 0;
    TranslateAhead(run);
    while (!AtEnd(*run.input)) HandleNextLine(run);
    CloseAll();
    PrintLine({"Done."});
    EndProgram(0);
}
