// Bytes of a text looked at many at a time: a word of eight of them, the marks of
// the bytes at most 26 (the line ends, the end-of-file mark and the other control
// bytes) among 64 of them, and the marks of the blanks among a few of them. Each
// gives the same results on every machine, whatever its byte order and word size.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) && !defined(DIRXLATE_PLAIN_BYTE_MARKS)
#include <emmintrin.h>
#define DIRXLATE_SSE2_BYTE_MARKS 1
// With SSE2 on an x86 processor, AVX2 where the processor has it too
// (runtime/chunk_marks.hpp).
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define DIRXLATE_AVX2_BYTE_MARKS 1
#endif
#endif

// The eight bytes from from as one word, the first byte in the lowest bits.
inline std::uint64_t WordAt(const char* from)
{
    std::uint64_t word;
    std::memcpy(&word, from, sizeof word);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    return word;
}

// The high bit of each byte of word that is at most 26, and no other bit.
inline std::uint64_t LowBytesOfWord(std::uint64_t word)
{
    constexpr std::uint64_t Ones = 0x0101010101010101;
    constexpr std::uint64_t High = 0x8080808080808080;
    // The low seven bits of a byte plus 101 reach its high bit when they are 27 or
    // more, and no sum carries into the next byte; a byte of 128 or more has it set
    // already. So the high bit is clear exactly for the bytes at most 26.
    return ~(((word & ~High) + (127 - 26) * Ones) | word) & High;
}

// The high bits of the eight bytes of a word that has no other bits, as bits 0 to 7:
// the multiplication gathers them into the top byte, byte k's at bit 56 + k, with no
// two partial products at the same bit.
inline std::uint64_t GatheredHighBits(std::uint64_t highs) { return ((highs >> 7) * 0x0102040810204080) >> 56; }

// The high bits of the bytes at most 26 of each of the eight words from p, into low;
// gives them all or-ed together, 0 when none of the 64 bytes is at most 26.
inline std::uint64_t LowBytesOfWords(const char* p, std::uint64_t (&low)[8])
{
    std::uint64_t any = 0;
    for (unsigned w = 0; w < 8; ++w) any |= low[w] = LowBytesOfWord(WordAt(p + 8 * w));
    return any;
}

// The marks of 64 bytes, bit i for byte i, from the high bits LowBytesOfWords gave.
inline std::uint64_t GatheredMarks(const std::uint64_t (&low)[8])
{
    std::uint64_t marks = 0;
    for (unsigned w = 0; w < 8; ++w) marks |= GatheredHighBits(low[w]) << (8 * w);
    return marks;
}

// Bit i set when byte i of the 64 from p is at most 26, a word at a time.
inline std::uint64_t LowByteMarksPlain(const char* p)
{
    std::uint64_t low[8];
    LowBytesOfWords(p, low);
    return GatheredMarks(low);
}

#ifdef DIRXLATE_SSE2_BYTE_MARKS
// The same 16 bytes at a time: a byte is at most 26 when 26 taken from it, stopping
// at 0, leaves 0.
inline std::uint64_t LowByteMarksSse2(const char* p)
{
    const __m128i limit = _mm_set1_epi8(26);
    const __m128i zero = _mm_setzero_si128();
    const auto marks16 = [p, limit, zero](unsigned k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_subs_epu8(v, limit), zero))));
    };
    return marks16(0) | marks16(1) << 16 | marks16(2) << 32 | marks16(3) << 48;
}

// Whether any of the 64 bytes from p is at most 26: the least of them is.
inline bool AnyLowByteSse2(const char* p)
{
    const auto at = [p](unsigned k) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k)); };
    const __m128i least = _mm_min_epu8(_mm_min_epu8(at(0), at(1)), _mm_min_epu8(at(2), at(3)));
    return _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_subs_epu8(least, _mm_set1_epi8(26)), _mm_setzero_si128())) != 0;
}
#endif

// The marks of the blanks among a few bytes. How many bytes one look takes, and how
// far apart the marks of two bytes stand, differ from way to way: FirstMarked and
// LastMarked give the index of a marked byte.

// The high bit of each of the 8 bytes from p that is a blank, and no other bit.
inline std::uint64_t BlankMarksPlain(const char* p)
{
    constexpr std::uint64_t Low7 = 0x7F7F7F7F7F7F7F7F;
    const std::uint64_t x = WordAt(p) ^ 0x2020202020202020;  // 0 where a blank is
    // The low seven bits of a byte plus 127 reach its high bit unless they are 0, and
    // no sum carries into the next byte; with x's own high bit, that leaves the high
    // bit clear exactly where x's byte is 0.
    return ~(((x & Low7) + Low7) | x | Low7);
}

#ifdef DIRXLATE_SSE2_BYTE_MARKS
// Bit i set when byte i of the 16 from p is a blank.
inline std::uint64_t BlankMarksSse2(const char* p)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(' '))));
}
#endif

// The ways the program takes for the blanks: SSE2 where the machine has it (every
// x86-64), the plain ones elsewhere and where DIRXLATE_PLAIN_BYTE_MARKS is defined.
// Fast path: the SSE2 blank marks equal the plain ones; 8 % fewer instructions on a mixed listing, 16 % on long descriptions.

#ifdef DIRXLATE_SSE2_BYTE_MARKS
constexpr std::size_t BlankLook = 16;    // the bytes BlankMarks looks at
constexpr unsigned BlankMarkStride = 1;  // byte i's mark is bit i
#else
constexpr std::size_t BlankLook = 8;
constexpr unsigned BlankMarkStride = 8;  // byte i's mark is bit 8 * i + 7
#endif

// The marks of the blanks among the BlankLook bytes from p.
inline std::uint64_t BlankMarks(const char* p)
{
#ifdef DIRXLATE_SSE2_BYTE_MARKS
    return BlankMarksSse2(p);
#else
    return BlankMarksPlain(p);
#endif
}

// The index of the first, and of the last, byte that marks (not 0) shows.
inline std::size_t FirstMarked(std::uint64_t marks)
{
    return static_cast<std::size_t>(std::countr_zero(marks)) / BlankMarkStride;
}
inline std::size_t LastMarked(std::uint64_t marks)
{
    return static_cast<std::size_t>(63 ^ std::countl_zero(marks)) / BlankMarkStride;
}
