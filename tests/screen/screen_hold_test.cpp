// The frame hold around operations that move records or rebuild pages, with
// a stand-in producer on a thread of its own.
#include "runtime/base/runtime_flags.h"
#include "runtime/screen/frame_hold.h"
#include "runtime/screen/images.h"
#include "tests/support/deadline.h"
#include "tests/support/screen_fixture.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Follows the producer's side of the hold protocol: grants a request at the
// top of each pass and reads the visible page's record only while the hold
// is released.
class stand_in_producer {
  public:
    stand_in_producer() : worker([this] { run(); }) {}
    ~stand_in_producer()
    {
        stopping.store(true);
        worker.join();
    }
    std::int32_t grants() const { return grant_count.load(); }
    std::int64_t reads() const { return read_count.load(); }

  private:
    void run()
    {
        auto& fp = screen_frames;
        while (!stopping.load()) {
            // Counted before the grant: the requester reads the count as
            // soon as it sees the hold granted. The grant wakes the
            // requester as the pacing thread's does; without the wake it
            // would sleep out its whole safety limit.
            if (fp.frame_hold_state.load() == hold_requested) {
                grant_count.fetch_add(1);
                if (!grant_frame_hold()) {
                    grant_count.fetch_sub(1);
                }
            }
            if (fp.frame_hold_state.load() == hold_released) {
                const std::int32_t visible = images.visible_page.load(std::memory_order_acquire);
                const image_record& r = images.records[visible];
                width_sum += r.width + r.height + r.cursor_row.load();
                read_count.fetch_add(1);
            }
            std::this_thread::yield();
        }
    }

    std::atomic<bool> stopping{false};
    std::atomic<std::int32_t> grant_count{0};
    std::atomic<std::int64_t> read_count{0};
    std::int64_t width_sum = 0;
    std::thread worker;
};

class screen_hold_test : public screen_test {
  protected:
    void SetUp() override
    {
        screen_test::SetUp();
        runtime_flags.threads_started.store(1);
    }
    void TearDown() override { runtime_flags.threads_started.store(0); }
};

TEST_F(screen_hold_test, rebuilding_the_screen_takes_the_hold_once)
{
    stand_in_producer producer;
    const std::uint32_t changes_before = screen_frames.page_changes.load();
    set_screen_mode(13, 0, 0, 0, 0, 1);
    EXPECT_EQ(producer.grants(), 1);
    EXPECT_EQ(screen_frames.frame_hold_state.load(), hold_released);
    EXPECT_NE(screen_frames.page_changes.load(), changes_before);
    set_screen_mode(0, 0, 0, 0, 0, 1);
    EXPECT_EQ(producer.grants(), 2);
    EXPECT_EQ(screen_frames.frame_hold_state.load(), hold_released);
}

TEST_F(screen_hold_test, the_same_mode_and_page_switches_take_no_hold)
{
    stand_in_producer producer;
    set_screen_mode(0, 0, 0, 0, 0, 1);
    set_screen_mode(0, 0, 1, 0, 0, 4);
    set_screen_mode(0, 0, 0, 3, 0, 8);
    set_destination(-2);
    EXPECT_EQ(images.visible_page.load(), 5);
    EXPECT_EQ(producer.grants(), 0);
}

TEST_F(screen_hold_test, a_font_change_holds_only_for_screen_pages)
{
    stand_in_producer producer;
    const std::int32_t image = new_image(20, 10, 0, 1);
    set_font(8, image, 1);
    EXPECT_EQ(producer.grants(), 0);
    set_font(8, 0, 0);
    EXPECT_EQ(producer.grants(), 1);
    EXPECT_EQ(screen_frames.frame_hold_state.load(), hold_released);
}

TEST_F(screen_hold_test, no_hold_is_waited_for_while_auto_refresh_is_off)
{
    screen_frames.auto_refresh.store(refresh_off);
    // No producer runs: a hold request would never be granted.
    set_screen_mode(13, 0, 0, 0, 0, 1);
    set_font(8, 0, 0);
    EXPECT_EQ(screen_frames.frame_hold_state.load(), hold_released);
    EXPECT_EQ(image_at(images.page_table[0]).mode, 13);
}

// The records move when the table grows; without the hold the producer would
// read the visible page's record from the freed block.
TEST_F(screen_hold_test, table_growth_holds_the_producer_off_the_moving_records)
{
    stand_in_producer producer;
    ASSERT_TRUE(holds_within([&producer] { return producer.reads() != 0; })) << "the producer never read the page";
    const std::int32_t blocks = 3;
    const std::int32_t capacity = images.capacity;
    while (images.capacity < capacity + blocks * image_block_records) {
        ASSERT_LT(new_image(1, 1, 13, 1), 0);
    }
    EXPECT_EQ(producer.grants(), blocks);
    EXPECT_EQ(image_at(images.visible_page.load()).width, 80);
}

} // namespace
