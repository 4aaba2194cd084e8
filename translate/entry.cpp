#include "translate/translate.hpp"

namespace {

// A description shorter than this goes out whole on the entry line.
constexpr std::int64_t CutFrom = 50;
// A remainder longer than this is cut again; up to this long it is the last piece.
constexpr std::int64_t LastPieceMax = 40;
// A piece is cut from this many characters of the remainder.
constexpr std::int64_t PieceMax = 39;

// Completes the entry line with the first piece, or writes a description line.
void WritePiece(RunState& run, View piece, bool& firstPieceWritten)
{
    if (firstPieceWritten) WriteText(*run.output, "!>");
    WriteText(*run.output, LTrim(RTrim(piece)));
    WriteLineEnd(*run.output);
    firstPieceWritten = true;
}

// Cuts the description into pieces at the last blank among the first 39 characters
// of what remains, while more than 40 remain. The pieces are found by position, so
// the work is linear in the description's length.
void WrapDescription(RunState& run, View descText, bool& firstPieceWritten)
{
    // More than 40 characters remain, so the cuts below stay inside descText.
    while (descText.size() > static_cast<std::size_t>(LastPieceMax)) {
        const auto blank = descText.substr(0, PieceMax).rfind(' ');
        // With no blank to cut at, the piece is the first 39 characters.
        const std::size_t pieceLength = blank == View::npos ? PieceMax : blank + 1;
        WritePiece(run, descText.substr(0, pieceLength), firstPieceWritten);
        descText.remove_prefix(pieceLength);
    }
    if (Len(descText) > 0) WritePiece(run, descText, firstPieceWritten);
}

}  // namespace

void TranslateEntry(RunState& run)
{
    const View line = run.currentLine;
    // The name up to its first blank, that blank included (none: empty; npos + 1 is 0).
    const View entryName = line.substr(0, line.find(' ') + 1);
    const View columnBlock = Mid(line, 13, 18);
    const View descText = Mid(line, 31);
    TextFile& out = *run.output;
    WriteText(out, run.basePath);
    WriteText(out, entryName);
    WriteText(out, columnBlock);
    WriteText(out, entryName);
    WriteText(out, " ");
    bool firstPieceWritten = false;
    if (Len(descText) < CutFrom) {
        WriteText(out, LTrim(RTrim(descText)));
        WriteLineEnd(out);
        run.continueMode = 1;
        return;
    }
    WrapDescription(run, descText, firstPieceWritten);
}
