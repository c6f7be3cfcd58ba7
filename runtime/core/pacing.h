// The pacing thread: BIOS tick count, frame pacing, lock keys, the exit.
#pragma once

#include "runtime/core/pause_handshake.h"

#include <atomic>
#include <cstdint>

// Values of display_suspended.
enum display_suspension : std::int32_t {
    display_running = 0,
    // Set while a shell command runs: the pacing thread makes one frame.
    display_suspend_requested = 1,
    // That frame is made; the pacing thread draws nothing more.
    display_suspended_after_frame = -1,
};

struct pacing_record {
    // The pause handshake (pause_handshake). Written by a requester and by
    // the pacing thread.
    std::atomic<std::int32_t> pacing_pause{pause_none};
    std::atomic<std::int32_t> display_suspended{display_running};
    // Emulated vertical retrace, read by port input.
    std::atomic<std::int32_t> retrace_started{0};
    std::atomic<std::int32_t> in_retrace{0};

    // Pacing thread only: when the next early frame may be drawn.
    std::int64_t next_early_frame_ms = 0;
    // Milliseconds of a pass slept over but not yet counted.
    std::int32_t idle_carry_ms = 0;

    // While nothing is to be drawn the thread sleeps over up to this many
    // passes at once (to the next change of the blink phase, which comes
    // every blink_phase_steps frame steps, two passes each), then counts
    // them; the lock keys wake it when they change.
    // 0 runs every pass (tests).
    std::int32_t idle_pass_limit = 32;
    // The exit sequence's look at the stopped threads when nothing wakes it
    // (each stopping thread does). Tests set it beyond their own deadline.
    std::int32_t exit_wait_ms = 16;
};

// At most one early frame (a change of the visible page drawn between the
// frame steps) this often.
constexpr std::int32_t early_frame_spacing_ms = 4;
// A pass of the pacing thread: 15 ms to the emulated retrace, then 1 ms in
// it.
constexpr std::int32_t pacing_before_retrace_ms = 15;
constexpr std::int32_t pacing_retrace_ms = 1;
constexpr std::int32_t pacing_pass_ms = pacing_before_retrace_ms + pacing_retrace_ms;

extern pacing_record pacing;

void reset_pacing();

// Sleeps ms milliseconds between the pass's steps, drawing early frames for
// changes of the visible page and granting frame holds meanwhile; returns
// early on a close or exit request.
void pause_between_steps(std::int32_t ms);

// One lock-key step: follows the X server's Scroll, Caps and Num Lock.
void follow_lock_keys();

// One pass of the pacing thread; parity says whether the last pass had the
// frame step. Ends the process on a close or exit request.
void pacing_pass(bool& parity);

// One turn of the pacing thread: idle passes slept over at once, or one
// pass.
void pacing_turn(bool& parity);

// The pacing thread's procedure; ends the process.
[[noreturn]] void pacing_thread();

// Asks the program and timer threads to stop and wakes them.
void request_stop();

// Stops the program and timer threads and ends the process with exit_status.
[[noreturn]] void exit_sequence();
