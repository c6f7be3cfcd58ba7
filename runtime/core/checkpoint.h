// Statement checkpoints: where the program thread reports errors, pauses,
// stops, and would dispatch event handlers.
#pragma once

#include "runtime/base/wake.h"

#include <cstdint>

struct checkpoints_record {
    // Set when the statement just finished must run again; no handler of
    // this program ever asks for it, so it stays 0.
    std::int32_t retry_statement = 0;
    // The longest sleeps, when no wake-up comes, of the pause (the key that
    // ends it, or the stop request, wakes it) and of a stopped program
    // thread's wait for the stop request. Tests set them beyond their own
    // deadlines.
    std::int32_t pause_wait_ms = wait_safety_ms;
    std::int32_t stop_wait_ms = wait_safety_ms;
};

extern checkpoints_record checkpoints;

void reset_checkpoints();

// Runs at a statement boundary when checkpoint_requested is set; n is the
// statement's number.
void statement_checkpoint(std::int32_t n);

// Shows the box for pending_error. Critical errors end the process; No ends
// the program through the pacing thread; Yes clears the error.
void report_error();

// Marks the program thread stopped and parks it until the process ends.
[[noreturn]] void stop_program_thread();

// Sleeps until the runtime is stopping; the stop request wakes it.
void wait_for_stop_request();

// Runs the handlers of due events: device events, key traps, timed events.
void event_dispatch();
