// The parts of the window layer that need no window: the mouse callbacks
// and their queue, the statement operations, and the ending without a
// display.
#include "runtime/base/errors.h"
#include "runtime/base/runtime_flags.h"
#include "runtime/display/display_reset.h"
#include "runtime/display/frame_producer.h"
#include "runtime/display/handle_list.h"
#include "runtime/display/hardware_images.h"
#include "runtime/display/mouse_events.h"
#include "runtime/display/window.h"
#include "runtime/platform/layer_hooks.h"
#include "runtime/screen/images.h"
#include "tests/support/screen_fixture.h"
#include "tests/support/scripted_message_boxes.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

class window_state_test : public ::testing::Test {
  protected:
    void SetUp() override
    {
        install_scripted_message_boxes();
        reset_display_layer();
    }

    // Reads until the queue reports itself empty, oldest event first, so a second call in the same
    // test returns only what was queued in between.
    static std::vector<mouse_event> drain()
    {
        std::vector<mouse_event> events;
        mouse_event event;
        while (read_mouse_event(&event)) {
            events.push_back(event);
        }
        return events;
    }
};

TEST_F(window_state_test, mouse_buttons_are_numbered_from_1_with_the_wheel_as_4_and_5)
{
    struct row {
        int glut_button;
        std::int32_t button;
    };
    // GLUT's 0, 1 and 2 move up by one, 4 and 5 keep their numbers, and numbers outside these,
    // here 3 and 9, fall back to button 1.
    for (const row r : {row{0, 1}, row{1, 2}, row{2, 3}, row{4, 4}, row{5, 5}, row{3, 1}, row{9, 1}}) {
        // The reset between rows keeps one row's events and held buttons out of the next.
        SetUp();
        // The second argument is GLUT's state, 0 for down and 1 for up. The two positions differ,
        // so the press can be checked for carrying its own.
        mouse_button_callback(r.glut_button, 0, 10, 20);
        mouse_button_callback(r.glut_button, 1, 11, 21);
        const auto events = drain();
        ASSERT_EQ(events.size(), 2U) << r.glut_button;
        EXPECT_EQ(events[0].kind, mouse_press);
        EXPECT_EQ(events[0].button, r.button) << r.glut_button;
        EXPECT_EQ(events[0].x, 10);
        EXPECT_EQ(events[0].y, 20);
        EXPECT_EQ(events[1].kind, mouse_release);
        EXPECT_EQ(events[1].button, r.button);
        // The mask of held buttons is empty again once the only pressed button is released.
        EXPECT_EQ(events[1].buttons, 0);
    }
}

TEST_F(window_state_test, a_wheel_step_is_a_press_and_release_of_button_4_or_5)
{
    // The second argument is the direction: 1 becomes button 4 and -1 becomes button 5, two events
    // for each step.
    mouse_wheel_callback(0, 1, 5, 6);
    mouse_wheel_callback(0, -1, 5, 6);
    const auto events = drain();
    ASSERT_EQ(events.size(), 4U);
    const std::int32_t buttons[] = {4, 4, 5, 5};
    const std::int32_t kinds[] = {mouse_press, mouse_release, mouse_press, mouse_release};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(events[i].button, buttons[i]) << i;
        EXPECT_EQ(events[i].kind, kinds[i]) << i;
    }
    // The wheel field is a running sum and not the step itself: 1 after the step up, and back to 0
    // after the step down.
    EXPECT_EQ(events[1].wheel, 1);
    EXPECT_EQ(events[3].wheel, 0);
}

TEST_F(window_state_test, motion_right_after_a_frame_counts_as_no_movement_four_times)
{
    // Each motion uses up one of the four counts and reports no movement, but its position is
    // still remembered. The fifth motion goes from (40, 20) to (50, 25) and so gives 10 and 5, not
    // the distance from the start.
    frame_producer.mouse_settle_count.store(4);
    for (int i = 1; i <= 6; ++i) {
        mouse_motion_callback(i * 10, i * 5);
    }
    const auto events = drain();
    ASSERT_EQ(events.size(), 6U);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(events[i].dx, 0) << i;
        EXPECT_EQ(events[i].dy, 0) << i;
    }
    EXPECT_EQ(events[4].dx, 10);
    EXPECT_EQ(events[4].dy, 5);
    EXPECT_EQ(events[5].x, 60);
    EXPECT_EQ(frame_producer.mouse_settle_count.load(), 0);
}

TEST_F(window_state_test, a_full_mouse_queue_drops_new_events)
{
    // The queue holds one event less than its size. Of the size + 10 positions, 0 to size - 2 stay
    // and the last 11 are dropped, so a full queue keeps the oldest events.
    for (std::int32_t i = 0; i < mouse_queue_size + 10; ++i) {
        queue_mouse_position(i, 0, false);
    }
    const auto events = drain();
    ASSERT_EQ(events.size(), static_cast<std::size_t>(mouse_queue_size - 1));
    EXPECT_EQ(events.front().x, 0);
    EXPECT_EQ(events.back().x, mouse_queue_size - 2);
}

TEST_F(window_state_test, the_title_is_copied_and_handed_on_by_the_next_display_callback)
{
    char text[] = "Age";
    set_window_title(text);
    // Changing the caller's buffer after the call shows that the window keeps its own copy.
    text[0] = 'X';
    ASSERT_NE(window.title, nullptr);
    EXPECT_STREQ(window.title, "Age");
    // The flag stays at 1 here because no display callback runs in this test to take the title.
    EXPECT_EQ(window.title_changed.load(), 1);
    set_window_title("second");
    EXPECT_STREQ(window.title, "second");
}

TEST_F(window_state_test, the_resize_query_reports_each_reshape_once_unless_locked)
{
    EXPECT_EQ(resize_query(), 0);
    // While the window is locked to the frame the query answers 0 without using up the reshape.
    // The same 800 by 600 is still reported, as -1, after the unlock below, and then only once.
    reshape_callback(800, 600);
    EXPECT_EQ(resize_query(), 0) << "locked to the frame";
    // A first argument of 1 unlocks the window from the frame and 2 locks it again; the second
    // argument, when not 0, is the resize mode to store.
    resize_statement(1, 2);
    EXPECT_EQ(window.resize_mode.load(), 2);
    EXPECT_EQ(resize_query(), -1);
    EXPECT_EQ(resize_query(), 0);
    EXPECT_EQ(resize_width_query(), 800);
    EXPECT_EQ(resize_height_query(), 600);
    EXPECT_EQ(window.previous_window_width, 640);
    EXPECT_EQ(window.window_width, 800);
    EXPECT_EQ(window.reshape_pending, 0);
    EXPECT_EQ(window.force_redraw, 1);
    resize_statement(2, 0);
    EXPECT_EQ(window.lock_window_to_frame.load(), 1);
}

// The image statements reach the hardware image store through the layer hooks, so this fixture
// needs a screen, an image list and both hooks in place before a test body runs.
class hardware_image_calls_test : public screen_test {
  protected:
    void SetUp() override
    {
        set_up_screen(reset_display_layer);
        hardware_images = list_new(64);
        layer_hooks.hardware_image_from_pixels = hardware_image_from_pixels;
        layer_hooks.queue_hardware_image_free = queue_hardware_image_free;
    }

    void TearDown() override
    {
        list_free(hardware_images);
        // Cleared so that nothing after this test can reach the freed list.
        hardware_images = nullptr;
    }
};

// The image statements on the program thread reach the store without an
// OpenGL call: a copy waits for its upload, a free waits for the display
// callback.
TEST_F(hardware_image_calls_test, mode_33_makes_a_deferred_copy_and_free_image_queues_its_deletion)
{
    // An image handle is negative, and its negation is the index into the image table.
    const std::int32_t image = new_image(3, 2, 32, 1);
    ASSERT_LT(image, -1);
    auto* pixels = reinterpret_cast<std::uint32_t*>(image_at(-image).pixels);
    for (std::uint32_t i = 0; i < 6; ++i) {
        // Each pixel is opaque and carries its own index in the low byte, so pixel 5 is
        // 0xFF000005, the value looked for in the copy.
        pixels[i] = 0xFF000000U | i;
    }
    const std::int32_t handle = copy_image(image, mode_hardware_image, 1);
    ASSERT_TRUE(is_hardware_image_handle(handle)) << handle;
    EXPECT_EQ(runtime_flags.pending_error.load(), 0U);
    const std::int32_t k = hardware_image_of_handle(handle);
    hardware_image* record = lookup_hardware_image(k);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->width, 3);
    EXPECT_EQ(record->height, 2);
    // Texture 0 means nothing has been uploaded yet. Until then the record holds the pixels in a
    // buffer of its own, at another address than the image's, so later drawing on the image does
    // not reach the copy.
    EXPECT_EQ(record->texture, 0U);
    ASSERT_NE(record->source_pixels, nullptr);
    EXPECT_NE(record->source_pixels, pixels);
    EXPECT_EQ(record->source_pixels[5], 0xFF000005U);
    EXPECT_EQ(record->mag_filter_state, -1);
    EXPECT_EQ(record->graphics_state[1], 1);

    // Freeing only queues the handle: the record can still be looked up until the queue is worked
    // off, which the test does by hand in place of the display callback.
    free_image(handle, 1);
    EXPECT_EQ(runtime_flags.pending_error.load(), 0U);
    EXPECT_EQ(queued_hardware_image_frees(), 1);
    EXPECT_NE(lookup_hardware_image(k), nullptr) << "freed before the display callback";
    free_queued_hardware_images();
    EXPECT_EQ(lookup_hardware_image(k), nullptr);
    EXPECT_TRUE(scripted_boxes.shown.empty());
}

} // namespace
