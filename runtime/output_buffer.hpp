// The output lines of the run waiting to be written: the translation appends its
// lines here, the output listing writes them out.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>

#include "runtime/poison.hpp"
#include "runtime/strings.hpp"

// The most bytes one listing line gives: an entry line is at most the base path
// (a string), the name twice, the column block and the description; cutting the
// description adds at most 4 bytes ("!>" and CR LF) to each piece, and any two
// pieces after each other take at least 40 of its characters. Four strings' worth
// is more than that, with room to spare for the copies of a fixed size that write
// up to 64 bytes past the text they copy.
inline constexpr std::size_t LineOutputMax = 4 * static_cast<std::size_t>(MaxStringLength);

// A line's writes open no room more than this far past its end: no copy of a fixed
// size is longer than 64 bytes, and each starts before the line's end.
inline constexpr std::size_t RoomOpenedPastLine = 64;

// In sanitizer builds the room after the used bytes is off limits (runtime/poison.hpp)
// until a write opens it: Put and PutShort open the bytes they write, and code that
// writes with copies of a fixed size first opens with AllowWrite the room it is meant
// to write over (more than it keeps, where a copy is written over after), so that a
// copy that reaches one byte further is found.
struct OutputBuffer {
    std::unique_ptr<char[]> bytes;
    std::size_t used = 0;
    std::size_t capacity = 0;

    // Takes a buffer of size bytes, all of them room.
    void Reserve(std::size_t size)
    {
        bytes = std::make_unique_for_overwrite<char[]>(size);
        capacity = size;
        used = 0;
        PoisonRoom(bytes.get(), size);
    }
    // Where the next byte goes; the caller copies its bytes there, within the room
    // that was made for them, and then counts them with Advance.
    char* End() { return bytes.get() + used; }
    void Advance(const char* end)
    {
        used = static_cast<std::size_t>(end - bytes.get());
        PoisonRoom(End(), std::min(RoomOpenedPastLine, capacity - used));
    }
    // Takes the first count bytes out; the rest move to the front.
    void Drop(std::size_t count)
    {
        used -= count;
        std::memmove(bytes.get(), bytes.get() + count, used);
        PoisonRoom(End(), count);
    }
};

// Opens the n bytes from to for writing: the room a fast path writes over.
inline void AllowWrite(char* to, std::size_t n) { OpenRoom(to, n); }

// Copies N bytes: the compiler makes a fixed-size copy a few moves.
template <std::size_t N>
inline void PutFixed(char* to, const char* from)
{
    std::memcpy(to, from, N);
}

// Copies n bytes, from N to 2N of them, as two moves of N bytes that overlap in the
// middle.
template <std::size_t N>
inline void PutOverlapping(char* to, const char* from, std::size_t n)
{
    PutFixed<N>(to, from);
    PutFixed<N>(to + n - N, from + n - N);
}

// Copies text of at most 64 bytes to to and gives the end of the copy, inline,
// without a library call per piece of a line, neither reading nor writing a byte
// outside the text and its copy.
inline char* PutShort(char* to, View text)
{
    // Fast path: equals memcpy; 6 % fewer instructions, 4 % less time on one core (mixed listing).
    const char* from = text.data();
    const std::size_t n = text.size();
    AllowWrite(to, n);
    if (n >= 16) {
        if (n >= 32) {
            PutOverlapping<32>(to, from, n);
        } else {
            PutOverlapping<16>(to, from, n);
        }
    } else if (n >= 4) {
        if (n >= 8) {
            PutOverlapping<8>(to, from, n);
        } else {
            PutOverlapping<4>(to, from, n);
        }
    } else if (n > 0) {
        to[0] = from[0];
        to[n / 2] = from[n / 2];
        to[n - 1] = from[n - 1];
    }
    return to + n;
}

// Copies text to to and gives the end of the copy.
inline char* Put(char* to, View text)
{
    if (text.size() <= 64) return PutShort(to, text);
    AllowWrite(to, text.size());
    std::memcpy(to, text.data(), text.size());
    return to + text.size();
}

// Copies text of at most 64 bytes that lies in a line of the input listing and gives
// the end of the copy. The 64 bytes after such a line can be read (its line end and
// the scan's padding), so 64 bytes are copied whatever the text's length: no branch
// on a length that differs from line to line. The bytes copied after the text are
// written over by what follows. In sanitizer builds the bytes after a line are off
// limits, and the exact copy is taken.
// Fast path: equals PutShort; 2.3 % fewer instructions, 11 % less CPU time on one core (mixed listing).
inline char* PutShortFromLine(char* to, View text)
{
#ifdef DIRXLATE_POISON_ROOM
    return PutShort(to, text);
#else
    PutFixed<32>(to, text.data());
    PutFixed<32>(to + 32, text.data() + 32);
    return to + text.size();
#endif
}

// Copies text that lies in a line of the input listing and gives the end of the copy.
inline char* PutFromLine(char* to, View text)
{
    return text.size() <= 64 ? PutShortFromLine(to, text) : Put(to, text);
}
