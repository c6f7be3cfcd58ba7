// The flags through which the runtime's threads meet.
//
// Each is written and read with plain atomic loads and stores (the bit sets
// with fetch_or); sequentially consistent order is kept throughout because
// the flags are few and rarely touched, and several are read in pairs
// (close_requested with close_intercepted, threads_stopped after
// stop_requested).
#pragma once

#include "runtime/base/wake.h"

#include <atomic>
#include <cstdint>

// Bits of threads_stopped.
constexpr std::int32_t thread_stopped_program = 1 << 0;
constexpr std::int32_t thread_stopped_timer = 1 << 1;
constexpr std::int32_t threads_all_stopped = thread_stopped_program | thread_stopped_timer;

// Bits of close_requested.
constexpr std::int32_t close_by_window = 1 << 0;
constexpr std::int32_t close_by_break_key = 1 << 1;

struct runtime_flags_record {
    // A statement boundary must call statement_checkpoint. Set by
    // raise_error, the timer thread, the exit sequence and the keyboard
    // translation; cleared by the checkpoint on the program thread.
    std::atomic<std::int32_t> checkpoint_requested{0};
    // Number of the recorded run-time error, 0 for none. Written only while
    // it is 0 (by the first raise_error), cleared by report_error.
    std::atomic<std::uint32_t> pending_error{0};
    // Bit 0: the program is held at its next checkpoint. The keyboard
    // translation sets and clears it (main thread); the checkpoint waits
    // for it to clear, and the display callback keeps drawings off the
    // screen while it is set.
    std::atomic<std::uint8_t> paused{0};
    // The runtime is shutting down. Written only by the exit sequence on the
    // pacing thread; never cleared.
    std::atomic<std::uint8_t> stop_requested{0};
    // The end of the program has been asked for (end statement, No in the
    // error box, the break key); read by the pacing thread; never cleared.
    std::atomic<std::uint8_t> exit_requested{0};
    // close_by_window: the window's close button; close_by_break_key: the
    // break key while closing is intercepted. Written by the main thread,
    // read by the pacing thread.
    std::atomic<std::int32_t> close_requested{0};
    // The program handles close requests itself; cleared by the end statement.
    std::atomic<std::int32_t> close_intercepted{0};
    // thread_stopped_program once the program thread has stopped,
    // thread_stopped_timer once the timer thread has ended. Set with
    // fetch_or by those threads, read by the exit sequence.
    std::atomic<std::int32_t> threads_stopped{0};
    // Set by start-up once the program and timer threads run; read by the
    // frame hold on the program thread.
    std::atomic<std::int32_t> threads_started{0};
    // Wakes the sleep statement; set by every key press and by every timed
    // event's dispatch.
    std::atomic<std::int32_t> sleep_wake{0};

    // Raised for everything the program thread's waits wait for: a key in
    // the BIOS buffer, the stop request, the end of a pause, a frame the
    // program asked for, a granted frame hold.
    wake_signal program_wake;
    // Raised for what the pacing thread acts on between its steps: a change
    // of the visible page, a close or exit request, a thread that stopped, a
    // requested frame hold, a frame the program thread asks for, a change of
    // the lock keys.
    wake_signal pacing_wake;
};

extern runtime_flags_record runtime_flags;

void reset_runtime_flags();

// Each sets its flag and wakes the pacing thread, which acts on it.
void request_close(std::int32_t bit);
void request_exit();
void note_thread_stopped(std::int32_t bit);

inline bool error_pending()
{
    return runtime_flags.pending_error.load() != 0;
}
