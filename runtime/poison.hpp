// Room a buffer keeps past its text on purpose, marked as off limits. In builds with
// AddressSanitizer a read or write of a marked byte stops the program with a report,
// so that code which reaches one byte past what it was meant to touch is found even
// where the buffer holds that byte. Elsewhere nothing is marked and these compile to
// nothing.
//
// The sanitizer keeps its marks for each 8 bytes, the open ones first: marks are put
// after open bytes, so each starts exactly where it is put; one that open bytes
// follow may end up to 7 bytes early.
#pragma once

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define DIRXLATE_POISON_ROOM 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DIRXLATE_POISON_ROOM 1
#endif
#endif

#ifdef DIRXLATE_POISON_ROOM
#include <sanitizer/asan_interface.h>
#endif

// Marks the size bytes from at as off limits.
inline void PoisonRoom([[maybe_unused]] const void* at, [[maybe_unused]] std::size_t size)
{
#ifdef DIRXLATE_POISON_ROOM
    ASAN_POISON_MEMORY_REGION(at, size);
#endif
}

// Opens the size bytes from at to use again.
inline void OpenRoom([[maybe_unused]] const void* at, [[maybe_unused]] std::size_t size)
{
#ifdef DIRXLATE_POISON_ROOM
    ASAN_UNPOISON_MEMORY_REGION(at, size);
#endif
}
