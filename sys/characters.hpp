// The program's characters, the same on every system: the glyph a PC text screen
// shows for each byte (code page 437), and the upper-casing of a to z that names are
// compared by and texts are upper-cased with.
#pragma once

#include <cstddef>
#include <string>

namespace sys {

// The glyph of each byte, in UTF-8.
inline constexpr const char* Cp437Glyphs[256] = {
#include "sys/cp437_glyphs.inc"
};

// The most bytes a glyph takes in UTF-8.
inline constexpr std::size_t LongestCp437Glyph = [] {
    std::size_t longest = 0;
    for (const char* glyph : Cp437Glyphs) {
        const std::size_t length = std::char_traits<char>::length(glyph);
        if (length > longest) longest = length;
    }
    return longest;
}();

// The byte upper-cased when it is one of a to z; any other byte as it is.
constexpr char UpperAZ(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace sys
