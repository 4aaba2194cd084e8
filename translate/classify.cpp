/*
 * Tells entries from other lines by the first byte and column 30, and writes the others out itself
 * as comment or description lines.
 */
#include "translate/translate.hpp"

namespace {

// 28 blanks and "|".
constexpr View ContinuationLead = "                            |";
static_assert(ContinuationLead.size() == 29);

}  // namespace

LineKind TranslateLine(Translation& t, View line)
{
    // Must come first: a continuation line with a blank after its bar would also pass IsEntryLine.
    if (IsOtherLine(line)) return TranslateOtherLine(t, line);
    if (!IsEntryLine(line)) return LineKind::NotPcbFormat;
    TranslateEntry(t, line);
    return LineKind::Entry;
}

LineKind TranslateOtherLine(Translation& t, View line)
{
    if (line.starts_with(ContinuationLead)) {
        // Stays set, so later lines without the lead become descriptions too.
        t.descriptionMode = true;
        line.remove_prefix(ContinuationLead.size());
    }
    char* to = t.out->End();
    if (t.descriptionMode) {
        to = PutFromLine(Put(to, "!>"), LTrim(line));
    } else {
        to = PutFromLine(Put(to, ";"), line);
    }
    t.out->Advance(Put(to, "\r\n"));
    return t.descriptionMode ? LineKind::Description : LineKind::Comment;
}
