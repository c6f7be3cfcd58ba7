// The end statement's prompt and key wait on the start-up screen.
#include "runtime/base/runtime_flags.h"
#include "runtime/core/core_reset.h"
#include "runtime/core/end_statement.h"
#include "runtime/core/startup.h"
#include "runtime/display/frame_producer.h"
#include "runtime/input/key_stores.h"
#include "runtime/input/keyboard.h"
#include "runtime/screen/images.h"
#include "runtime/screen/text_output.h"
#include "runtime/strings/rt_string.h"
#include "tests/input/key_driver.h"
#include "tests/support/screen_fixture.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace std::chrono_literals;

class end_statement_test : public screen_test {
  protected:
    void SetUp() override
    {
        set_up_screen(reset_core_layer);
        startup.line_end_string = string_new_lowmem(0, 0);
    }

    static void print_line(const char* text) { print_string(test_string(text), 1); }
};

TEST_F(end_statement_test, prompt_goes_on_the_bottom_row_and_leaves_the_rows_above)
{
    print_line("one");
    print_line("two");
    print_line("three");
    image_record& page = destination_record();
    page.cursor_visible = 1;
    show_closing_prompt();
    EXPECT_EQ(page_row(destination(), 1), "one");
    EXPECT_EQ(page_row(destination(), 3), "three");
    for (std::int32_t r = 4; r <= 24; ++r) {
        EXPECT_EQ(page_row(destination(), r), "") << r;
    }
    EXPECT_EQ(page_row(destination(), 25), closing_prompt);
    EXPECT_EQ(page.view_top, 25);
    EXPECT_EQ(page.view_bottom, 25);
    EXPECT_EQ(page.cursor_row, 25);
    EXPECT_EQ(page.cursor_column, 26);
}

TEST_F(end_statement_test, prompt_clears_whatever_the_bottom_row_held)
{
    for (std::int32_t i = 0; i < 30; ++i) {
        print_line("filler line that scrolls");
    }
    locate_cursor(25, 1, 0, 0, 0, 3);
    print_string(test_string("old text on the bottom row, long enough to stay"), 0);
    ASSERT_EQ(page_row(destination(), 25), "old text on the bottom row, long enough to stay");
    show_closing_prompt();
    EXPECT_EQ(page_row(destination(), 25), closing_prompt);
}

TEST_F(end_statement_test, keys_typed_before_the_prompt_are_dropped_and_only_a_real_key_ends_the_wait)
{
    type_keys("abc");
    screen_frames.auto_refresh.store(refresh_off);
    std::atomic<bool> returned{false};
    std::thread program([&returned] {
        wait_for_closing_key();
        returned = true;
    });
    while (bios_key_count() != 0) {
        std::this_thread::sleep_for(1ms);
    }
    std::this_thread::sleep_for(250ms);
    EXPECT_FALSE(returned.load()) << "an earlier key ended the wait";
    EXPECT_EQ(screen_frames.auto_refresh.load(), refresh_on);
    // Shift alone puts nothing in the keyboard buffer.
    play(pressed(key_left_shift));
    std::this_thread::sleep_for(250ms);
    EXPECT_FALSE(returned.load()) << "Shift ended the wait";
    // An arrow key is a two-byte key string.
    play(holding(glut_left, {}));
    program.join();
    EXPECT_TRUE(returned.load());
}

TEST_F(end_statement_test, stop_request_while_waiting_parks_the_thread)
{
    std::thread([] { wait_for_closing_key(); }).detach();
    std::this_thread::sleep_for(50ms);
    runtime_flags.stop_requested.store(1);
    while ((runtime_flags.threads_stopped.load() & 1) == 0) {
        std::this_thread::sleep_for(1ms);
    }
    // The parked thread stays parked for the life of this test program.
}

} // namespace
