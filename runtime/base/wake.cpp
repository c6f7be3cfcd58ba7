#include "runtime/base/wake.h"

#include "runtime/base/record_reset.h"

wake_checks_record wake_checks;

void reset_wake_checks()
{
    reinitialise(wake_checks);
}

void check_unraised_wake(wake_signal& signal, std::uint32_t seen, const char* file, std::int32_t line)
{
    const std::int64_t until = clock_ms() + missed_wake_grace_ms;
    for (std::int64_t now = clock_ms(); wake_seen(signal) == seen && now < until; now = clock_ms()) {
        wait_for_wake(signal, seen, static_cast<std::int32_t>(until - now));
    }
    if (wake_seen(signal) != seen) {
        return;
    }
    auto& w = wake_checks;
    if (w.missed.fetch_add(1) == 0) {
        w.first_missed_file.store(file);
        w.first_missed_line.store(line);
    }
}
