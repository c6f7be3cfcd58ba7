/*
 * Keeps the flags record the runtime's threads share; each setter changes its flag before raising
 * pacing_wake, so the woken pacing thread already finds the change.
 */
#include "runtime/base/runtime_flags.h"

#include "runtime/base/record_reset.h"

runtime_flags_record runtime_flags;

void reset_runtime_flags()
{
    reinitialise(runtime_flags);
}

void request_close(std::int32_t bit)
{
    runtime_flags.close_requested.fetch_or(bit);
    raise_wake(runtime_flags.pacing_wake);
}

void request_exit()
{
    runtime_flags.exit_requested.store(1);
    raise_wake(runtime_flags.pacing_wake);
}

void note_thread_stopped(std::int32_t bit)
{
    runtime_flags.threads_stopped.fetch_or(bit);
    raise_wake(runtime_flags.pacing_wake);
}
