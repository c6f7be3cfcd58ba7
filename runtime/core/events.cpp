/*
 * Runs the handlers of pending events on the calling thread: devices first, then key traps, then
 * timed events. Devices and key traps count their presses and share one scan, which runs a single
 * entry per call under a busy flag for the family. Timed events instead step pending through 1, 2
 * and 0, so each guards only itself. The device table must be allocated before a device is given
 * the event-capable kind.
 */
#include "runtime/core/events.h"

#include "runtime/base/atomic_view.h"
#include "runtime/base/runtime_alloc.h"
#include "runtime/base/runtime_flags.h"
#include "runtime/core/checkpoint.h"
#include "runtime/core/timer.h"
#include "runtime/input/key_traps.h"

#include <cstdlib>
#include <cstring>

event_tables_record event_tables;

namespace {

constexpr std::size_t device_event_total = static_cast<std::size_t>(input_device_count) * events_per_device;

// An entry with a handler, switched on, and presses not yet handled.
template <typename entry> bool is_due(const entry& e)
{
    return e.handler != nullptr && e.state == 1 && e.pending > 0;
}

// Runs the first due entry of a family with the family's busy flag set;
// false when none was due.
template <typename entry> bool run_first_due(entry* entries, std::size_t count, std::uint8_t& busy)
{
    // A handler that reaches a checkpoint of its own comes back here with the flag set; false ends
    // that inner loop, and the remaining presses wait for the outer one.
    if (busy != 0) {
        return false;
    }
    for (std::size_t i = 0; i < count; ++i) {
        auto& e = entries[i];
        if (!is_due(e)) {
            continue;
        }
        busy = 1;
        --e.pending;
        e.handler();
        busy = 0;
        return true;
    }
    return false;
}

void dispatch_device_events()
{
    auto& t = event_tables;
    for (std::int32_t d = 0; d < input_device_count; ++d) {
        if (t.devices[static_cast<std::size_t>(d)].kind != device_kind_event_capable) {
            continue;
        }
        device_event* entries = t.device_events + static_cast<std::size_t>(d) * events_per_device;
        // Each call scans from the first entry again, so lower entries drain first: two presses on
        // entry 0 and one on entry 5 run 0, 0, 5.
        while (run_first_due(entries, events_per_device, t.device_family_busy)) {
        }
    }
}

void dispatch_key_traps()
{
    auto& t = event_tables;
    // Entry 0 is not a trap of its own; the scan covers 1 to 31.
    while (run_first_due(key_traps.data() + 1, key_trap_count - 1, t.key_trap_family_busy)) {
    }
}

void dispatch_timed_events()
{
    auto& tm = timer;
    for (std::int32_t i = 0; i < tm.timed_event_count; ++i) {
        auto& e = tm.timed_events[i];
        atomic_view<std::uint8_t> pending(e.pending);
        if (e.in_use == 0 || e.timer_number == 0 || e.state != 1 || pending.load() != 1) {
            continue;
        }
        // The 2 keeps a dispatch nested in the handler from starting this event again, while other
        // timed events can still run there.
        pending.store(2);
        if (e.handler != nullptr) {
            e.handler();
        }
        pending.store(0);
        runtime_flags.sleep_wake.store(1);
    }
}

} // namespace

void event_tables_static_init()
{
    auto& t = event_tables;
    // Allocates once, so a repeated call keeps the table and its handlers.
    if (t.device_events == nullptr) {
        t.device_events = static_cast<device_event*>(runtime_calloc(device_event_total, sizeof(device_event)));
    }
}

void reset_event_tables()
{
    auto& t = event_tables;
    t.devices = {};
    if (t.device_events != nullptr) {
        // The block is kept and cleared, which leaves its entries without handler, state or
        // presses.
        std::memset(static_cast<void*>(t.device_events), 0, device_event_total * sizeof(device_event));
    }
    t.device_family_busy = 0;
    t.key_trap_family_busy = 0;
}

void event_dispatch()
{
    dispatch_device_events();
    dispatch_key_traps();
    dispatch_timed_events();
}
