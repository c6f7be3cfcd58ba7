#include "runtime/core/checkpoint.h"

#include "runtime/core/base/errors.h"
#include "runtime/core/events.h"
#include "runtime/core/base/runtime_flags.h"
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
    while ((f.paused.load() & 1) != 0 || f.stop_requested.load() != 0) {
        if (f.stop_requested.load() != 0) {
            stop_program_thread();
        }
        sleep_ms(10);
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
    f.threads_stopped.fetch_or(1);
    while (f.stop_requested.load() == 0) {
        sleep_ms(16);
    }
    for (;;) {
        sleep_ms(16);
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
        f.exit_requested.store(1);
        stop_program_thread();
    }
    f.pending_error.store(0);
}
