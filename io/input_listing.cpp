#include "io/input_listing.hpp"

#include <cstring>

namespace {

// Room for the start of a line carried over from the block before: at most the
// longest line, as a longer one stops the run before the next block is read.
constexpr std::size_t CarriedMax = MaxStringLength;
// The byte 26 after the loaded bytes and the rest of the 64 bytes the scan may look
// at from it.
constexpr std::size_t ScanPadding = 64;

// Puts the scan at from, the first byte it has not looked at.
void ScanFrom(InputListing& in, const char* from)
{
    in.scan.chunk = from;
    in.scan.marks = LowByteMarks(from);
}

// Moves the bytes from keep on (the start of a line not yet read whole, the next
// unread byte) to the front and reads the next block after them; the scan goes on at
// the first byte read. A LF that starts the block after a CR that ended the last one
// belongs to that CR's line end and is passed.
void LoadBlock(InputListing& in, const char* keep, const Loc& where)
{
    char* const buffer = in.buffer.get();
    const auto kept = static_cast<std::size_t>(in.end - keep);
    const bool afterCr = kept == 0 && keep > buffer && keep[-1] == '\r';
    if (kept > 0) std::memmove(buffer, keep, kept);
    std::size_t got = 0;
    if (const int error = sys::Read(in.file, buffer + kept, in.blockSize, got); error != 0) RuntimeErrorStop(error, where);
    char* const end = buffer + kept + got;
    end[0] = 26;
    std::memset(end + 1, 0, ScanPadding - 1);
    in.end = end;
    in.lastBlock = got == 0;
    in.scan.next = buffer;
    if (afterCr && buffer[0] == '\n') ++in.scan.next;
    ScanFrom(in, std::max<const char*>(buffer + kept, in.scan.next));
}

// The text ends at the byte 26 at stop; the scan stays at it.
void EndTextAt(InputListing& in, const char* stop)
{
    in.end = stop;
    in.lastBlock = true;
    in.scan.chunk = stop;
    in.scan.marks = 1;
}

}  // namespace

bool FileExists(View name, const Loc& where)
{
    if (name.size() > sys::NameLimit) return false;
    Str pattern(name);
    if (!pattern.empty() && (pattern.back() == ':' || pattern.back() == '\\')) pattern += "*.*";
    bool matches = false;
    if (const int error = sys::RegularFileMatches(pattern, matches); error != 0) RuntimeErrorStop(error, where);
    return matches;
}

void OpenInput(InputListing& in, View name, std::size_t blockSize, const Loc& where)
{
    if (name.empty() || name.find_first_of("*?") != View::npos) RuntimeErrorStop(64, where);
    in = InputListing{};
    if (const int error = sys::OpenInput(name, in.file); error != 0) RuntimeErrorStop(error, where);
    in.blockSize = blockSize;
    in.buffer = std::make_unique_for_overwrite<char[]>(CarriedMax + blockSize + ScanPadding);
    in.end = in.buffer.get();
    LoadBlock(in, in.end, where);
}

std::int64_t FileLength(const InputListing& in) { return sys::FileSize(in.file); }

View ReadLineAtStop(InputListing& in, const char* stop, Loc where)
{
    const bool lfEnds = in.lineEnds != LineEnds::Cr;
    for (;;) {
        const char* const start = in.scan.next;
        if (stop - start > MaxStringLength) RuntimeErrorStop(15, where);
        // A byte 26 before the end of the loaded bytes is the mark.
        if (stop < in.end) EndTextAt(in, stop);
        if (in.lastBlock) {
            if (stop == start) RuntimeErrorStop(62, where);
            in.scan.next = stop;
            return View(start, static_cast<std::size_t>(stop - start));
        }
        LoadBlock(in, start, where);
        View line;
        if (FindLineEnd(in.scan, lfEnds, line, stop)) return line;
    }
}

bool NextLineAtStop(InputListing& in, const char* stop, View& line, Loc where)
{
    if (stop == in.scan.next) {
        // A byte 26 where the line starts: the end of the text, or of the loaded bytes.
        if (AtEndAtMark(in, where)) return false;
        if (FindLineEnd(in.scan, in.lineEnds != LineEnds::Cr, line, stop)) return true;
    }
    line = ReadLineAtStop(in, stop, where);
    return true;
}

View ReadFirstLine(InputListing& in, Loc where)
{
    // Until a line end decides, a CR and a LF alike end the line.
    View line;
    const char* stop = nullptr;
    if (!FindLineEnd(in.scan, true, line, stop)) line = ReadLineAtStop(in, stop, where);
    const char end = line.data()[line.size()];
    if (end == '\r') in.lineEnds = LineEnds::Cr;
    if (end == '\n') in.lineEnds = LineEnds::CrOrLf;
    return line;
}

bool AtEndAtMark(InputListing& in, Loc where)
{
    for (;;) {
        if (in.scan.next < in.end) {
            EndTextAt(in, in.scan.next);
            return true;
        }
        if (in.lastBlock) return true;
        LoadBlock(in, in.scan.next, where);
        if (*in.scan.next != 26) return false;
    }
}

void CloseInput(InputListing& in)
{
    sys::Close(in.file);
    in = InputListing{};
}
