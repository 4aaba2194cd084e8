#include "io/input_listing.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// Room for the start of a line carried over from the block before: at most the
// longest line, as a longer one stops the run before the next block is read.
constexpr std::size_t CarriedMax = MaxStringLength;
// The bytes of the buffer: the carried part, a block and the scan's padding.
std::size_t BufferSize(const InputListing& in) { return CarriedMax + in.blockSize + ScanPadding; }

// Puts the scan at from, the first byte it has not looked at.
void ScanFrom(InputListing& in, const char* from)
{
    const auto offset = static_cast<std::size_t>(from - in.buffer);
    in.scan.chunk = in.buffer + offset / 64 * 64;
    in.scan.word = in.marks.get() + offset / 64;
    in.scan.marks = *in.scan.word & ~std::uint64_t{0} << offset % 64;
}

// Moves the bytes from keep on (the start of a line not yet read whole, the next
// unread byte) to the front and reads the next block after them; the scan goes on at
// the first byte read. A LF that starts the block after a CR that ended the last one
// belongs to that CR's line end and is passed.
void LoadBlock(InputListing& in, const char* keep, const Loc& where)
{
    char* const buffer = in.buffer;
    const auto kept = static_cast<std::size_t>(in.end - keep);
    const bool afterCr = kept == 0 && keep > buffer && keep[-1] == '\r';
    if (kept > 0) std::memmove(buffer, keep, kept);
    // The block and the byte 26 with its padding go after the kept bytes.
    OpenRoom(buffer + kept, in.blockSize + ScanPadding);
    std::size_t got = 0;
    if (const int error = sys::Read(in.file, buffer + kept, in.blockSize, got); error != 0) RuntimeErrorStop(error, where);
    char* const end = buffer + kept + got;
    end[0] = 26;
    std::memset(end + 1, 0, ScanPadding - 1);
    // The marks from the 64 bytes the first byte read lies in to those the byte 26
    // lies in, in groups of 256 bytes: the last ends within the padding. A listing
    // that fits in one block is marked without asking the processor for its widest
    // way, which costs more than that way saves there.
    if (got == in.blockSize) in.markChunks = ChosenChunkMarker();
    const std::size_t first = kept / 64;
    in.markChunks(buffer + 64 * first, ((kept + got) / 64 - first) / 4 + 1, in.marks.get() + first);
    // The scan looks at nothing after the padding.
    PoisonRoom(end + ScanPadding, static_cast<std::size_t>(buffer + BufferSize(in) - (end + ScanPadding)));
    in.end = end;
    in.lastBlock = got == 0;
    in.scan.next = buffer;
    if (afterCr && buffer[0] == '\n') ++in.scan.next;
    ScanFrom(in, std::max<const char*>(buffer + kept, in.scan.next));
}

// The text ends at the byte 26 at stop; the scan stays at it.
void EndTextAt(InputListing& in, const char* stop)
{
    // Nothing after the mark is looked at: the bytes read after it are off limits.
    PoisonRoom(stop + ScanPadding, static_cast<std::size_t>(in.end - stop));
    in.end = stop;
    in.lastBlock = true;
    ScanFrom(in, stop);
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
    // One allocation: the marks, a word for each 64 bytes, and the buffer after them,
    // put at the first multiple of 64 bytes (8 words).
    const std::size_t markWords = BufferSize(in) / 64 + 1;
    in.marks = std::make_unique_for_overwrite<std::uint64_t[]>(markWords + 7 + BufferSize(in) / 8 + 1);
    // The scan reads up to three words past those of the last group whose marks were
    // taken (and uses none of them): they hold marks from an earlier block, or these.
    std::uint64_t* const afterMarks = std::fill_n(in.marks.get(), markWords, std::uint64_t{0});
    const auto misplaced = reinterpret_cast<std::uintptr_t>(afterMarks) % 64;
    in.buffer = reinterpret_cast<char*>(afterMarks) + (misplaced == 0 ? 0 : 64 - misplaced);
    in.markChunks = BuildChunkMarker();
    in.end = in.buffer;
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
