// Waiting for something another process does: the test is asked again and again, with
// a short pause between, until it holds or the time is up.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

// True as soon as test gives true; false when timeout has passed without it.
inline bool WaitFor(const std::function<bool()>& test, std::chrono::milliseconds timeout = std::chrono::seconds(30))
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!test()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}
