/*
 * Records waits whose condition came true without a raise, and lets sanitized builds shorten the
 * waits through the environment so that these show up soon.
 */
#include "runtime/base/wake.h"

#include "runtime/base/record_reset.h"
#include "runtime/platform/error_lines.h"

#include <cstdlib>

wake_checks_record wake_checks;

void reset_wake_checks()
{
    reinitialise(wake_checks);
}

void check_unraised_wake(wake_signal& signal, std::uint32_t seen, const char* file, std::int32_t line)
{
    const std::int64_t until = clock_ms() + missed_wake_grace_ms;
    // A sleep may end with the count unchanged, so each round waits only for what is left of the
    // grace period.
    for (std::int64_t now = clock_ms(); wake_seen(signal) == seen && now < until; now = clock_ms()) {
        wait_for_wake(signal, seen, static_cast<std::int32_t>(until - now));
    }
    if (wake_seen(signal) != seen) {
        return;
    }
    auto& w = wake_checks;
    // fetch_add returns the old count, so only the thread that moves it from 0 records its place.
    if (w.missed.fetch_add(1) == 0) {
        w.first_missed_file.store(file);
        w.first_missed_line.store(line);
    }
    if (w.report_missed.load() != 0) {
        error_line("%sthe wait at %s:%d slept out its limit of %d ms and then found what it waits for.\n",
                   missed_wake_report, file, line, w.limit_cap_ms.load());
    }
}

void take_wait_cap_from_environment()
{
#if defined(AGE_SANITIZED)
    const char* text = environment_value(wait_cap_variable);
    if (text == nullptr) {
        return;
    }
    char* end = nullptr;
    const long cap = std::strtol(text, &end, 10);
    // Refuses text such as 500x, as well as zero, negative numbers and 60000 or more; the record
    // then stays as it was.
    if (end == text || *end != '\0' || cap <= 0 || cap >= wait_safety_ms) {
        return;
    }
    auto& w = wake_checks;
    w.limit_cap_ms.store(static_cast<std::int32_t>(cap));
    w.report_missed.store(1);
#endif
}
