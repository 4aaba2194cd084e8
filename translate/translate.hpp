// Translating one listing line: what kind of line it is, and the output lines it
// gives. The translation works on a small state of its own and only appends bytes
// to its output buffer: it never prints, never writes a file and never ends the run.
#pragma once

#include "runtime/output_buffer.hpp"
#include "runtime/strings.hpp"

struct Translation {
    Str basePath;                   // the directory of the listed files, ending in "\"
    // Lines of no entry become description lines from a continuation line on, or from
    // an entry whose description stands whole on its entry line (shorter than 50
    // characters); an entry whose description is cut into pieces leaves it as it was.
    bool descriptionMode = false;
    OutputBuffer* out = nullptr;    // with room for LineOutputMax bytes before each line
};

enum class LineKind {
    Comment,       // a line of no entry, before the description mode starts: ";..."
    Description,   // a continuation line, or a line of no entry in the description mode: "!>..."
    Entry,         // a file entry: its entry line and description lines
    NotPcbFormat,  // neither: nothing written, the run reports the line and stops
};

// A line led by a blank or by a byte above 126 is no file entry: a description line
// or a comment. An empty line counts as one led by an ordinary character, and the
// first character is taken without appending to the line, so that a line of the
// longest length allowed is handled like any other.
inline bool IsOtherLine(View line)
{
    const unsigned char first = line.empty() ? 'x' : static_cast<unsigned char>(line[0]);
    return first == ' ' || first > 126;
}
// Any other line must be a file entry, with a blank in column 30.
inline bool IsEntryLine(View line) { return line.size() >= 30 && line[29] == ' '; }

// Translates one listing line, given without its line end. The 64 bytes after the
// line must be readable, as they are in the input's buffer (its line end and the
// scan's padding): pieces of the line are copied a fixed number of bytes at a time.
LineKind TranslateLine(Translation& t, View line);
// A line of no entry: a comment or a description line.
LineKind TranslateOtherLine(Translation& t, View line);
// A file-entry line with a blank in column 30.
void TranslateEntry(Translation& t, View line);
