/*
 * Checks how the timer table decides which entries fire, by passing made-up times in seconds to
 * scan_timed_events, so that no thread or real clock is involved. The fixture resets the global
 * timer state before each test; a test then arms an entry, scans at chosen times and reads back
 * the entry's pending byte and last_time. Most tests work on entry 0 of the start-up table, while
 * the pause test swaps in a table of its own.
 */
#include "runtime/base/atomic_view.h"
#include "runtime/base/runtime_flags.h"
#include "runtime/core/core_reset.h"
#include "runtime/core/timer.h"

#include <atomic>
#include <gtest/gtest.h>
#include <vector>

namespace {

class timed_events : public ::testing::Test {
  protected:
    void SetUp() override
    {
        timer_static_init();
        reset_core_layer();
    }

    // Leaves last_time as the reset left it, so the first due scan only starts the period. Tests
    // that want the first scan to fire set last_time themselves.
    static timed_event& armed_entry(double interval_s)
    {
        timed_event& e = timer.timed_events[0];
        e.in_use = 1;
        e.timer_number = 1;
        e.state = 1;
        e.interval = interval_s;
        return e;
    }
    static std::uint8_t pending_of(timed_event& e) { return atomic_view<std::uint8_t>(e.pending).load(); }
};

TEST_F(timed_events, start_up_entry_never_fires)
{
    timed_event& e = timer.timed_events[0];
    e.in_use = 1; // as start-up gives it: timer number 0
    // The scans run from 1.0 to 99.0 seconds, 7 apart.
    for (int step = 0; step < 15; ++step) {
        scan_timed_events(1.0 + 7.0 * step);
    }
    EXPECT_EQ(pending_of(e), 0);
    EXPECT_EQ(runtime_flags.checkpoint_requested.load(), 0);
    EXPECT_FALSE(any_timer_armed());
}

TEST_F(timed_events, first_due_scan_only_starts_the_timer)
{
    timed_event& e = armed_entry(1.0);
    EXPECT_TRUE(any_timer_armed());
    scan_timed_events(5.0);
    EXPECT_EQ(e.last_time, 5.0);
    EXPECT_EQ(pending_of(e), 0);
    scan_timed_events(5.9);
    EXPECT_EQ(pending_of(e), 0) << "not yet a whole interval";
    scan_timed_events(6.5);
    EXPECT_EQ(pending_of(e), 1);
    // last_time moves on by one interval from 5.0, not to the scan's 6.5, so a late scan does not
    // push later periods back.
    EXPECT_EQ(e.last_time, 6.0);
    EXPECT_EQ(runtime_flags.checkpoint_requested.load(), 1);
}

TEST_F(timed_events, a_pending_entry_is_not_scanned_again)
{
    timed_event& e = armed_entry(1.0);
    e.last_time = 1.0;
    scan_timed_events(2.5);
    ASSERT_EQ(pending_of(e), 1);
    const double last = e.last_time;
    // By 9.0 the entry is overdue again, so a scan that looked at it would move last_time.
    scan_timed_events(9.0);
    EXPECT_EQ(e.last_time, last);
}

TEST_F(timed_events, falling_behind_fires_once_and_restarts_the_period)
{
    timed_event& e = armed_entry(1.0);
    e.last_time = 1.0;
    // One interval on from 1.0 would be 2.0, still far behind 10.25.
    scan_timed_events(10.25);
    EXPECT_EQ(pending_of(e), 1);
    EXPECT_EQ(e.last_time, 10.25) << "restarted from the scan's time, not once per missed period";
}

TEST_F(timed_events, stopped_or_unused_entries_do_not_fire)
{
    // Each variant spoils one field of an entry that is otherwise four seconds into a one-second
    // interval, so only that field can keep it from firing.
    for (const int variant : {0, 1, 2}) {
        reset_timer();
        timed_event& e = armed_entry(1.0);
        e.last_time = 1.0;
        if (variant == 0) {
            e.state = 2;
        } else if (variant == 1) {
            e.in_use = 0;
        } else {
            e.timer_number = 0;
        }
        scan_timed_events(5.0);
        EXPECT_EQ(pending_of(e), 0) << variant;
        EXPECT_FALSE(any_timer_armed()) << variant;
    }
}

// A pause request is looked at after every entry of the table, whether it
// fired or not: the scan stops there and leaves the rest for later.
TEST_F(timed_events, a_pause_request_stops_the_scan_after_any_entry)
{
    enum entry_kind : std::uint8_t { unused, due, not_due };
    struct pause_case {
        const char* name;
        std::int32_t pause;
        std::vector<entry_kind> entries;
        std::vector<std::uint8_t> pending;
        // The expected return value: false when a pause request cut the scan short.
        bool whole_scan;
    };
    const pause_case cases[] = {
        {"no pause: every due entry fires", pause_none, {unused, due, not_due, due}, {0, 1, 0, 1}, true},
        {"after an unused entry", pause_requested, {unused, due, due}, {0, 0, 0}, false},
        {"after an entry not yet due", pause_requested, {not_due, due}, {0, 0}, false},
        {"after an entry that fired", pause_requested, {due, due}, {1, 0}, false},
        {"a pause already acknowledged does not stop it", pause_acknowledged, {unused, due}, {0, 1}, true},
    };
    for (const auto& c : cases) {
        std::vector<timed_event> table(c.entries.size());
        for (std::size_t i = 0; i < table.size(); ++i) {
            timed_event& e = table[i];
            e.in_use = c.entries[i] == unused ? 0 : 1;
            // Numbered from 1, because an entry with timer number 0 never fires.
            e.timer_number = static_cast<std::int32_t>(i) + 1;
            e.state = 1;
            e.interval = 1.0;
            // At the scan's 5.0, 4.5 leaves half an interval to go and 1.0 is four intervals back.
            e.last_time = c.entries[i] == not_due ? 4.5 : 1.0;
        }
        timed_event* start_up_table = timer.timed_events;
        timer.timed_events = table.data();
        timer.timed_event_count = static_cast<std::int32_t>(table.size());
        timer.timer_pause.store(c.pause);
        const bool whole = scan_timed_events(5.0);
        // The start-up table goes back before the reset, which then leaves the entries checked
        // below alone, and before the local table is destroyed.
        timer.timed_events = start_up_table;
        reset_timer();
        EXPECT_EQ(whole, c.whole_scan) << c.name;
        for (std::size_t i = 0; i < table.size(); ++i) {
            EXPECT_EQ(pending_of(table[i]), c.pending[i]) << c.name << ", entry " << i;
        }
    }
}

} // namespace
