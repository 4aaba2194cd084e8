// The output lines of the run waiting to be written: the translation appends its
// lines here, the output listing writes them out.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>

#include "runtime/strings.hpp"

// The most bytes one listing line gives: an entry line is at most the base path
// (a string), the name twice, the column block and the description; cutting the
// description adds at most 4 bytes ("!>" and CR LF) to each piece, and any two
// pieces after each other take at least 40 of its characters. Four strings' worth
// is more than that.
inline constexpr std::size_t LineOutputMax = 4 * static_cast<std::size_t>(MaxStringLength);

struct OutputBuffer {
    std::unique_ptr<char[]> bytes;
    std::size_t used = 0;
    std::size_t capacity = 0;

    std::size_t Free() const { return capacity - used; }
    // Where the next byte goes; the caller copies its bytes there, within the room
    // that was made for them, and then counts them with Advance.
    char* End() { return bytes.get() + used; }
    void Advance(const char* end) { used = static_cast<std::size_t>(end - bytes.get()); }
};

// Copies text to to and gives the end of the copy.
inline char* Put(char* to, View text)
{
    if (!text.empty()) std::memcpy(to, text.data(), text.size());
    return to + text.size();
}
