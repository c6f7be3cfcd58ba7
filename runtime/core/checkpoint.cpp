#include "runtime/core/checkpoint.h"

#include "runtime/core/base/errors.h"
#include "runtime/core/base/runtime_flags.h"
#include "runtime/core/events.h"
#include "runtime/platform/message_box.h"
#include "runtime/platform/platform.h"

#include <string>

checkpoint_state checkpoints;

void reset_checkpoints()
{
    checkpoints = checkpoint_state{};
}

void statement_checkpoint(std::int32_t n)
{
    auto& f = runtime_flags;
    f.checkpoint_requested.store(0);
    checkpoints.retry_statement = 0;
    for (;;) {
        const std::uint32_t seen = wake_seen(f.program_wake);
        if (f.stop_requested.load() != 0) {
            stop_program_thread();
        }
        if ((f.paused.load() & 1) == 0) {
            break;
        }
        // The key that ends the pause, or the stop request, wakes it.
        wait_for_wake(f.program_wake, seen, wait_safety_ms);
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
    auto& f = runtime_flags;
    note_thread_stopped(1);
    for (;;) {
        const std::uint32_t seen = wake_seen(f.program_wake);
        if (f.stop_requested.load() != 0) {
            break;
        }
        wait_for_wake(f.program_wake, seen, wait_safety_ms);
    }
    // Parked: only the end of the process ends the thread.
    for (;;) {
        sleep_ms(parked_thread_sleep_ms);
    }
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
    f.pending_error.store(0);
}
