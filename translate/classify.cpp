#include "translate/translate.hpp"

#include "text/console.hpp"

namespace {

const Str ContinuationLead = Space(28) + "|";

}  // namespace

void ClassifyLine(RunState& run)
{
    // The first character, an empty line counting as one that begins with an
    // ordinary character. Taken without appending to the line, so that a line of
    // the longest length allowed is handled like any other.
    const unsigned char first = run.currentLine.empty() ? 'x' : static_cast<unsigned char>(run.currentLine[0]);
    if (first == ' ' || first > 126) {
        TranslateOtherLine(run);
        return;
    }
    if (Mid(run.currentLine, 30, 1) != " ") ReportNotPcbFormat(run);
    TranslateEntry(run);
}

void TranslateOtherLine(RunState& run)
{
    View line = run.currentLine;
    if (Left(line, 29) == ContinuationLead) {
        run.continueMode = 1;
        line = Mid(line, 30);
    }
    if (run.continueMode == 0) {
        WriteText(*run.output, ";");
        WriteText(*run.output, line);
    } else {
        WriteText(*run.output, "!>");
        WriteText(*run.output, LTrim(line));
    }
    WriteLineEnd(*run.output);
}

void ReportNotPcbFormat(RunState& run)
{
    PrintText(run.currentLine);
    PrintLineEnd();
    PrintText(run.caretLine);
    PrintLineEnd();
    PrintText("Error: line");
    PrintNumber(run.lineCount);
    PrintText("not PCB format.");
    PrintLineEnd();
    EndProgram(1);
}
