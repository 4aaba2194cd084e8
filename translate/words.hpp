// The bytes of a line looked at eight at a time, as one word: the first byte in the
// lowest bits.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

inline std::uint64_t WordAt(const char* from)
{
    std::uint64_t word;
    std::memcpy(&word, from, sizeof word);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    return word;
}

// The word of eight bytes given as a text of eight characters.
constexpr std::uint64_t WordOf(const char (&text)[9])
{
    std::uint64_t word = 0;
    for (int i = 7; i >= 0; --i) word = word << 8 | static_cast<unsigned char>(text[i]);
    return word;
}

// The high bit of each byte of the word that is a blank, and no other bit.
inline std::uint64_t BlankMarks(std::uint64_t word)
{
    constexpr std::uint64_t Low7 = 0x7F7F7F7F7F7F7F7F;
    const std::uint64_t x = word ^ WordOf("        ");
    return ~(((x & Low7) + Low7) | x | Low7);
}
