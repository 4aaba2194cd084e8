#include "io/output_listing.hpp"

#include <cstring>

#include "io/keyboard.hpp"

namespace {

// The output of one line fits after less than a piece.
constexpr std::size_t OutputBufferSize = OutputPiece + LineOutputMax;

void CheckName(View name, const Loc& where)
{
    if (name.empty() || name.find_first_of("*?") != View::npos) RuntimeErrorStop(64, where);
}

// Hands the first count bytes of what waits to the system and keeps the rest. What
// the file system took stays written; after a refusal nothing more is written. Gives
// the error number of a refusal (now or before), or sys::Interrupted when a break
// came while the write waited.
int Flush(OutputListing& out, std::size_t count)
{
    if (out.refused != 0 || out.abandoned) return out.refused;
    std::size_t put = 0;
    char* const bytes = out.pending.bytes.get();
    const int error = sys::Write(out.file, bytes, count, put);
    if (error == sys::Interrupted) {
        // What the system took goes; the rest is never written.
        out.abandoned = true;
        return error;
    }
    out.refused = error;
    // After a refusal nothing that waits is kept.
    if (error != 0) count = out.pending.used;
    out.pending.used -= count;
    std::memmove(bytes, bytes + count, out.pending.used);
    return error;
}

// Ends the run when Flush gave an error: quietly after a break, with the error
// number otherwise.
void StopFor(int error, const Loc& where)
{
    if (error == sys::Interrupted) {
        TestBreak();
        EndProgram(0);
    }
    if (error != 0) RuntimeErrorStop(error, where);
}

}  // namespace

bool IsSameFileAsInput(const InputListing& in, View name, const Loc& where)
{
    CheckName(name, where);
    return sys::SameFile(in.file, name);
}

void OpenOutput(OutputListing& out, View name, const Loc& where)
{
    CheckName(name, where);
    out = OutputListing{};
    if (const int error = sys::CreateOutput(name, out.file); error != 0) RuntimeErrorStop(error, where);
    out.pending.bytes = std::make_unique_for_overwrite<char[]>(OutputBufferSize);
    out.pending.capacity = OutputBufferSize;
}

void WriteOut(OutputListing& out, const Loc& where)
{
    if (out.pending.used > 0) StopFor(Flush(out, out.pending.used), where);
}

void WritePieces(OutputListing& out, const Loc& where)
{
    StopFor(Flush(out, out.pending.used - out.pending.used % OutputPiece), where);
}

void WriteText(OutputListing& out, View text, const Loc& where)
{
    MakeRoomForLine(out, where);
    out.pending.Advance(Put(out.pending.End(), text));
}

void WriteLineEnd(OutputListing& out, const Loc& where) { WriteText(out, "\r\n", where); }

int CloseOutput(OutputListing& out)
{
    if (!out.file.IsOpen()) return out.refused;
    if (out.pending.used > 0) Flush(out, out.pending.used);
    const int closing = sys::CloseWritten(out.file);
    const int refused = out.refused != 0 ? out.refused : closing;
    out = OutputListing{};
    out.refused = refused;
    return refused;
}
