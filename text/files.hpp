// The two text files of a run: the input listing, read line by line, and the output
// listing, written line by line. A line ends at CR LF or a lone CR; a LF alone is an
// ordinary byte; the readable text ends at the first byte 26 or the physical end.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

#include "text/strings.hpp"

struct TextFile {
    int fd = -1;
    bool isOutput = false;
    // Input: a block read after the start of a line that ran past the block before
    // (moved to the front), so that a line always lies whole in the buffer.
    std::unique_ptr<char[]> buffer;
    std::size_t count = 0;  // valid bytes in the buffer (output: bytes waiting)
    std::size_t next = 0;   // input: index of the next unread byte
    std::size_t limit = 0;  // input: end of the readable bytes in the buffer
    bool markInBlock = false;  // input: the byte at limit is the end-of-file mark
    bool physicalEnd = false;  // input: a read gave 0 bytes
    std::size_t capacity = 0;  // output: the size of the buffer
};

TextFile& OpenInput(View name, const Loc& where = Loc::current());
// name is the upper-cased name; typedName the same name as typed, whose spelling a
// new file is created under.
TextFile& OpenOutput(View name, View typedName, const Loc& where = Loc::current());
std::int64_t FileLength(const TextFile& file);
// Reads the next line and gives it without its line end: a view into the input's
// buffer, valid until the next ReadLine or AtEnd on the file.
View ReadLine(TextFile& file, const Loc& where = Loc::current());
bool AtEnd(TextFile& file, const Loc& where = Loc::current());
// Storage for a run of whole lines taken from the input with TakeLines.
std::unique_ptr<char[]> InputStorage();
// Takes the whole lines that the input's buffer holds from the next unread byte on
// (reading a block first when none is there) without reading them one by one: those
// within the first most bytes when one or more end there, otherwise all of them. The
// buffer and storage trade places, and lines is a view of the lines in storage, each
// with its line end, up to the end of the readable text when that is reached. False,
// with nothing taken, at the end of the input and wherever ReadLine must go on: a
// line too long for a string, or a read that failed (ReadLine reads it again).
bool TakeLines(TextFile& file, std::unique_ptr<char[]>& storage, View& lines, std::size_t most = SIZE_MAX);
// The next line of a run of whole lines, without its line end; lines moves past both.
View NextLine(View& lines);
// The most bytes asked for at once with OutputRoom: four strings' worth.
inline constexpr std::size_t OutputRoomMax = 4 * static_cast<std::size_t>(MaxStringLength);
// Room for n more bytes (n at most OutputRoomMax) at the end of the output waiting to
// be written, writing out what waits first when they do not fit; the caller copies
// its bytes there and then counts them with Written.
char* OutputRoomSlow(TextFile& file, std::size_t n, const Loc& where);
// A buffer of output lines of its own, not a file: lines translated ahead of the run
// are collected in one and then handed on whole with AppendOutput. OutputRoom on it
// throws OutputBufferFull when the bytes asked for do not fit.
TextFile OutputBuffer();
struct OutputBufferFull {};
// Touches every page of the output listing's buffers not in use, so that a run that
// is going to cycle through them all holds that memory from its start.
void TouchOutputBuffers(TextFile& file);
// Hands what buffer holds on to the output listing, after what waits there: their
// storage trades places, and buffer is left empty.
void AppendOutput(TextFile& file, TextFile& buffer, const Loc& where = Loc::current());
inline char* OutputRoom(TextFile& file, std::size_t n, const Loc& where = Loc::current())
{
    if (file.isOutput && n <= file.capacity - file.count) return file.buffer.get() + file.count;
    return OutputRoomSlow(file, n, where);
}
// Counts the bytes copied into the room from OutputRoom up to end.
inline void Written(TextFile& file, const char* end)
{
    file.count = static_cast<std::size_t>(end - file.buffer.get());
}
// Copies text to to and gives the end of the copy.
inline char* Put(char* to, View text)
{
    if (!text.empty()) std::memcpy(to, text.data(), text.size());
    return to + text.size();
}
// WriteText appends the text's bytes to the output listing, WriteLineEnd the line
// end CR LF.
void WriteText(TextFile& file, View text, const Loc& where = Loc::current());
void WriteLineEnd(TextFile& file, const Loc& where = Loc::current());
// Writes out what is waiting and closes every open file; a write the file system
// refuses stops the run with its error number once all are closed.
void CloseAll(const Loc& where = Loc::current());
// The same at an ending: gives the error number of a refused write, or 0.
int CloseAllQuietly();
bool FileExists(View name);
// The checks on an output name before it is opened: an empty name or a wildcard
// stops with error 64; true when the name stands for the open input listing itself.
bool IsSameFileAsInput(const TextFile& input, View name, const Loc& where = Loc::current());
