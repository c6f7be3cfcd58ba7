// Deadlines for the loops of tests that wait for another thread: a loop that
// polls a condition ends when it holds or when its limit has passed, so a
// fault fails the test at the deadline instead of hanging it.
#pragma once

#include <chrono>
#include <thread>

// Far beyond what any wait of a passing test takes, even under a sanitizer
// on a loaded machine.
constexpr std::chrono::milliseconds thread_deadline{10000};

// True once holds() does, polled every millisecond; false when limit has
// passed first.
template <typename condition> bool holds_within(condition holds, std::chrono::milliseconds limit = thread_deadline)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!holds()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
