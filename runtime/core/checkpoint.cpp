/*
 * Does the program thread's work at a statement boundary in a fixed order: wait out a pause, park
 * if the runtime is stopping, report a pending error, and dispatch events only when there was
 * none. Parking announces the stop first and then sleeps for good, so control does not return to
 * the program.
 */
#include "runtime/core/checkpoint.h"

#include "runtime/base/errors.h"
#include "runtime/base/runtime_flags.h"
#include "runtime/core/events.h"
#include "runtime/platform/message_box.h"
#include "runtime/platform/platform.h"

#include <string>

checkpoints_record checkpoints;

void reset_checkpoints()
{
    checkpoints = checkpoints_record{};
}

void statement_checkpoint(std::int32_t n)
{
    auto& f = runtime_flags;
    // Cleared before the other flags are read, so a request made from here on stays set for the
    // next checkpoint.
    f.checkpoint_requested.store(0);
    checkpoints.retry_statement = 0;
    // The key that ends the pause, or the stop request, wakes it.
    wait_until(
        f.program_wake,
        [] { return (runtime_flags.paused.load() & 1) == 0 || runtime_flags.stop_requested.load() != 0; },
        checkpoints.pause_wait_ms);
    if (f.stop_requested.load() != 0) {
        stop_program_thread();
    }
    if (f.pending_error.load() != 0) {
        errors.error_report_line = n;
        report_error();
        return;
    }
    event_dispatch();
}

void stop_program_thread()
{
    // Must come before the wait, since exit_sequence waits for this bit before it ends the
    // process.
    note_thread_stopped(thread_stopped_program);
    wait_for_stop_request();
    // Parked: only the end of the process ends the thread.
    for (;;) {
        sleep_ms(parked_thread_sleep_ms);
    }
}

void wait_for_stop_request()
{
    auto& f = runtime_flags;
    wait_until(
        f.program_wake, [] { return runtime_flags.stop_requested.load() != 0; }, checkpoints.stop_wait_ms);
}

void report_error()
{
    auto& f = runtime_flags;
    const std::uint32_t n = f.pending_error.load();
    const std::string text = error_box_text(n, errors.error_report_line);
    const std::string caption = error_box_caption(n);
    if (is_critical_error(n)) {
        message_box(text.c_str(), caption.c_str(), box_ok);
        end_process(0);
    }
    const std::int32_t answer = message_box(text.c_str(), caption.c_str(), box_system_modal | box_yes_no);
    if (answer == box_result_no) {
        request_exit();
        stop_program_thread();
    }
    // Any answer but No gets here; until this store the old number would keep error_pending true.
    f.pending_error.store(0);
}
