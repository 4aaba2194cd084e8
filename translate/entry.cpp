#include "translate/translate.hpp"

namespace {

// A description shorter than this goes out whole on the entry line.
constexpr std::size_t CutFrom = 50;
// A remainder longer than this is cut again; up to this long it is the last piece.
constexpr std::size_t LastPieceMax = 40;
// A piece is cut from this many characters of the remainder.
constexpr std::size_t PieceMax = 39;

// Writes a piece, trimmed of blanks at both ends, and a line end: the first piece
// completes the entry line, every later one is a description line "!>...".
void WritePiece(OutputBuffer& out, View piece, bool& firstPieceWritten)
{
    char* to = out.End();
    if (firstPieceWritten) to = Put(to, "!>");
    out.Advance(Put(Put(to, LTrim(RTrim(piece))), "\r\n"));
    firstPieceWritten = true;
}

// Cuts the description into pieces at the last blank among the first 39 characters
// of what remains, while more than 40 remain; with no blank there, the piece is the
// first 39 characters. The pieces are found by position, so the work is linear in
// the description's length.
void WrapDescription(OutputBuffer& out, View descText, bool& firstPieceWritten)
{
    while (descText.size() > LastPieceMax) {
        const std::size_t blank = descText.substr(0, PieceMax).rfind(' ');
        const std::size_t pieceLength = blank == View::npos ? PieceMax : blank + 1;
        WritePiece(out, descText.substr(0, pieceLength), firstPieceWritten);
        descText.remove_prefix(pieceLength);
    }
    if (!descText.empty()) WritePiece(out, descText, firstPieceWritten);
}

}  // namespace

void TranslateEntry(Translation& t, View line)
{
    // The name up to its first blank, that blank included.
    const View entryName = Left(line, Instr(1, line, " "));
    const View columnBlock = Mid(line, 13, 18);
    const View descText = Mid(line, 31);
    OutputBuffer& out = *t.out;
    char* to = Put(out.End(), t.basePath);
    to = Put(to, entryName);
    to = Put(to, columnBlock);
    to = Put(to, entryName);
    out.Advance(Put(to, " "));
    bool firstPieceWritten = false;
    if (descText.size() < CutFrom) {
        WritePiece(out, descText, firstPieceWritten);
        t.descriptionMode = true;
        return;
    }
    WrapDescription(out, descText, firstPieceWritten);
}
