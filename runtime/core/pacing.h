// The pacing thread: BIOS tick count, frame pacing, lock keys, the exit.
#pragma once

#include <atomic>
#include <cstdint>

struct pacing_record {
    // Pause handshake: 0 running, 1 pause requested, 2 paused. Written by a
    // requester and by the pacing thread.
    std::atomic<std::int32_t> pacing_pause{0};
    // 0 normal; 1 while a shell command runs; -1 once its one frame is made.
    std::atomic<std::int32_t> display_suspended{0};
    // Emulated vertical retrace, read by port input.
    std::atomic<std::int32_t> retrace_started{0};
    std::atomic<std::int32_t> in_retrace{0};
};

extern pacing_record pacing;

void reset_pacing();

// One lock-key step: follows the X server's Scroll, Caps and Num Lock.
void follow_lock_keys();

// The pacing thread's procedure; ends the process.
[[noreturn]] void pacing_thread();

// Stops the program and timer threads and ends the process with exit_status.
[[noreturn]] void exit_sequence();
