// Eventually: waits for a condition that another thread brings about, failing instead of hanging.
#pragma once

#include <chrono>
#include <thread>

// True once condition() holds; false when it still does not after 30 seconds.
template <typename Condition>
bool Eventually(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}
