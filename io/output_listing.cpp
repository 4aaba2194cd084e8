#include "io/output_listing.hpp"

#include "io/console.hpp"
#include "io/keyboard.hpp"

namespace {

// The output of one line fits after less than a piece.
constexpr std::size_t OutputBufferSize = OutputPiece + LineOutputMax;

void CheckName(View name, const Loc& where)
{
    if (name.empty() || name.find_first_of("*?") != View::npos) RuntimeErrorStop(64, where);
}

// Hands the first count bytes of what waits to the system and keeps the rest. What
// the file system took stays written; after a refusal nothing more is written. While
// a slow output takes nothing more, the display is kept up and the keys are read:
// Escape gives the write up as a break does. Gives the error number of a refusal
// (now or before), or sys::Interrupted when a break or Escape came while the write
// waited.
int Flush(OutputListing& out, std::size_t count)
{
    if (out.refused != 0 || out.abandoned) return out.refused;
    char* const bytes = out.pending.bytes.get();
    std::size_t written = 0;
    int error = 0;
    for (;;) {
        std::size_t put = 0;
        error = sys::Write(out.file, bytes + written, count - written, put);
        written += put;
        if (error != sys::StillWaiting) break;
        KeepDisplayUp();
        if (EscapeTyped()) {
            error = sys::Interrupted;
            break;
        }
    }
    if (error == sys::Interrupted) {
        // What the system took goes; the rest is never written.
        out.abandoned = true;
        return error;
    }
    out.refused = error;
    // After a refusal nothing that waits is kept.
    if (error != 0) count = out.pending.used;
    out.pending.Drop(count);
    return error;
}

// Ends the run when Flush gave an error: quietly after a break or Escape (the break
// is acted on as at a print item), with the error number otherwise.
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
    // The buffer comes first: a run that cannot get it stops before an existing
    // listing is emptied.
    out.pending.Reserve(OutputBufferSize);
    if (const int error = sys::CreateOutput(name, out.file); error != 0) RuntimeErrorStop(error, where);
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
