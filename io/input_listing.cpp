#include "io/input_listing.hpp"

#include <algorithm>
#include <cstring>

namespace {

// Room for the start of a line carried over from the block before: at most the
// longest line and its CR.
constexpr std::size_t CarriedMax = MaxStringLength + 1;

// Moves the bytes from keep on (the start of a line not yet read whole, at or before
// the next unread byte) to the front and reads the next block after them.
void LoadBlock(InputListing& in, std::size_t keep, const Loc& where)
{
    const std::size_t kept = in.count - keep;
    if (kept > 0) std::memmove(in.buffer.get(), in.buffer.get() + keep, kept);
    in.count = in.limit = kept;
    in.next -= keep;
    in.crAt -= std::min(in.crAt, keep);
    char* block = in.buffer.get() + kept;
    std::size_t got = 0;
    if (const int error = sys::Read(in.file, block, in.blockSize, got); error != 0) RuntimeErrorStop(error, where);
    in.count = kept + got;
    in.physicalEnd = got == 0;
    const void* mark = std::memchr(block, 26, got);
    in.markInBlock = mark != nullptr;
    in.limit = mark ? static_cast<std::size_t>(static_cast<const char*>(mark) - in.buffer.get()) : in.count;
}

// True when an unread readable byte stands at in.next, loading a block if needed;
// keep is the index of the first byte to keep, updated when the bytes move.
bool HaveByte(InputListing& in, std::size_t& keep, const Loc& where)
{
    if (in.next < in.limit) return true;
    if (in.markInBlock || in.physicalEnd) return false;
    LoadBlock(in, keep, where);
    keep = 0;
    return in.next < in.limit;
}

// The index of the next CR at or after in.next, or in.limit when the loaded
// readable bytes hold none. Every byte is searched once: the search goes on from
// where the one before stopped.
std::size_t NextCr(InputListing& in)
{
    if (in.crAt < in.next) in.crAt = in.next;
    if (in.crAt < in.limit && in.buffer[in.crAt] != '\r') {
        const char* buffer = in.buffer.get();
        const void* cr = std::memchr(buffer + in.crAt, '\r', in.limit - in.crAt);
        in.crAt = cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - buffer) : in.limit;
    }
    return in.crAt;
}

// ReadLine for a listing whose line ends are not decided yet or where a lone LF ends
// a line too: the line ends at the first CR or LF, and the first line end decides.
View ReadLineAtCrOrLf(InputListing& in, std::size_t start, const Loc& where)
{
    for (;;) {
        const std::size_t cr = NextCr(in);
        const char* buffer = in.buffer.get();
        const void* lf = std::memchr(buffer + in.next, '\n', cr - in.next);
        in.next = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - buffer) : cr;
        const std::size_t length = in.next - start;
        if (length > static_cast<std::size_t>(MaxStringLength)) RuntimeErrorStop(15, where);
        if (lf) {
            in.lineEnds = LineEnds::CrOrLf;
            ++in.next;  // the LF
            return View(buffer + start, length);
        }
        if (cr < in.limit) {
            if (in.lineEnds == LineEnds::Undecided) in.lineEnds = LineEnds::Cr;
            ++in.next;  // the CR
            if (HaveByte(in, start, where) && in.buffer[in.next] == '\n') ++in.next;
            return View(in.buffer.get() + start, length);
        }
        // The end-of-file mark or the physical end.
        if (!HaveByte(in, start, where)) return View(in.buffer.get() + start, length);
    }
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
    in.buffer = std::make_unique_for_overwrite<char[]>(blockSize + CarriedMax);
    LoadBlock(in, 0, where);
}

std::int64_t FileLength(const InputListing& in) { return sys::FileSize(in.file); }

View ReadLineWithLoads(InputListing& in, Loc where)
{
    std::size_t start = in.next;  // of the line
    if (!HaveByte(in, start, where)) RuntimeErrorStop(62, where);
    start = in.next;
    if (in.lineEnds != LineEnds::Cr) return ReadLineAtCrOrLf(in, start, where);
    for (;;) {
        const char* buffer = in.buffer.get();
        const void* cr = std::memchr(buffer + in.next, '\r', in.limit - in.next);
        in.next = cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - buffer) : in.limit;
        const std::size_t length = in.next - start;
        if (length > static_cast<std::size_t>(MaxStringLength)) RuntimeErrorStop(15, where);
        if (cr) {
            ++in.next;  // the CR
            if (HaveByte(in, start, where) && in.buffer[in.next] == '\n') ++in.next;
            return View(in.buffer.get() + start, length);
        }
        // The end-of-file mark or the physical end.
        if (!HaveByte(in, start, where)) return View(in.buffer.get() + start, length);
    }
}

bool AtEndWithLoads(InputListing& in, Loc where)
{
    std::size_t keep = in.next;
    return !HaveByte(in, keep, where);
}

void CloseInput(InputListing& in)
{
    sys::Close(in.file);
    in = InputListing{};
}
