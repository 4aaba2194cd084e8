#include "io/keyboard.hpp"

#include <array>
#include <utility>

#include "sys/system.hpp"

namespace {

std::atomic<bool> breakFlag{false};
std::int64_t lastLookMs = -1;
std::int64_t notedMs = -1;  // the clock as noted since the last poll, or -1

// Keys read from the terminal and not yet polled, oldest first.
std::array<sys::Key, 512> queue;
std::size_t queueHead = 0;
std::size_t queueSize = 0;

// Takes what the terminal has given, at most about once a millisecond.
void LookAtTerminal(std::int64_t noted)
{
    const std::int64_t now = noted >= 0 ? noted : sys::MonotonicMs();
    if (now == lastLookMs) return;
    lastLookMs = now;
    std::array<sys::Key, 256> keys;
    const std::size_t n = sys::ReadKeys(keys.data(), keys.size());
    for (std::size_t i = 0; i < n && queueSize < queue.size(); ++i) {
        queue[(queueHead + queueSize++) % queue.size()] = keys[i];
    }
}

// The oldest key queued; there is one.
View TakeQueued()
{
    const sys::Key& key = queue[queueHead];
    queueHead = (queueHead + 1) % queue.size();
    --queueSize;
    return View(key.bytes, key.length);
}

}  // namespace

std::atomic<bool>* BreakFlag() { return &breakFlag; }

void TestBreak()
{
    if (!breakFlag.load(std::memory_order_relaxed)) return;
    breakFlag = false;
    queueSize = 0;
    sys::DiscardKeys();
    EndProgram(0);
}

bool KeysCanCome() { return sys::KeysFromTerminal(); }

void NoteClock(std::int64_t nowMs) { notedMs = nowMs; }

View PollKey()
{
    if (!sys::KeysFromTerminal()) return {};
    const std::int64_t noted = std::exchange(notedMs, -1);
    if (queueSize == 0) LookAtTerminal(noted);
    if (queueSize == 0) return {};
    TestBreak();
    return TakeQueued();
}

bool EscapeTyped()
{
    if (!sys::KeysFromTerminal()) return false;
    LookAtTerminal(-1);
    while (queueSize > 0) {
        if (TakeQueued() == "\x1b") return true;
    }
    return false;
}
