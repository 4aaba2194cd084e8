#include "sys/terminal_keys.hpp"

#include <algorithm>
#include <iterator>

namespace {

// What a sequence's last byte and, for "~", its first parameter stand for.
struct SequenceKey {
    char final;
    int number;  // the first parameter, for final "~"; 0 otherwise (any parameters)
    unsigned char scanCode;
};

constexpr SequenceKey SequenceKeys[] = {
    {'A', 0, 72},   {'B', 0, 80},   {'C', 0, 77},   {'D', 0, 75},   // Up, Down, Right, Left
    {'H', 0, 71},   {'F', 0, 79},                                   // Home, End
    {'P', 0, 59},   {'Q', 0, 60},   {'R', 0, 61},   {'S', 0, 62},   // F1 to F4
    {'~', 1, 71},   {'~', 7, 71},   {'~', 4, 79},   {'~', 8, 79},   // Home, End
    {'~', 2, 82},   {'~', 3, 83},   {'~', 5, 73},   {'~', 6, 81},   // Insert, Delete, Page Up, Page Down
    {'~', 11, 59},  {'~', 12, 60},  {'~', 13, 61},  {'~', 14, 62},  {'~', 15, 63},  // F1 to F5
    {'~', 17, 64},  {'~', 18, 65},  {'~', 19, 66},  {'~', 20, 67},  {'~', 21, 68},  // F6 to F10
    {'~', 23, 133}, {'~', 24, 134},                                 // F11, F12
};
// The Linux console's F1 to F5: "[[A" to "[[E".
constexpr SequenceKey LinuxConsoleKeys[] = {
    {'A', 0, 59}, {'B', 0, 60}, {'C', 0, 61}, {'D', 0, 62}, {'E', 0, 63},
};
constexpr unsigned char UnknownKey = 255;
// Larger than the number of any key: a number that reaches it stays there, however
// many digits follow, so that it never overflows.
constexpr int NoKeyNumber = 100;

template <std::size_t N>
unsigned char Find(const SequenceKey (&table)[N], char final, int number)
{
    for (const SequenceKey& key : table) {
        if (key.final == final && key.number == (final == '~' ? number : 0)) return key.scanCode;
    }
    return UnknownKey;
}

// The scan code of a sequence: the bytes after ESC, "[" or "O" first.
unsigned char ScanCodeOf(std::string_view sequence)
{
    if (sequence.size() < 2) return UnknownKey;
    const char final = sequence.back();
    if (sequence.size() == 3 && sequence[1] == '[') {
        if (const unsigned char code = Find(LinuxConsoleKeys, final, 0); code != UnknownKey) return code;
    }
    int number = 0;
    for (char c : sequence.substr(1)) {
        if (c == ';') break;
        if (c >= '0' && c <= '9') number = std::min(number * 10 + (c - '0'), NoKeyNumber);
    }
    return Find(SequenceKeys, final, number);
}

}  // namespace

std::size_t DecodeTerminalKeys(std::string_view bytes, BytesEnd bytesEnd, sys::Key* keys, std::size_t max,
                               std::size_t& used)
{
    const bool moreMayFollow = bytesEnd == BytesEnd::FullRead;
    std::size_t n = 0;
    std::size_t i = 0;
    while (i < bytes.size() && n < max) {
        const char b = bytes[i];
        const bool last = i + 1 == bytes.size();
        if (b == '\x1b' && last && (bytesEnd == BytesEnd::EscapeMayGoOn || (moreMayFollow && i > 0))) break;
        // An ESC before another ESC is the Escape key: pressed twice, or held.
        if (b != '\x1b' || last || bytes[i + 1] == '\x1b') {
            keys[n++] = sys::Key{{b, 0}, 1};
            ++i;
            continue;
        }
        const char second = bytes[i + 1];
        std::size_t end = i + 2;
        char code = second;
        if (second == '[' || second == 'O') {
            // A sequence from the terminal: parameter bytes, then one final byte. A byte
            // that can be neither (an ESC, a control) ends it unfinished and is decoded
            // on its own: no key is lost in a sequence cut short.
            if (second == '[' && end < bytes.size() && bytes[end] == '[') ++end;
            const auto at = [&bytes](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
            while (end < bytes.size() && at(end) >= 0x20 && at(end) <= 0x3F) ++end;
            if (end == bytes.size() && moreMayFollow && i > 0) break;
            if (end < bytes.size() && at(end) >= 0x40 && at(end) <= 0x7E) ++end;
            code = static_cast<char>(ScanCodeOf(bytes.substr(i + 1, end - i - 1)));
        }
        keys[n++] = sys::Key{{'\0', code}, 2};
        i = end;
    }
    used = i;
    return n;
}
