// The keys that the bytes a terminal sends stand for. An ESC followed, in the same
// read, by "[" or "O" starts a sequence (cursor and function keys, Home, End, ...):
// one key, 0 and the PC scan code where the key has one, 0 and 255 otherwise. An ESC
// followed by any other byte is an Alt combination: 0 and that byte. An ESC that
// stands alone is the Escape key, 27; every other byte is a key of its own.
#pragma once

#include <cstddef>
#include <string_view>

#include "sys/system.hpp"

// Decodes the bytes of one read into keys, storing up to max of them; gives how
// many.
std::size_t DecodeTerminalKeys(std::string_view bytes, sys::Key* keys, std::size_t max);
