// The keyboard and the break key. Keys come from standard input when it is a
// terminal; a poll never waits. SIGINT, SIGTERM and SIGHUP stand in for the break
// key: they only set a flag that the next print or key taken acts on.
#pragma once

#include "text/strings.hpp"

// Installs the break signals and, when standard input is a terminal, puts it into
// key mode.
void KeyboardStart();
// Gives the terminal back its settings.
void KeyboardRestore();

// The next key: empty when none is waiting, one byte for a key that gives a
// character (Escape 27), two bytes (0 and a scan code) for one that does not.
Str PollKey();

// Ends the run quietly (status 0) when the break flag is set.
void TestBreak();
// The break flag is set.
bool BreakPending();
// Keys come from a terminal. When they do not and no break is pending, a poll gives
// nothing and changes nothing.
bool KeysFromTerminal();

// Decodes the bytes of one read from the terminal into keys, each handed to take
// as one or two bytes.
template <typename Take>
void DecodeKeys(View bytes, Take take);

// Scan code of the key that a terminal sequence (the bytes after ESC) stands for.
unsigned char ScanCodeOf(View sequence);

template <typename Take>
void DecodeKeys(View bytes, Take take)
{
    std::size_t i = 0;
    while (i < bytes.size()) {
        const char b = bytes[i];
        if (b != '\x1b' || i + 1 == bytes.size()) {
            take(View(&bytes[i], 1));
            ++i;
            continue;
        }
        const char second = bytes[i + 1];
        std::size_t end = i + 2;
        if (second == '[' || second == 'O') {
            // A sequence from the terminal: parameters, then one final byte.
            if (second == '[' && end < bytes.size() && bytes[end] == '[') ++end;  // the Linux console's F1 to F5
            while (end < bytes.size() && static_cast<unsigned char>(bytes[end]) >= 0x20 &&
                   static_cast<unsigned char>(bytes[end]) <= 0x3F)
                ++end;
            if (end < bytes.size()) ++end;
        }
        const char key[2] = {'\0', static_cast<char>(second == '[' || second == 'O'
                                                         ? ScanCodeOf(bytes.substr(i + 1, end - i - 1))
                                                         : static_cast<unsigned char>(second))};
        take(View(key, 2));
        i = end;
    }
}
