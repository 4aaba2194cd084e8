#include "translate/translate.hpp"

#include <algorithm>
#include <cstring>

namespace {

// A description shorter than this goes out whole on the entry line.
constexpr std::size_t CutFrom = 50;
// A remainder longer than this is cut again; up to this long it is the last piece.
constexpr std::size_t LastPieceMax = 40;
// A piece is cut from this many characters of the remainder.
constexpr std::size_t PieceMax = 39;

// Copies text to to and gives the end of the copy, as Put does. A text of at most
// Fixed bytes is copied with that fixed size, without a call: at least readable bytes
// can be read from the start of the text on, and to has room for Fixed bytes. The
// bytes copied past the text are not counted as written; what follows goes over them.
template <std::size_t Fixed>
char* PutShort(char* to, View text, std::size_t readable)
{
    if (text.size() > Fixed || readable < Fixed) return Put(to, text);
    std::memcpy(to, text.data(), Fixed);
    return to + text.size();
}

// Writes a piece, trimmed of blanks at both ends, and a line end: the first piece
// completes the entry line, every later one is a description line "!>...". At least
// readable bytes can be read from the start of the piece on.
void WritePiece(TextFile& out, View piece, std::size_t readable, bool& firstPieceWritten)
{
    const View text = LTrim(RTrim(piece));
    char* to = OutputRoom(out, std::max(text.size(), LastPieceMax) + 4);
    if (firstPieceWritten) to = Put(to, "!>");
    to = PutShort<LastPieceMax>(to, text, readable - static_cast<std::size_t>(text.data() - piece.data()));
    Written(out, Put(to, "\r\n"));
    firstPieceWritten = true;
}

// Cuts the description into pieces at the last blank among the first 39 characters
// of what remains, while more than 40 remain. The pieces are found by position, so
// the work is linear in the description's length.
void WrapDescription(TextFile& out, View descText, bool& firstPieceWritten)
{
    // More than 40 characters remain, so the cuts below stay inside descText.
    while (descText.size() > LastPieceMax) {
        const void* blank = memrchr(descText.data(), ' ', PieceMax);
        // With no blank to cut at, the piece is the first 39 characters.
        const std::size_t pieceLength =
            blank ? static_cast<std::size_t>(static_cast<const char*>(blank) - descText.data()) + 1 : PieceMax;
        WritePiece(out, descText.substr(0, pieceLength), descText.size(), firstPieceWritten);
        descText.remove_prefix(pieceLength);
    }
    if (!descText.empty()) WritePiece(out, descText, descText.size(), firstPieceWritten);
}

}  // namespace

void TranslateEntry(RunState& run)
{
    const View line = run.currentLine;
    // The name up to its first blank, that blank included.
    const View entryName = Left(line, Instr(1, line, " "));
    const View columnBlock = Mid(line, 13, 18);
    const View descText = Mid(line, 31);
    TextFile& out = *run.output;
    // The entry line up to its description: each part is at most a string long.
    constexpr std::size_t ShortName = 16;
    constexpr std::size_t BlockLength = 18;
    char* to = OutputRoom(out, run.basePath.size() + 2 * std::max(entryName.size(), ShortName) +
                                   std::max(columnBlock.size(), BlockLength) + 1);
    to = Put(to, run.basePath);
    to = PutShort<ShortName>(to, entryName, line.size());
    to = PutShort<BlockLength>(to, columnBlock, columnBlock.size());
    to = PutShort<ShortName>(to, entryName, line.size());
    Written(out, Put(to, " "));
    bool firstPieceWritten = false;
    if (descText.size() < CutFrom) {
        WritePiece(out, descText, descText.size(), firstPieceWritten);
        run.continueMode = 1;
        return;
    }
    WrapDescription(out, descText, firstPieceWritten);
}
