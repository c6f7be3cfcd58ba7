// Wake-ups between the runtime's threads: a thread with nothing to do sleeps
// on a signal until another thread raises it, with a time limit only as a
// safety net.
#pragma once

#include "runtime/platform/platform.h"

#include <atomic>
#include <cstdint>

struct wake_signal {
    // Raised (incremented) by any thread; a waiter sleeps while it still
    // holds the value it saw before looking at what it waits for, so a raise
    // between that look and the sleep is never lost.
    std::atomic<std::uint32_t> count{0};
    // Threads asleep on it or about to be: a raise makes the wake-up call
    // only when there are any. Both sides are sequentially consistent, so a
    // raise either sees the waiter or the waiter's sleep sees the new count.
    std::atomic<std::int32_t> waiters{0};
};

// The value to wait against: taken before the waiter looks at its condition.
inline std::uint32_t wake_seen(const wake_signal& signal)
{
    return signal.count.load(std::memory_order_acquire);
}

inline void raise_wake(wake_signal& signal)
{
    signal.count.fetch_add(1);
    if (signal.waiters.load() > 0) {
        wake_word(signal.count);
    }
}

// Sleeps until the signal is raised after seen was taken, or timeout_ms pass.
inline void wait_for_wake(wake_signal& signal, std::uint32_t seen, std::int32_t timeout_ms)
{
    signal.waiters.fetch_add(1);
    wait_on_word(signal.count, seen, timeout_ms);
    signal.waiters.fetch_sub(1);
}

// The safety limit of a wait: when no wake-up comes it still looks at what
// it waits for (and at the stop request) this often. Each wait takes its
// limit from a setting of the record that owns it, this value by default,
// so that a test can set it beyond its own deadline and let only the
// wake-up end the wait.
constexpr std::int32_t wait_safety_ms = 60000;

// A thread parked for good sleeps in steps of this length until the process
// ends.
constexpr std::int32_t parked_thread_sleep_ms = 1000;

// The shape of every wait: until done() holds, sleeping on the signal in
// between, at most timeout_ms at a time. done() is asked after the count is
// taken, so a raise that makes it hold is never slept through. A condition
// names the records it reads itself: a reference a function binds to one
// needs no capture, and the analyser of clang-tidy misreads an implicit one.
template <typename condition> void wait_until(wake_signal& signal, condition done, std::int32_t timeout_ms)
{
    for (;;) {
        const std::uint32_t seen = wake_seen(signal);
        if (done()) {
            return;
        }
        wait_for_wake(signal, seen, timeout_ms);
    }
}
