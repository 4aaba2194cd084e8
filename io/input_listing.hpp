// The input listing, read line by line. A line ends at CR LF or a lone CR. The first
// line end of the listing decides what a lone LF is: when it is a LF (a LF before any
// CR), a lone LF ends every line of the listing too; when it is a CR, a lone LF is an
// ordinary byte. The readable text ends at the first byte 26 or at the physical end
// of the file; nothing after it is looked at, so a line end after the mark decides
// nothing.
#pragma once

#include <bit>
#include <cstdint>
#include <memory>

#include "runtime/chunk_marks.hpp"
#include "runtime/poison.hpp"
#include "runtime/strings.hpp"
#include "sys/system.hpp"

// What ends the lines of a listing, as its first line end decided.
enum class LineEnds : std::uint8_t { Undecided, Cr, CrOrLf };

// Blocks larger than the DOS program's 128 bytes: nothing that can be observed
// depends on the block size.
constexpr std::size_t InputBlockSize = 512 * 1024;

// The byte 26 after the loaded bytes and the rest of the 256 bytes whose marks may
// be taken with it.
constexpr std::size_t ScanPadding = 256;

// Where the scan for line ends stands.
struct LineScan {
    const char* next = nullptr;           // the start of the next line
    const char* chunk = nullptr;          // the 64 bytes the scan stands in, at a multiple of 64 in the buffer
    const std::uint64_t* word = nullptr;  // their marks
    std::uint64_t marks = 0;              // those the scan has not passed
};

// The lines are found by one scan over the marks of the bytes at most 26 of the
// loaded bytes, a word for each 64 of them, taken for a whole block as it is read
// (runtime/chunk_marks.hpp): they show every CR, LF and byte 26, and a byte 26 put
// after the loaded bytes stops the scan at their end, so that no line tests it. In
// sanitizer builds the buffer's room after the padding from that byte 26 (or from
// the mark) is off limits (runtime/poison.hpp).
struct InputListing {
    sys::File file;
    // The marks of each 64 bytes of the buffer, which follows them in the same
    // allocation.
    std::unique_ptr<std::uint64_t[]> marks;
    ChunkMarker markChunks = nullptr;  // the way they are taken
    // A block read after the start of a line that ran past the block before is put
    // behind that start (moved to the front), so that a line always lies whole here.
    char* buffer = nullptr;                  // at a multiple of 64 bytes in memory
    std::size_t blockSize = InputBlockSize;  // bytes asked for by each read
    LineScan scan;
    // The end of the loaded text, where a byte 26 stands: the mark, or the one put
    // after the bytes read.
    const char* end = nullptr;
    bool lastBlock = false;  // nothing more is read: the mark was found, or a read gave 0 bytes
    LineEnds lineEnds = LineEnds::Undecided;
};

// True when a regular file matches name ("?" and "*" allowed in its last component;
// "*.*" is added after a final ":" or "\"). Names longer than a file name can be
// match nothing. May end the run: a folder whose listing the answer needs and that
// cannot be read stops with its error number.
bool FileExists(View name, const Loc& where = Loc::current());
// May end the run: a name that cannot be opened stops with its error number. name
// is the name as typed. blockSize (at least 1) is the size of each read.
void OpenInput(InputListing& in, View name, std::size_t blockSize = InputBlockSize, const Loc& where = Loc::current());
std::int64_t FileLength(const InputListing& in);

// Scans on from the scan's place for the end of the line that starts at scan.next:
// a CR, or a LF where lfEnds. Gives true and the line, without its line end, with
// the scan past that line end. Gives false, with stop at the byte where the scan
// stopped, at a byte 26 and at a line end after more than a string's worth of bytes.
inline bool FindLineEnd(LineScan& scan, bool lfEnds, View& line, const char*& stop)
{
    const char* const start = scan.next;
    const char* chunk = scan.chunk;
    const std::uint64_t* word = scan.word;
    std::uint64_t marks = scan.marks;
    for (;;) {
        while (marks == 0) {
            chunk += 64;
            marks = *++word;
            if (marks == 0) [[unlikely]] {
                // The bytes of a long line are passed over 256 at a time. The loaded
                // bytes end at a byte 26, whose word stops this.
                // Fast path: equals passing them 64 at a time; 6 % fewer instructions on long descriptions, 1 % more a mixed line.
                while ((word[1] | word[2] | word[3] | word[4]) == 0) {
                    chunk += 256;
                    word += 4;
                }
            }
        }
        const char* const at = chunk + static_cast<unsigned>(std::countr_zero(marks));
        marks &= marks - 1;
        const char c = *at;
        // The LF of a CR LF whose CR was the last byte of the 64 before is marked too;
        // it lies before the line.
        if (c == '\r' || (c == '\n' && lfEnds && at >= start)) {
            const auto length = static_cast<std::size_t>(at - start);
            const bool crLf = c == '\r' && at[1] == '\n';
            // A LF after the CR is passed too; it is the next of the marks when it lies
            // in the same 64 bytes.
            marks &= marks - crLf;
            scan.chunk = chunk;
            scan.word = word;
            scan.marks = marks;
            if (length > static_cast<std::size_t>(MaxStringLength)) {
                stop = at;
                return false;
            }
            scan.next = at + 1 + crLf;
            line = View(start, length);
            return true;
        }
        if (c == 26) {
            // The scan stays at the byte 26.
            scan.chunk = chunk;
            scan.word = word;
            scan.marks = marks | std::uint64_t{1} << (at - chunk);
            stop = at;
            return false;
        }
    }
}

// May end the run, as ReadLine: the line where FindLineEnd stopped at stop.
[[gnu::cold]] View ReadLineAtStop(InputListing& in, const char* stop, Loc where);
// May end the run, as ReadLine: the line where FindLineEnd stopped at stop, or false
// at the end of the text.
bool NextLineAtStop(InputListing& in, const char* stop, View& line, Loc where);
// The first line of the listing, whose line end decides the listing's.
[[gnu::cold]] View ReadFirstLine(InputListing& in, Loc where);
// AtEnd where the next line starts with a byte 26. (where is taken by value, so that
// a call stores nothing for it on the way that does not need it.)
bool AtEndAtMark(InputListing& in, Loc where);

// May end the run (62 past the end, 15 for a line longer than a string, or the
// error of a failed read). Reads the next line and gives it without its line end: a
// view into the input's buffer, valid until the next ReadLine or AtEnd.
inline View ReadLine(InputListing& in, Loc where = Loc::current())
{
    if (in.lineEnds == LineEnds::Undecided) [[unlikely]] return ReadFirstLine(in, where);
    View line;
    const char* stop = nullptr;
    if (FindLineEnd(in.scan, in.lineEnds == LineEnds::CrOrLf, line, stop)) return line;
    return ReadLineAtStop(in, stop, where);
}

// While a line read from the input is translated, the bytes after it (the scan reads
// them, the translation must not) are off limits in sanitizer builds, so that a read
// past the line is found as it would be in a buffer of the line's own size.
class LineFence {
public:
    explicit LineFence(View line) : after_(line.data() + line.size()) { PoisonRoom(after_, ScanPadding); }
    ~LineFence() { OpenRoom(after_, ScanPadding); }
    LineFence(const LineFence&) = delete;
    LineFence& operator=(const LineFence&) = delete;

private:
    const char* after_;
};

// May end the run with the error of a failed read.
inline bool AtEnd(InputListing& in, Loc where = Loc::current())
{
    return *in.scan.next == 26 && AtEndAtMark(in, where);
}
void CloseInput(InputListing& in);
