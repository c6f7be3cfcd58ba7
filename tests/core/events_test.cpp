// The event dispatch at statement checkpoints: device events and key traps
// by their pending counts, timed events by their pending state.
#include "runtime/base/atomic_view.h"
#include "runtime/base/errors.h"
#include "runtime/base/runtime_flags.h"
#include "runtime/core/checkpoint.h"
#include "runtime/core/events.h"
#include "runtime/core/timer.h"
#include "runtime/input/key_traps.h"
#include "tests/support/scripted_message_boxes.h"

#include <array>
#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// A handler that runs this often has been run by a dispatch that does not
// count its entry down; it then clears the entry's count itself, so that the
// dispatch ends and the test fails on the count instead of hanging.
constexpr int runaway_calls = 100;

// What one probe handler does and saw. Handlers take no argument, so each
// probe has its own handler function and they meet here.
struct handler_probe {
    int calls = 0;
    // The pending count of the probe's own entry.
    std::uint8_t* own_pending = nullptr;
    // The busy flag of the probe's family, sampled on each call.
    const std::uint8_t* busy = nullptr;
    int calls_while_busy = 0;
    // Own pending count as the last call saw it.
    int pending_seen = -1;
    // Set to 1 on the first call: another entry made due by this handler.
    std::uint8_t* makes_due = nullptr;
    // Runs the dispatch again from inside the handler on the first call, and
    // counts the handler calls it made.
    bool dispatches_inside = false;
    int calls_inside = -1;
};

constexpr std::size_t probe_count = 4;
std::array<handler_probe, probe_count> probes;
// Probe numbers in the order their handlers ran.
std::vector<int> call_order;

template <int n> void probe_handler()
{
    handler_probe& p = probes[n];
    ++p.calls;
    call_order.push_back(n);
    if (p.busy != nullptr && *p.busy != 0) {
        ++p.calls_while_busy;
    }
    if (p.own_pending != nullptr) {
        p.pending_seen = atomic_view<std::uint8_t>(*p.own_pending).load();
    }
    if (p.calls == 1 && p.makes_due != nullptr) {
        atomic_view<std::uint8_t>(*p.makes_due).store(1);
    }
    if (p.calls == 1 && p.dispatches_inside) {
        const std::size_t before = call_order.size();
        event_dispatch();
        p.calls_inside = static_cast<int>(call_order.size() - before);
    }
    if (p.calls >= runaway_calls && p.own_pending != nullptr) {
        atomic_view<std::uint8_t>(*p.own_pending).store(0);
    }
}

constexpr std::array<void (*)(), probe_count> probe_handlers = {probe_handler<0>, probe_handler<1>, probe_handler<2>,
                                                                probe_handler<3>};

// The device event family is scanned on this device, of the event-capable
// kind.
constexpr std::int32_t probe_device = 3;

device_event& device_entry(std::int32_t device, std::int32_t i)
{
    return event_tables
        .device_events[static_cast<std::size_t>(device) * events_per_device + static_cast<std::size_t>(i)];
}

// An entry of a family that counts presses down.
struct counted_entry {
    void (*&handler)();
    std::uint8_t& state;
    std::uint8_t& pending;
};

// One of the two families that count presses down: how to reach entry i,
// the family's busy flag, and the entry numbers the dispatch scans.
struct family {
    const char* name;
    counted_entry (*entry)(std::int32_t i);
    std::uint8_t& (*busy)();
    // Lowest and highest entry number the dispatch scans.
    std::int32_t first;
    std::int32_t last;
};

counted_entry device_family_entry(std::int32_t i)
{
    device_event& e = device_entry(probe_device, i);
    return {e.handler, e.state, e.pending};
}

counted_entry key_trap_entry(std::int32_t i)
{
    key_trap& e = key_traps[static_cast<std::size_t>(i)];
    return {e.handler, e.state, e.pending};
}

const family counted_families[] = {
    {"device events", device_family_entry, []() -> std::uint8_t& { return event_tables.device_family_busy; }, 0,
     events_per_device - 1},
    {"key traps", key_trap_entry, []() -> std::uint8_t& { return event_tables.key_trap_family_busy; }, 1,
     static_cast<std::int32_t>(key_trap_count) - 1},
};

class event_dispatch_test : public ::testing::Test {
  protected:
    void SetUp() override
    {
        install_scripted_message_boxes();
        event_tables_static_init();
        timer_static_init();
        reset_timer();
        saved_timed_events = timer.timed_events;
        saved_timed_event_count = timer.timed_event_count;
        timer.timed_events = timed.data();
        timer.timed_event_count = static_cast<std::int32_t>(timed.size());
        clear_tables();
    }
    void TearDown() override
    {
        timer.timed_events = saved_timed_events;
        timer.timed_event_count = saved_timed_event_count;
        reset_timer();
        reset_event_tables();
        reset_key_traps();
    }

    // Every event table empty, the probes fresh; one case of a table of them.
    void clear_tables()
    {
        reset_runtime_flags();
        reset_errors();
        reset_event_tables();
        event_tables.devices[probe_device].kind = device_kind_event_capable;
        reset_key_traps();
        timed = {};
        probes = {};
        call_order.clear();
    }

    // Entry i of family f with probe n as its handler.
    static counted_entry arm(const family& f, std::int32_t i, int n, std::uint8_t pending)
    {
        counted_entry e = f.entry(i);
        e.handler = probe_handlers[static_cast<std::size_t>(n)];
        e.state = 1;
        e.pending = pending;
        probes[static_cast<std::size_t>(n)].own_pending = &e.pending;
        probes[static_cast<std::size_t>(n)].busy = &f.busy();
        return e;
    }

    // Timed entry i, switched on and due, with probe n as its handler.
    timed_event& arm_timed(std::int32_t i, int n)
    {
        timed_event& e = timed[static_cast<std::size_t>(i)];
        e.in_use = 1;
        e.timer_number = i + 1;
        e.state = 1;
        e.pending = 1;
        e.handler = probe_handlers[static_cast<std::size_t>(n)];
        probes[static_cast<std::size_t>(n)].own_pending = &e.pending;
        return e;
    }

    std::array<timed_event, 3> timed{};
    timed_event* saved_timed_events = nullptr;
    std::int32_t saved_timed_event_count = 0;
};

TEST_F(event_dispatch_test, due_entry_runs_once_per_pending_press_with_the_busy_flag_set)
{
    for (const family& f : counted_families) {
        SCOPED_TRACE(f.name);
        clear_tables();
        for (const std::int32_t i : {f.first, f.last}) {
            SCOPED_TRACE("entry " + std::to_string(i));
            probes = {};
            counted_entry e = arm(f, i, 0, 3);
            event_dispatch();
            EXPECT_EQ(probes[0].calls, 3);
            EXPECT_EQ(e.pending, 0);
            EXPECT_EQ(probes[0].calls_while_busy, probes[0].calls) << "busy flag clear during a handler";
            EXPECT_EQ(f.busy(), 0) << "busy flag left set";
            // Counted down before the handler runs: the last call sees 0.
            EXPECT_EQ(probes[0].pending_seen, 0);
            e.handler = nullptr;
        }
    }
}

TEST_F(event_dispatch_test, due_entries_run_first_to_last_and_entries_made_due_run_in_the_same_dispatch)
{
    for (const family& f : counted_families) {
        SCOPED_TRACE(f.name);
        clear_tables();
        counted_entry early = arm(f, f.first + 2, 0, 0);
        counted_entry a = arm(f, f.first + 4, 1, 1);
        counted_entry b = arm(f, f.first + 9, 2, 1);
        counted_entry late = arm(f, f.first + 12, 3, 0);
        // The middle entry makes an earlier one and a later one due.
        probes[1].makes_due = &early.pending;
        probes[2].makes_due = &late.pending;
        event_dispatch();
        EXPECT_EQ(call_order, (std::vector<int>{1, 0, 2, 3}));
        for (const counted_entry& e : {early, a, b, late}) {
            EXPECT_EQ(e.pending, 0);
        }
        EXPECT_EQ(f.busy(), 0);
    }
}

TEST_F(event_dispatch_test, entries_without_handler_switched_off_or_not_pending_are_not_run)
{
    struct idle_case {
        const char* what;
        bool handler;
        std::uint8_t state;
        std::uint8_t pending;
    };
    const idle_case cases[] = {
        {"no handler", false, 1, 2},
        {"state 0", true, 0, 2},
        {"state 2", true, 2, 2},
        {"pending 0", true, 1, 0},
    };
    for (const family& f : counted_families) {
        SCOPED_TRACE(f.name);
        for (const idle_case& c : cases) {
            SCOPED_TRACE(c.what);
            clear_tables();
            counted_entry e = arm(f, f.first + 1, 0, c.pending);
            e.state = c.state;
            if (!c.handler) {
                e.handler = nullptr;
            }
            event_dispatch();
            EXPECT_EQ(probes[0].calls, 0);
            EXPECT_EQ(e.pending, c.pending) << "an entry that is not run keeps its count";
        }
    }
}

TEST_F(event_dispatch_test, a_family_is_not_entered_while_its_handler_runs)
{
    for (const family& f : counted_families) {
        SCOPED_TRACE(f.name);
        clear_tables();
        counted_entry e = arm(f, f.first, 0, 2);
        counted_entry other = arm(f, f.first + 3, 1, 1);
        probes[0].dispatches_inside = true;
        event_dispatch();
        EXPECT_EQ(probes[0].calls_inside, 0) << "the inner dispatch ran a handler of the busy family";
        EXPECT_EQ(call_order, (std::vector<int>{0, 0, 1}));
        EXPECT_EQ(e.pending, 0);
        EXPECT_EQ(other.pending, 0);
        EXPECT_EQ(f.busy(), 0);
    }
}

TEST_F(event_dispatch_test, busy_family_is_skipped)
{
    for (const family& f : counted_families) {
        SCOPED_TRACE(f.name);
        clear_tables();
        counted_entry e = arm(f, f.first, 0, 2);
        f.busy() = 1;
        event_dispatch();
        EXPECT_EQ(probes[0].calls, 0);
        EXPECT_EQ(e.pending, 2);
        f.busy() = 0;
        event_dispatch();
        EXPECT_EQ(probes[0].calls, 2);
    }
}

TEST_F(event_dispatch_test, device_events_run_on_every_event_capable_device_only)
{
    event_tables.devices[0].kind = device_kind_event_capable;
    event_tables.devices[7].kind = device_kind_event_capable + 1;
    device_event& first = device_entry(0, 5);
    device_event& second = device_entry(probe_device, 5);
    device_event& other_kind = device_entry(7, 5);
    first = {probe_handlers[0], 1, 1};
    second = {probe_handlers[1], 1, 2};
    other_kind = {probe_handlers[2], 1, 1};
    probes[0].own_pending = &first.pending;
    probes[1].own_pending = &second.pending;
    probes[2].own_pending = &other_kind.pending;
    event_dispatch();
    EXPECT_EQ(call_order, (std::vector<int>{0, 1, 1}));
    EXPECT_EQ(first.pending, 0);
    EXPECT_EQ(second.pending, 0);
    EXPECT_EQ(other_kind.pending, 1);
}

TEST_F(event_dispatch_test, key_trap_entry_zero_is_not_dispatched)
{
    counted_entry e = arm(counted_families[1], 0, 0, 1);
    event_dispatch();
    EXPECT_EQ(probes[0].calls, 0);
    EXPECT_EQ(e.pending, 1);
}

TEST_F(event_dispatch_test, families_run_in_order_devices_key_traps_timers)
{
    timed_event& t = arm_timed(0, 0);
    counted_entry trap = arm(counted_families[1], 1, 1, 1);
    counted_entry device = arm(counted_families[0], 0, 2, 1);
    event_dispatch();
    EXPECT_EQ(call_order, (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(t.pending, 0);
    EXPECT_EQ(trap.pending, 0);
    EXPECT_EQ(device.pending, 0);
}

TEST_F(event_dispatch_test, timed_event_runs_with_pending_two_and_wakes_the_sleep_statement)
{
    timed_event& e = arm_timed(1, 0);
    event_dispatch();
    EXPECT_EQ(probes[0].calls, 1);
    EXPECT_EQ(probes[0].pending_seen, 2);
    EXPECT_EQ(e.pending, 0);
    EXPECT_EQ(runtime_flags.sleep_wake.load(), 1);
    // Nothing is due any more.
    runtime_flags.sleep_wake.store(0);
    event_dispatch();
    EXPECT_EQ(probes[0].calls, 1);
    EXPECT_EQ(runtime_flags.sleep_wake.load(), 0);
}

TEST_F(event_dispatch_test, timed_event_made_due_by_an_earlier_handler_runs_in_the_same_scan)
{
    arm_timed(0, 0);
    timed_event& later = arm_timed(2, 1);
    later.pending = 0;
    probes[0].makes_due = &later.pending;
    event_dispatch();
    EXPECT_EQ(call_order, (std::vector<int>{0, 1}));
    EXPECT_EQ(later.pending, 0);
}

TEST_F(event_dispatch_test, timed_event_made_due_by_a_later_handler_waits_for_the_next_dispatch)
{
    timed_event& earlier = arm_timed(0, 0);
    arm_timed(2, 1);
    earlier.pending = 0;
    probes[1].makes_due = &earlier.pending;
    event_dispatch();
    EXPECT_EQ(call_order, (std::vector<int>{1}));
    EXPECT_EQ(earlier.pending, 1);
    event_dispatch();
    EXPECT_EQ(call_order, (std::vector<int>{1, 0}));
    EXPECT_EQ(earlier.pending, 0);
}

TEST_F(event_dispatch_test, timed_events_not_in_use_unnumbered_switched_off_or_not_due_are_not_run)
{
    struct idle_case {
        const char* what;
        std::uint8_t in_use;
        std::int32_t timer_number;
        std::uint8_t state;
        std::uint8_t pending;
    };
    // clang-format off
    const idle_case cases[] = {
        {"not in use", 0, 1, 1, 1},
        {"timer number 0", 1, 0, 1, 1},
        {"state 0", 1, 1, 0, 1},
        {"state 2", 1, 1, 2, 1},
        {"pending 0", 1, 1, 1, 0},
        {"handler running", 1, 1, 1, 2},
    };
    // clang-format on
    for (const idle_case& c : cases) {
        SCOPED_TRACE(c.what);
        clear_tables();
        timed_event& e = arm_timed(1, 0);
        e.in_use = c.in_use;
        e.timer_number = c.timer_number;
        e.state = c.state;
        e.pending = c.pending;
        event_dispatch();
        EXPECT_EQ(probes[0].calls, 0);
        EXPECT_EQ(e.pending, c.pending);
        EXPECT_EQ(runtime_flags.sleep_wake.load(), 0);
    }
}

TEST_F(event_dispatch_test, checkpoint_dispatches_only_without_a_pending_error)
{
    counted_entry trap = arm(counted_families[1], 4, 0, 1);
    raise_error(6);
    statement_checkpoint(2);
    ASSERT_EQ(scripted_boxes.shown.size(), 1U) << "the error is reported (and answered Yes)";
    EXPECT_EQ(probes[0].calls, 0);
    EXPECT_EQ(trap.pending, 1);
    runtime_flags.checkpoint_requested.store(1);
    statement_checkpoint(3);
    EXPECT_EQ(probes[0].calls, 1);
    EXPECT_EQ(trap.pending, 0);
}

} // namespace
