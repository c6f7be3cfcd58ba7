#include "runtime/base/runtime_flags.h"
#include "runtime/core/core_reset.h"
#include "runtime/core/timer.h"

#include <atomic>
#include <gtest/gtest.h>

namespace {

class timed_events : public ::testing::Test {
  protected:
    void SetUp() override
    {
        timer_static_init();
        reset_core_layer();
    }

    static timed_event& armed_entry(double interval_s)
    {
        timed_event& e = timer.timed_events[0];
        e.in_use = 1;
        e.timer_number = 1;
        e.state = 1;
        e.interval = interval_s;
        return e;
    }
    static std::uint8_t pending_of(timed_event& e) { return std::atomic_ref<std::uint8_t>(e.pending).load(); }
};

TEST_F(timed_events, start_up_entry_never_fires)
{
    timed_event& e = timer.timed_events[0];
    e.in_use = 1; // as start-up gives it: timer number 0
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
    scan_timed_events(9.0);
    EXPECT_EQ(e.last_time, last);
}

TEST_F(timed_events, falling_behind_fires_once_and_restarts_the_period)
{
    timed_event& e = armed_entry(1.0);
    e.last_time = 1.0;
    scan_timed_events(10.25);
    EXPECT_EQ(pending_of(e), 1);
    EXPECT_EQ(e.last_time, 10.25) << "restarted from the scan's time, not once per missed period";
}

TEST_F(timed_events, stopped_or_unused_entries_do_not_fire)
{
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

} // namespace
