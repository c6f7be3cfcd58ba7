// A page gets no signals: a WebAssembly trap (an integer division by zero,
// say) ends the program at once, and floating-point arithmetic never traps.
// So there is nothing to note and nothing for the signal thread to report.
#include "runtime/platform/signals.h"

void reset_signal_watch()
{
    auto& s = signal_watch;
    s.read_end.store(-1);
    s.write_end.store(-1);
    s.fpe_report.store(nullptr);
    s.fpe_noted.store(0);
    s.fpe_reported = false;
}

void ignore_broken_pipes()
{
}

std::int32_t open_signal_pipe()
{
    return 0;
}

void signal_thread()
{
    // Returns at once: no signal will come.
}

void install_fpe_handler(void (*report)())
{
    signal_watch.fpe_report.store(report);
}

void restore_child_signal()
{
    // A page starts no child process.
}
