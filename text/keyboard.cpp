#include "text/keyboard.hpp"

#include <termios.h>
#include <unistd.h>

#include <array>
#include <csignal>

#include "text/posix.hpp"

namespace {

volatile std::sig_atomic_t breakFlag = 0;
bool keysFromTerminal = false;
std::int64_t lastLookMs = -1;
// Polls come once a line, far more often than once a millisecond: the clock is asked
// only at every ClockEvery-th poll that finds no key queued, the first one included.
constexpr unsigned ClockEvery = 64;
unsigned pollsUntilClock = 0;

// Keys read from the terminal and not yet polled, oldest first.
struct QueuedKey {
    char bytes[2];
    unsigned char length;
};
std::array<QueuedKey, 512> queue;
std::size_t queueHead = 0;
std::size_t queueSize = 0;

void Enqueue(View key)
{
    if (queueSize == queue.size()) return;
    QueuedKey& slot = queue[(queueHead + queueSize++) % queue.size()];
    slot.length = static_cast<unsigned char>(key.size());
    for (std::size_t i = 0; i < key.size(); ++i) slot.bytes[i] = key[i];
}

void LookAtTerminal()
{
    if (pollsUntilClock-- > 0) return;
    pollsUntilClock = ClockEvery - 1;
    const std::int64_t now = MonotonicMs();
    if (now == lastLookMs) return;  // at most about once a millisecond
    lastLookMs = now;
    char bytes[256];
    const ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
    if (n > 0) DecodeKeys(View(bytes, static_cast<std::size_t>(n)), Enqueue);
}

}  // namespace

unsigned char ScanCodeOf(View sequence)
{
    if (sequence.size() < 2) return 0xFF;
    const char final = sequence.back();
    if (final == '~') {
        int number = 0;
        for (char c : sequence.substr(1)) {
            if (c == ';') break;
            if (c >= '0' && c <= '9') number = number * 10 + (c - '0');
        }
        switch (number) {
        case 1: case 7: return 71;  // Home
        case 2: return 82;          // Insert
        case 3: return 83;          // Delete
        case 4: case 8: return 79;  // End
        case 5: return 73;          // Page Up
        case 6: return 81;          // Page Down
        case 11: case 12: case 13: case 14: case 15: return static_cast<unsigned char>(59 + number - 11);
        case 17: case 18: case 19: case 20: case 21: return static_cast<unsigned char>(64 + number - 17);
        case 23: return 133;  // F11
        case 24: return 134;  // F12
        default: return 0xFF;
        }
    }
    if (sequence.size() == 3 && sequence[1] == '[' && final >= 'A' && final <= 'E') {
        return static_cast<unsigned char>(59 + final - 'A');  // the Linux console's F1 to F5
    }
    switch (final) {
    case 'A': return 72;  // Up
    case 'B': return 80;  // Down
    case 'C': return 77;  // Right
    case 'D': return 75;  // Left
    case 'H': return 71;  // Home
    case 'F': return 79;  // End
    case 'P': return 59;  // F1
    case 'Q': return 60;  // F2
    case 'R': return 61;  // F3
    case 'S': return 62;  // F4
    default: return 0xFF;
    }
}

void KeyboardStart()
{
    InstallBreakSignals(&breakFlag);
    keysFromTerminal = TerminalKeysStart(STDIN_FILENO);
}

void KeyboardRestore() { TerminalKeysRestore(); }

void TestBreak()
{
    if (breakFlag == 0) return;
    breakFlag = 0;
    queueSize = 0;
    if (keysFromTerminal) tcflush(STDIN_FILENO, TCIFLUSH);
    EndProgram(0);
}

bool BreakPending() { return breakFlag != 0; }

bool KeysFromTerminal() { return keysFromTerminal; }

Str PollKey()
{
    if (!keysFromTerminal) return {};
    if (queueSize == 0) LookAtTerminal();
    if (queueSize == 0) return {};
    TestBreak();
    const QueuedKey& key = queue[queueHead];
    queueHead = (queueHead + 1) % queue.size();
    --queueSize;
    return Str(key.bytes, key.length);
}
