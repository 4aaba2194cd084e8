#include "driver/driver.hpp"

#include <initializer_list>

#include "driver/finish.hpp"
#include "io/console.hpp"
#include "io/keyboard.hpp"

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
    run.inSpelling = Str(LTrim(RTrim(Left(tail, p))));
    run.inFile = UCase(run.inSpelling);
    run.outSpelling = Str(LTrim(RTrim(Mid(tail, p))));
    run.outFile = UCase(run.outSpelling);
    if (Instr(1, run.outFile, " ") > 0) {
        PrintLine({"Error: too many parameters!"});
        EndProgram(1);
    }
    if (!FileExists(run.inSpelling)) {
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
    OpenInput(run.input, run.inSpelling, run.inputBlockSize);
    if (FileLength(run.input) < 1) {
        PrintLine({"Error: input file is empty."});
        EndProgram(1);
    }
    const View currentLine = ReadLine(run.input);
    if (Left(currentLine, 1) != "@") {
        PrintLine({"Error: First line of file must be '@<path>'"});
        EndProgram(1);
    }
    Str& basePath = run.translation.basePath;
    basePath = Str(Mid(UCase(LTrim(RTrim(currentLine))), 2));
    if (Right(basePath, 1) != "\\") basePath = Concat(basePath, "\\");
    PrintLine({"Path: ", basePath});
}

constexpr std::int64_t ProgressRow = 7;
constexpr View ProgressText = " lines translated.";

// The place that draws the progress row: a screen without that row stops there with
// error 5.
Loc ProgressPlace() { return Loc::current(); }

// The lines after the header line: each is read, counted, its count shown, a key
// taken (Escape ends the run with the listings closed) and the line translated.
// Where no key can come and the screen is not live, the counts whose progress line
// only takes the cells of the one before are not shown one by one: the last of them
// is put in when the next would not fit them, before the next block of the listing
// is read, before a write and before any ending, so that every ending sees the
// screen it would have seen. A break is acted on there at the latest, as if it had
// come a few lines later.
void TranslateLines(RunState& run)
{
    InputListing& in = run.input;
    const bool lfEnds = in.lineEnds != LineEnds::Cr;
    const bool keys = KeysCanCome();
    std::int64_t count = 0;
    std::int64_t shown = 0;   // the count shown last
    std::int64_t showAt = 1;  // the next count shown as soon as it is counted
    // The count put into the progress line held, where it was not shown.
    const auto catchUp = [&run, &count, &shown] {
        if (count == shown) return;
        shown = count;
        run.lineCount = count;
        HoldProgressNumber(count);
    };
    for (;;) {
        View line;
        const char* stop = nullptr;
        if (!FindLineEnd(in.scan, lfEnds, line, stop)) [[unlikely]] {
            catchUp();
            // Where the next count is shown, its print acts on a break, as at every line;
            // where counts are held, the break is acted on here.
            if (count + 1 < showAt) TestBreak();
            if (!NextLineAtStop(in, stop, line, Loc::current())) break;
        }
        if (count + 1 < showAt) {
            // Fast path: equals PrintNumberLine for the count; 17 % fewer instructions on the mixed listing.
            ++count;
        } else {
            catchUp();
            shown = ++count;
            run.lineCount = count;
            PrintNumberLine(ProgressRow, count, ProgressText, ProgressPlace());
            if (keys && PollKey() == "\x1b") {
                CloseAll(run);
                EndProgram(0);
            }
            const std::int64_t held = keys ? 0 : ProgressHeldBelow(ProgressRow, ProgressText);
            showAt = held > count ? held : count + 1;
        }
        if (PieceWaits(run.output)) {
            catchUp();
            WritePieces(run.output);
        }
        const LineFence fence(line);
        if (TranslateLine(run.translation, line) == LineKind::NotPcbFormat) {
            catchUp();
            ReportNotPcbFormat(run, line);
        }
    }
    run.lineCount = count;
}

}  // namespace

void ReportNotPcbFormat(RunState& run, View currentLine)
{
    // The lines before it are written first: a refused write is reported instead.
    WriteOut(run.output);
    PrintLine({currentLine});
    PrintLine({run.caretLine});
    PrintText("Error: line");
    PrintNumber(run.lineCount);
    PrintLine({"not PCB format."});
    EndProgram(1);
}

void CloseAll(RunState& run, const Loc& where)
{
    // An Escape while the last lines wait to be written ends the run as a break does.
    WriteOut(run.output, where);
    CloseInput(run.input);
    if (const int refused = CloseOutput(run.output); refused != 0) RuntimeErrorStop(refused, where);
}

void RunDriver(RunState& run)
{
    run.caretLine = Concat(Space(29), "^");
    ClearScreen();
    PrintLine({" DIRXLATE FILES.DIR format translator. Version 950512"});
    PrintLine();
    SplitArguments(run);
    ReadHeaderLine(run);
    if (IsSameFileAsInput(run.input, run.outSpelling)) {
        PrintLine({"Error: input and output are the same file."});
        EndProgram(1);
    }
    // A listing with a line to count on a screen without the progress row stops as its
    // first count would, before an existing output listing is emptied for nothing.
    if (ScreenRows() < ProgressRow && !AtEnd(run.input)) RuntimeErrorStop(5, ProgressPlace());
    OpenOutput(run.output, run.outSpelling);
    run.translation.out = &run.output.pending;
    run.translation.descriptionMode = false;
    run.lineCount = 0;
    TranslateLines(run);
    CloseAll(run);
    PrintLine({"Done."});
    EndProgram(0);
}
