// What the signal thread does on every system once a handler woke it.
#include "runtime/platform/signals.h"

signal_watch_record signal_watch;

void run_noted_reports()
{
    auto& s = signal_watch;
    if (s.fpe_noted.exchange(0) == 0 || s.fpe_reported) {
        return;
    }
    void (*report)() = s.fpe_report.load();
    if (report != nullptr) {
        s.fpe_reported = true;
        report();
    }
}
