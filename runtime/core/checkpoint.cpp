#include "runtime/core/checkpoint.h"

#include "runtime/core/errors.h"
#include "runtime/core/events.h"
#include "runtime/core/runtime_flags.h"
#include "runtime/platform/platform.h"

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
