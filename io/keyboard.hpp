// The keyboard and the break key. Keys come from standard input when it is a
// terminal; a poll never waits. A break request (SIGINT, SIGTERM or SIGHUP; Ctrl+Break
// on Windows) only sets a flag that the next print item or key taken acts on.
#pragma once

#include <atomic>
#include <cstdint>

#include "runtime/strings.hpp"

// The flag a break request sets, for the system layer to set.
std::atomic<bool>* BreakFlag();

// The next key: empty when none is waiting, one byte for a key that gives a
// character (Escape 27), two bytes (0 and a scan code) for one that does not. Keys
// typed ahead stay queued and come out one per poll. May end the run: a pending
// break is acted on when a key is taken. The key's bytes stay valid until the next
// poll.
View PollKey();

// While the run waits (for a slow output): takes every key typed so far, without
// acting on a break; true when one of them is Escape.
bool EscapeTyped();

// Whether keys can come at all: PollKey gives none, ever, when they cannot.
bool KeysCanCome();

// May end the run: ends it quietly (status 0) when the break flag is set, the keys
// waiting discarded.
void TestBreak();

// The clock (sys::MonotonicMs) as the screen has just read it, for the next poll to
// take instead of reading it again: in a terminal the clock is then read once for
// each listing line, not twice.
void NoteClock(std::int64_t nowMs);
