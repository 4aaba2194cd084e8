// The keys that the bytes a terminal sends stand for. An ESC followed, among the
// bytes it has sent, by "[" or "O" starts a sequence (cursor and function keys, Home,
// End, ...): one key, 0 and the PC scan code where the key has one, 0 and 255
// otherwise. An ESC followed by another ESC is the Escape key, 27, and the second ESC
// is decoded on its own. An ESC followed by any other byte is an Alt combination: 0
// and that byte. An ESC that stands alone is the Escape key; every other byte is a
// key of its own.
#pragma once

#include <cstddef>
#include <string_view>

#include "sys/system.hpp"

// What may still come after the bytes given.
enum class BytesEnd {
    // Nothing: an ESC last is the Escape key.
    Settled,
    // The rest of a sequence, within the escape delay: an ESC last is left undecoded.
    EscapeMayGoOn,
    // More bytes, since the read filled its buffer: an ESC or sequence that the bytes
    // end inside is left for the next read, unless it is all of them.
    FullRead,
};

// Decodes bytes read from the terminal into keys, storing up to max of them; gives
// how many, and in used how many bytes they took.
std::size_t DecodeTerminalKeys(std::string_view bytes, BytesEnd end, sys::Key* keys, std::size_t max,
                               std::size_t& used);
