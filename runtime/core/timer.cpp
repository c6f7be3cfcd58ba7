#include "runtime/core/timer.h"

#include "runtime/base/atomic_view.h"
#include "runtime/base/runtime_alloc.h"
#include "runtime/base/runtime_flags.h"
#include "runtime/platform/platform.h"

#include <cmath>
#include <new>

timer_record timer;

void timer_static_init()
{
    auto& tm = timer;
    if (tm.timed_events == nullptr) {
        void* block = runtime_calloc(1, sizeof(timed_event));
        tm.timed_events = block != nullptr ? new (block) timed_event{} : nullptr;
    }
}

void reset_timer()
{
    auto& tm = timer;
    tm.timer_pause.store(pause_none);
    tm.timer_now = 100000.0;
    tm.timer_yield_count = 0;
    tm.idle_wait_ms = wait_safety_ms;
    if (tm.timed_events != nullptr) {
        tm.timed_events[0] = timed_event{};
        tm.timed_event_count = 1;
    } else {
        tm.timed_event_count = 0;
    }
}

namespace {

// Marks entry e pending when it is due at timer_now.
void scan_entry(timed_event& e)
{
    const auto& tm = timer;
    atomic_view<std::uint8_t> pending(e.pending);
    if (e.in_use == 0 || e.timer_number == 0 || e.state != 1 || pending.load() != 0) {
        return;
    }
    if (!(tm.timer_now - e.last_time > e.interval)) {
        return;
    }
    if (e.last_time == 0.0) {
        e.last_time = tm.timer_now; // the first due scan only starts the timer
        return;
    }
    e.last_time += e.interval;
    if (std::fabs(tm.timer_now - e.last_time) >= e.interval) {
        e.last_time = tm.timer_now; // fell a whole period behind: fire once, restart
    }
    pending.store(1);
    runtime_flags.checkpoint_requested.store(1);
}

} // namespace

bool scan_timed_events(double now_s)
{
    auto& tm = timer;
    tm.timer_now = now_s;
    for (std::int32_t i = 0; i < tm.timed_event_count; ++i) {
        scan_entry(tm.timed_events[i]);
        // A requester waits for the pause; it is acknowledged at once, not
        // after the rest of the table.
        if (tm.timer_pause.load() == pause_requested) {
            return false;
        }
    }
    return true;
}

bool any_timer_armed()
{
    const auto& tm = timer;
    for (std::int32_t i = 0; i < tm.timed_event_count; ++i) {
        const auto& e = tm.timed_events[i];
        if (e.in_use != 0 && e.timer_number != 0 && e.state == 1) {
            return true;
        }
    }
    return false;
}

void timer_thread()
{
    auto& tm = timer;
    auto& f = runtime_flags;
    for (;;) {
        std::int32_t requested = pause_requested;
        tm.timer_pause.compare_exchange_strong(requested, pause_acknowledged);
        if (tm.timer_pause.load() != pause_none) {
            sleep_ms(0);
        } else if (!any_timer_armed()) {
            // Nothing can fire: the thread sleeps until an entry is armed, a
            // pause is asked for or the runtime stops.
            wait_until(
                tm.timer_wake,
                [] {
                    return any_timer_armed() || timer.timer_pause.load() != pause_none ||
                           runtime_flags.stop_requested.load() != 0;
                },
                tm.idle_wait_ms);
        } else {
            if (!scan_timed_events(static_cast<double>(clock_ms()) * 0.001)) {
                continue;
            }
            if (++tm.timer_yield_count >= 4) {
                sleep_ms(1);
                tm.timer_yield_count = 0;
            } else {
                sleep_ms(0);
            }
        }
        if (f.stop_requested.load() != 0) {
            note_thread_stopped(thread_stopped_timer);
            return;
        }
    }
}
