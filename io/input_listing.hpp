// The input listing, read line by line. A line ends at CR LF or a lone CR; a LF
// alone is an ordinary byte; the readable text ends at the first byte 26 or at the
// physical end of the file.
#pragma once

#include <cstdint>
#include <memory>

#include "runtime/strings.hpp"
#include "sys/system.hpp"

struct InputListing {
    sys::File file;
    // A block read after the start of a line that ran past the block before is put
    // behind that start (moved to the front), so that a line always lies whole here.
    std::unique_ptr<char[]> buffer;
    std::size_t count = 0;     // valid bytes in the buffer
    std::size_t next = 0;      // index of the next unread byte
    std::size_t limit = 0;     // end of the readable bytes in the buffer
    bool markInBlock = false;  // the byte at limit is the end-of-file mark
    bool physicalEnd = false;  // a read gave 0 bytes
};

// True when a regular file matches name ("?" and "*" allowed in its last component;
// "*.*" is added after a final ":" or "\"). Names longer than a file name can be
// match nothing.
bool FileExists(View name);
// May end the run: a name that cannot be opened stops with its error number. name
// is the name as typed.
void OpenInput(InputListing& in, View name, const Loc& where = Loc::current());
std::int64_t FileLength(const InputListing& in);
// May end the run (62 past the end, 15 for a line longer than a string, or the
// error of a failed read). Reads the next line and gives it without its line end: a
// view into the input's buffer, valid until the next ReadLine or AtEnd.
View ReadLine(InputListing& in, const Loc& where = Loc::current());
// May end the run with the error of a failed read.
bool AtEnd(InputListing& in, const Loc& where = Loc::current());
void CloseInput(InputListing& in);
