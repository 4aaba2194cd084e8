#include "translate/translate.hpp"

#include "text/console.hpp"

namespace {

// 28 blanks and "|".
constexpr View ContinuationLead = "                            |";
static_assert(ContinuationLead.size() == 29);

}  // namespace

void ClassifyLine(RunState& run)
{
    // The first character is taken without appending to the line, so that a line of
    // the longest length allowed is handled like any other.
    if (IsOtherLine(run.currentLine)) {
        TranslateOtherLine(run);
        return;
    }
    if (!IsEntryLine(run.currentLine)) ReportNotPcbFormat(run);
    TranslateEntry(run);
}

void TranslateOtherLine(RunState& run)
{
    View line = run.currentLine;
    if (line.starts_with(ContinuationLead)) {
        run.continueMode = 1;
        line.remove_prefix(ContinuationLead.size());
    }
    const bool description = run.continueMode != 0;
    if (description) line = LTrim(line);
    char* to = OutputRoom(*run.output, line.size() + 4);
    to = description ? Put(to, "!>") : Put(to, ";");
    to = Put(to, line);
    Written(*run.output, Put(to, "\r\n"));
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
