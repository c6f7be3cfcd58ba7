// The end statement's prompt and key wait on the start-up screen.
#include "runtime/base/runtime_flags.h"
#include "runtime/core/core_reset.h"
#include "runtime/core/end_statement.h"
#include "runtime/core/pacing.h"
#include "runtime/core/startup.h"
#include "runtime/display/frame_producer.h"
#include "runtime/display/window.h"
#include "runtime/input/key_stores.h"
#include "runtime/input/keyboard.h"
#include "runtime/screen/images.h"
#include "runtime/screen/text_output.h"
#include "runtime/strings/rt_string.h"
#include "tests/core/parked_thread.h"
#include "tests/input/key_driver.h"
#include "tests/support/deadline.h"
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
        // An empty BIOS buffer, as start-up leaves it.
        reset_bios_key_buffer();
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
    const auto returned = start_program_thread(wait_for_closing_key);
    EXPECT_TRUE(holds_within([] { return bios_key_count() == 0; })) << "the earlier keys were not dropped";
    std::this_thread::sleep_for(250ms);
    EXPECT_FALSE(returned->load()) << "an earlier key ended the wait";
    EXPECT_EQ(screen_frames.auto_refresh.load(), refresh_on);
    // Shift alone puts nothing in the keyboard buffer.
    play(pressed(key_left_shift));
    std::this_thread::sleep_for(250ms);
    EXPECT_FALSE(returned->load()) << "Shift ended the wait";
    // An arrow key is a two-byte key string.
    play(holding(glut_key_left, {}));
    EXPECT_TRUE(holds_within([&returned] { return returned->load(); })) << "the arrow key did not end the wait";
    if (!returned->load()) {
        // Parks the thread rather than leave it reading later cases' keys.
        request_stop();
    }
}

// With a window, keys are dropped until a round of its event loop that
// began after the prompt's frame has handed on every event before it: a key
// typed right behind the last Enter, before the prompt is on the screen,
// does not end the wait. The test plays the event loop.
TEST_F(end_statement_test, keys_before_the_window_has_drawn_the_prompt_are_dropped)
{
    auto& w = window;
    w.event_loop_running.store(1);
    std::atomic<bool> returned{false};
    std::thread program([&returned] {
        wait_for_closing_key();
        returned = true;
    });
    ASSERT_TRUE(holds_within([&w] { return w.rounds_asked.load() != 0; }))
        << "the end statement asked for no round of the event loop";
    // One key before the round begins, one inside it.
    type_keys("x");
    std::uint32_t asked = 0;
    EXPECT_TRUE(begin_event_round(&asked));
    type_keys("y");
    end_event_round(asked);
    // Read, unless one of them ended the wait.
    EXPECT_TRUE(holds_within([&returned] { return bios_key_count() == 0 || returned.load(); }));
    EXPECT_EQ(bios_key_count(), 0) << "the keys before the prompt were not read";
    std::this_thread::sleep_for(250ms);
    EXPECT_FALSE(returned.load()) << "a key from before the prompt was on the screen ended the wait";
    type_keys("z");
    program.join();
    EXPECT_TRUE(returned.load());
}

// The whole end statement, the last statement of a run: from its start a
// close request or Break ends the run even if the program had taken over
// close requests; on a shown screen the prompt waits for a key; on a hidden
// one nothing is shown and no key is waited for. Either way the end is
// handed to the pacing thread and the program thread stops.
TEST_F(end_statement_test, the_end_is_handed_on_after_the_prompt_or_at_once_when_hidden)
{
    enum class closing : std::uint8_t { key, break_key, none };
    struct end_case {
        const char* name;
        std::int32_t screen_hidden;
        closing by;
        bool prompt_shown;
    };
    const end_case cases[] = {
        {"a key after the prompt", 0, closing::key, true},
        {"Break after the prompt, closing taken over before", 0, closing::break_key, true},
        {"a hidden screen", 1, closing::none, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        auto& f = runtime_flags;
        f.close_intercepted.store(1);
        frame_producer.screen_hidden.store(c.screen_hidden);
        // A key typed before the end statement, which a shown prompt drops.
        type_keys("q");
        std::thread([] { end_statement(); }).detach();
        if (c.prompt_shown) {
            holds_within([] { return page_row(destination(), 25) == closing_prompt; });
        }
        if (c.by == closing::break_key) {
            play(pressed(key_break));
        }
        // A key ends the wait once the keys from before are dropped.
        const auto deadline = std::chrono::steady_clock::now() + thread_deadline;
        while (c.by == closing::key && f.exit_requested.load() == 0 && std::chrono::steady_clock::now() < deadline) {
            type_keys("a");
            std::this_thread::sleep_for(10ms);
        }
        // Handed on, or not: Break taken as a close request for the
        // program, or a hidden screen's end waiting for a key.
        holds_within([&f, &c] {
            return f.exit_requested.load() != 0 || f.close_requested.load() != 0 ||
                   (c.by == closing::none && f.program_wake.waiters.load() > 0);
        });
        EXPECT_EQ(f.exit_requested.load(), 1) << "the end was not handed on";
        EXPECT_EQ(f.close_requested.load(), 0) << "Break was taken as a close request for the program";
        // The pacing thread's exit sequence stops the program thread.
        request_stop();
        holds_within([&f] { return (f.threads_stopped.load() & thread_stopped_program) != 0; });
        EXPECT_EQ(f.threads_stopped.load() & thread_stopped_program, thread_stopped_program)
            << "the program thread did not stop";
        EXPECT_EQ(f.close_intercepted.load(), 0);
        EXPECT_EQ(page_row(destination(), 25), c.prompt_shown ? closing_prompt : "");
        if (!c.prompt_shown) {
            EXPECT_EQ(bios_entries(), (std::vector<bios_entry>{{'q', 0x10}})) << "a key was read";
        }
    }
}

TEST_F(end_statement_test, stop_request_while_waiting_parks_the_thread)
{
    const auto returned = start_program_thread(wait_for_closing_key);
    ASSERT_TRUE(holds_within([] { return runtime_flags.program_wake.waiters.load() > 0; }))
        << "the end statement does not wait for its key";
    request_stop();
    EXPECT_TRUE(is_parked(*returned));
}

} // namespace
