// The marks of the bytes at most 26 (the line ends, the end-of-file mark and the
// other control bytes) of a run of bytes, one word for each 64 of them, taken 256
// bytes at a time by the widest way the processor has. Every way gives the same
// words.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/byte_words.hpp"

// Sets marks[i] to the marks of the 64 bytes from from + 64 i (bit j set when byte j
// of them is at most 26), for the 4 * groups words from marks[0].
using ChunkMarker = void (*)(const char* from, std::size_t groups, std::uint64_t* marks);

// A word at a time (runtime/byte_words.hpp), on every machine.
void MarkChunksPlain(const char* from, std::size_t groups, std::uint64_t* marks);
#ifdef DIRXLATE_SSE2_BYTE_MARKS
// 16 bytes at a time.
void MarkChunksSse2(const char* from, std::size_t groups, std::uint64_t* marks);
#endif
#ifdef DIRXLATE_AVX2_BYTE_MARKS
// 32 bytes at a time, for processors with AVX2 alone.
void MarkChunksAvx2(const char* from, std::size_t groups, std::uint64_t* marks);
// Whether the processor runs AVX2 code (and the system keeps its registers).
bool Avx2Usable();
#endif

// The way this build takes on every processor it runs on.
ChunkMarker BuildChunkMarker();
// The widest way this build and this processor have (the processor is asked once).
ChunkMarker ChosenChunkMarker();
