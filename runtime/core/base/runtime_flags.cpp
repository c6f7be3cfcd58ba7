#include "runtime/core/base/runtime_flags.h"

runtime_flags_record runtime_flags;

void reset_runtime_flags()
{
    auto& f = runtime_flags;
    f.checkpoint_requested.store(0);
    f.pending_error.store(0);
    f.paused.store(0);
    f.stop_requested.store(0);
    f.exit_requested.store(0);
    f.close_requested.store(0);
    f.close_intercepted.store(0);
    f.threads_stopped.store(0);
    f.threads_started.store(0);
    f.sleep_wake.store(0);
}
