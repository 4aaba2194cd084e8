// The input listing, read line by line. A line ends at CR LF or a lone CR. The first
// line end of the listing decides what a lone LF is: when it is a LF (a LF before any
// CR), a lone LF ends every line of the listing too; when it is a CR, a lone LF is an
// ordinary byte. The readable text ends at the first byte 26 or at the physical end
// of the file; nothing after it is looked at, so a line end after the mark decides
// nothing.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>

#include "runtime/byte_words.hpp"
#include "runtime/strings.hpp"
#include "sys/system.hpp"

// What ends the lines of a listing, as its first line end decided.
enum class LineEnds : std::uint8_t { Undecided, Cr, CrOrLf };

// Blocks larger than the DOS program's 128 bytes: nothing that can be observed
// depends on the block size.
constexpr std::size_t InputBlockSize = 256 * 1024;

// Where the scan for line ends stands.
struct LineScan {
    const char* next = nullptr;   // the start of the next line
    const char* chunk = nullptr;  // the 64 bytes the scan stands in
    std::uint64_t marks = 0;      // their bytes at most 26 that the scan has not passed
};

// The lines are found by one scan over the loaded bytes, 64 at a time: the marks of
// the bytes at most 26 show every CR, LF and byte 26 among them, and a byte 26 put
// after the loaded bytes stops the scan at their end, so that no line tests it.
struct InputListing {
    sys::File file;
    // A block read after the start of a line that ran past the block before is put
    // behind that start (moved to the front), so that a line always lies whole here.
    std::unique_ptr<char[]> buffer;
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
    std::uint64_t marks = scan.marks;
    for (;;) {
        // After a CR LF whose CR is the last byte of a chunk, the next chunk starts
        // after the LF.
        if (marks == 0) {
            chunk = std::max(chunk + 64, start);
            marks = LowByteMarks(chunk);
            if (marks == 0) {
                // The bytes of a long line are passed over 64 at a time.
                // Fast path: equals taking the marks of each 64; 9 % fewer instructions on long descriptions.
                do {
                    chunk += 64;
                } while (!AnyLowByte(chunk));
                marks = LowByteMarks(chunk);
            }
        }
        const char* const at = chunk + static_cast<unsigned>(std::countr_zero(marks));
        marks &= marks - 1;
        const char c = *at;
        if (c == '\r' || (c == '\n' && lfEnds)) {
            const auto length = static_cast<std::size_t>(at - start);
            const bool crLf = c == '\r' && at[1] == '\n';
            // A LF after the CR is passed too; it is the next of the marks when it lies
            // in the same 64 bytes.
            marks &= marks - crLf;
            scan.chunk = chunk;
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
            scan.chunk = at;
            scan.marks = 1;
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

// May end the run with the error of a failed read.
inline bool AtEnd(InputListing& in, Loc where = Loc::current())
{
    return *in.scan.next == 26 && AtEndAtMark(in, where);
}
void CloseInput(InputListing& in);
