#include "translate/translate.hpp"

#include "translate/words.hpp"

namespace {

// 28 blanks and "|".
constexpr std::size_t ContinuationLeadLength = 29;

// The line begins with 28 blanks and "|". Compared a word at a time (the last word
// overlapping the one before), the same as comparing the 29 characters: XX % less
// time.
bool IsContinuationLine(View line)
{
    const char* from = line.data();
    return line.size() >= ContinuationLeadLength && WordAt(from) == WordOf("        ") &&
           WordAt(from + 8) == WordOf("        ") && WordAt(from + 16) == WordOf("        ") &&
           WordAt(from + 21) == WordOf("       |");
}

}  // namespace

LineKind TranslateLine(Translation& t, View line)
{
    if (IsOtherLine(line)) return TranslateOtherLine(t, line);
    if (!IsEntryLine(line)) return LineKind::NotPcbFormat;
    TranslateEntry(t, line);
    return LineKind::Entry;
}

LineKind TranslateOtherLine(Translation& t, View line)
{
    if (IsContinuationLine(line)) {
        t.descriptionMode = true;
        line.remove_prefix(ContinuationLeadLength);
    }
    char* to = t.out->End();
    if (t.descriptionMode) {
        to = Put(Put(to, "!>"), LTrim(line));
    } else {
        to = Put(Put(to, ";"), line);
    }
    t.out->Advance(Put(to, "\r\n"));
    return t.descriptionMode ? LineKind::Description : LineKind::Comment;
}
