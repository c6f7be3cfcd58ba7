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
// On its own it is a timed sleep that a raise cuts short (the pacing
// thread's steps); a wait for an event goes through wait_until.
inline void wait_for_wake(wake_signal& signal, std::uint32_t seen, std::int32_t timeout_ms)
{
    signal.waiters.fetch_add(1);
    wait_on_word(signal.count, seen, timeout_ms);
    signal.waiters.fetch_sub(1);
}

// The safety limit of a wait: when no wake-up comes it still looks at what
// it waits for (and at the stop request) this often. Each wait takes its
// limit from a setting of the record that owns it, this value by default.
constexpr std::int32_t wait_safety_ms = 60000;

// A thread parked for good sleeps in steps of this length until the process
// ends.
constexpr std::int32_t parked_thread_sleep_ms = 1000;

// How long a wait that found what it waits for after sleeping out its limit
// gives the raise to come: the writer stores first and raises next, and may
// be held between the two.
constexpr std::int32_t missed_wake_grace_ms = 1000;

// What the waits found at their safety limits. A wait that slept out its
// limit unraised and then finds what it waits for holding was not woken by
// whoever made it hold: a wake-up is missing. The program goes on, a limit
// late (that is what the limit is for); the tests' main fails the case in
// which it happened, and caps the limits so that it fails within seconds.
struct wake_checks_record {
    // Missed wake-ups since the last reset; any thread adds to it.
    std::atomic<std::int32_t> missed{0};
    // Where the first of them waited: the call of wait_until.
    std::atomic<const char*> first_missed_file{nullptr};
    std::atomic<std::int32_t> first_missed_line{0};
    // Above 0, the longest sleep of any wait for an event, whatever its own
    // limit; 0 leaves each wait its limit. Set by the tests' main, and by
    // the test builds' program from wait_cap_variable.
    std::atomic<std::int32_t> limit_cap_ms{0};
    // Non-zero: each missed wake-up is also reported in a line on standard
    // error that begins with missed_wake_report.
    std::atomic<std::int32_t> report_missed{0};
};

// The cap of every wait in the tests: a wake-up that nobody raises fails its
// case within seconds (the cap, then the grace for a late raise).
constexpr std::int32_t test_wait_cap_ms = 1000;

// The end-to-end tests give the test builds' program (the sanitized ones)
// the cap through this environment variable, in milliseconds; the program
// then reports every missed wake-up on standard error, where the tests look
// for it.
constexpr const char* wait_cap_variable = "AGE_TEST_WAIT_CAP_MS";
constexpr const char* missed_wake_report = "Missed wake-up: ";

// Start-up of the test builds: the cap from wait_cap_variable, when it is a
// number of milliseconds below wait_safety_ms, and the reports. Other builds
// keep every limit whatever the environment says.
void take_wait_cap_from_environment();

extern wake_checks_record wake_checks;

// Not part of the base layer's reset: the tests' main owns the record
// across the resets that the cases do.
void reset_wake_checks();

// The limit a wait sleeps to: its own, or the cap when that is shorter.
inline std::int32_t capped_limit_ms(std::int32_t timeout_ms)
{
    const std::int32_t cap = wake_checks.limit_cap_ms.load(std::memory_order_relaxed);
    return cap > 0 && cap < timeout_ms ? cap : timeout_ms;
}

// Called by a wait that found what it waits for with the count still at
// seen after its sleep: counts a missed wake-up unless the raise comes
// within missed_wake_grace_ms.
void check_unraised_wake(wake_signal& signal, std::uint32_t seen, const char* file, std::int32_t line);

// The shape of every wait for an event: until done() holds, sleeping on the
// signal in between, at most timeout_ms at a time. done() is asked after the
// count is taken, so a raise that makes it hold is never slept through; when
// it holds after a sleep that no raise ended, the raise was missing. A
// condition names the records it reads itself: a reference a function binds
// to one needs no capture, and the analyser of clang-tidy misreads an
// implicit one. file and line name the wait in the report of a missed
// wake-up.
template <typename condition>
void wait_until(wake_signal& signal, condition done, std::int32_t timeout_ms, const char* file = __builtin_FILE(),
                std::int32_t line = __builtin_LINE())
{
    const std::int32_t limit_ms = capped_limit_ms(timeout_ms);
    bool slept = false;
    std::uint32_t slept_on = 0;
    for (;;) {
        const std::uint32_t seen = wake_seen(signal);
        if (done()) {
            if (slept && seen == slept_on) {
                check_unraised_wake(signal, seen, file, line);
            }
            return;
        }
        wait_for_wake(signal, seen, limit_ms);
        slept = true;
        slept_on = seen;
    }
}
