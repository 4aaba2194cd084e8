// The keys that the bytes a terminal sends stand for. An ESC followed, among the
// bytes it has sent, by "[" or "O" starts a sequence (cursor and function keys, Home,
// End, ...): one key, 0 and the PC scan code where the key has one, 0 and 255
// otherwise. An ESC followed by any other byte is an Alt combination: 0 and that
// byte. An ESC that stands alone is the Escape key, 27; every other byte is a key of
// its own.
#pragma once

#include <cstddef>
#include <string_view>

#include "sys/system.hpp"

// Decodes bytes read from the terminal into keys, storing up to max of them; gives
// how many, and in used how many bytes they took. When moreMayFollow (the read
// filled its buffer), an ESC or sequence that the bytes end inside is left for the
// next read, unless it is all of them.
std::size_t DecodeTerminalKeys(std::string_view bytes, bool moreMayFollow, sys::Key* keys, std::size_t max,
                               std::size_t& used);
