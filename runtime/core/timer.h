// The timer thread and its table of timed events.
#pragma once

#include "runtime/base/wake.h"
#include "runtime/core/pause_handshake.h"

#include <atomic>
#include <cstdint>

struct timed_event {
    std::uint8_t in_use = 0;
    // Number of the timer; 0 means the entry never fires.
    std::int32_t timer_number = 0;
    // The program's handler, run by the event dispatch.
    void (*handler)() = nullptr;
    // 1: on (the timer fires); other values: off or stopped.
    std::uint8_t state = 0;
    // 0 nothing due, 1 due (set by the timer thread), 2 its handler runs
    // (event dispatch on the program thread). Both threads go through
    // atomic_view.
    std::uint8_t pending = 0;
    // Period in seconds.
    double interval = 0.0;
    // timer_now at the last firing; 0.0 means not started yet.
    double last_time = 0.0;
};

struct timer_record {
    // The pause handshake (pause_handshake). Written by a requester and by
    // the timer thread.
    std::atomic<std::int32_t> timer_pause{pause_none};
    // Seconds since the process started as of the current scan.
    double timer_now = 100000.0;
    timed_event* timed_events = nullptr;
    std::int32_t timed_event_count = 0;
    // Passes since the last 1 ms sleep, 0 to 3.
    std::int32_t timer_yield_count = 0;
    // Wakes the idle timer thread: raised by the stop request, and to be
    // raised by whatever arms an entry or asks for a pause (nothing in this
    // program does).
    wake_signal timer_wake;
    // Longest sleep of the idle thread when nothing wakes it.
    std::int32_t idle_wait_ms = wait_safety_ms;
};

extern timer_record timer;

// Frees nothing; gives the table its one start-up entry again.
void reset_timer();

// Allocates the table with room for one entry (static initialisation).
void timer_static_init();

// One scan of the table at time now_s; marks due entries pending. False
// when a pause request (pause_requested) stopped it after an entry.
bool scan_timed_events(double now_s);

// True when an entry is in use, has a timer number and is switched on.
bool any_timer_armed();

// The timer thread's procedure.
void timer_thread();
