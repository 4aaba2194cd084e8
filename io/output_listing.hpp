// The output listing: its lines are collected in a buffer and written out in large
// blocks. At every ending it holds exactly the bytes of the lines handled before it
// (what a full disk refused excepted).
#pragma once

#include "io/input_listing.hpp"
#include "runtime/output_buffer.hpp"
#include "runtime/strings.hpp"
#include "sys/system.hpp"

struct OutputListing {
    sys::File file;
    OutputBuffer pending;   // written, not yet handed to the system
    int refused = 0;        // the error number of a refused write; nothing is written after it
    bool abandoned = false; // a break came while a write waited: nothing more is written
};

// May end the run: an empty name or one holding a wildcard stops with error 64.
// True when the name (as typed) stands for the open input listing itself.
bool IsSameFileAsInput(const InputListing& in, View name, const Loc& where = Loc::current());
// May end the run: creates the output listing under the name as typed, or empties
// the existing file it stands for; stops with the error number when it cannot.
void OpenOutput(OutputListing& out, View name, const Loc& where = Loc::current());
// May end the run: hands everything waiting to the system; a refused write stops
// the run with its error number, a break or Escape while the write waits ends it
// quietly.
// Cold: called once for hundreds of KB of output, it is kept out of the way of the
// line-by-line path.
[[gnu::cold]] void WriteOut(OutputListing& out, const Loc& where = Loc::current());
// The output is written in pieces of this size at offsets that are multiples of it,
// which a file system takes with the least work; the last write takes what is left.
inline constexpr std::size_t OutputPiece = 256 * 1024;
// May end the run, as WriteOut: writes the whole pieces that wait and keeps the rest.
[[gnu::cold]] void WritePieces(OutputListing& out, const Loc& where = Loc::current());
// Whether a whole piece waits: then there may be less room than the output of one
// listing line (LineOutputMax bytes) takes.
inline bool PieceWaits(const OutputListing& out) { return out.pending.used >= OutputPiece; }
// May end the run, as WriteOut: makes room for the output of one listing line: less
// than a piece waits after it.
inline void MakeRoomForLine(OutputListing& out, const Loc& where = Loc::current())
{
    if (PieceWaits(out)) WritePieces(out, where);
}
// May end the run, as MakeRoomForLine. WriteText appends the text's bytes (at most
// a string) to the output listing, WriteLineEnd the line end CR LF.
void WriteText(OutputListing& out, View text, const Loc& where = Loc::current());
void WriteLineEnd(OutputListing& out, const Loc& where = Loc::current());
// Writes out what waits and closes the file; gives the error number of a refused
// write (now or before) or of a failed close, or 0. A break or Escape while the write
// waits gives it up.
int CloseOutput(OutputListing& out);
