// The window and the display callback in this process, under the test run's
// X server: frames are put into the slots by hand and display_callback is
// called directly, so every count is exact. freeglut is initialised once per
// process, so all cases share one window.
#include "runtime/base/runtime_flags.h"
#include "runtime/base/shared_memory.h"
#include "runtime/display/frame_drawing.h"
#include "runtime/display/frame_producer.h"
#include "runtime/display/gl_state.h"
#include "runtime/display/handle_list.h"
#include "runtime/display/hardware_images.h"
#include "runtime/display/viewport.h"
#include "runtime/display/window.h"
#include "runtime/platform/layer_hooks.h"
#include "runtime/platform/platform.h"
#include "runtime/platform/x11/platform_x11.h"
#include "runtime/screen/frame_hold.h"
#include "runtime/screen/images.h"
#include "tests/support/screen_fixture.h"
#include "tests/support/scripted_message_boxes.h"
#include "tests/support/x_driver.h"

#include <GL/glew.h>
// After GLEW, which must come before every other GL header.
#include <GL/freeglut.h>
#include <GL/glx.h>
#include <gtest/gtest.h>
// After gtest: Xlib defines macros such as None and Bool.
#include "tests/support/leak_checker.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

struct hook_event {
    std::int32_t type;
    std::int32_t a;
    std::int32_t b;
    // Character keys handed on before the event arrived.
    std::int32_t keys_before = 0;
};

// Main thread only: the hooks run inside freeglut's event reading.
std::vector<hook_event> hook_events;
std::int32_t character_keys_down = 0;

std::int32_t recording_hook(std::int32_t type, std::int32_t a, std::int32_t b)
{
    hook_events.push_back({type, a, b, character_keys_down});
    return 0;
}

void counting_key_hook(std::int32_t, std::int32_t down)
{
    if (down != 0) {
        ++character_keys_down;
    }
}

std::uint32_t pattern_pixel(std::int32_t x, std::int32_t y, std::uint32_t seed)
{
    return 0xFF000000U |
           ((static_cast<std::uint32_t>(x) * 2654435761U + static_cast<std::uint32_t>(y) * 40503U + seed * 977U) &
            0xFFFFFFU);
}

// Puts a frame of the pattern into a slot the way the producer does.
std::int64_t publish_pattern(std::uint32_t seed, std::int32_t width = 640, std::int32_t height = 400)
{
    const std::int32_t slot = claim_frame_slot();
    EXPECT_GE(slot, 0);
    EXPECT_TRUE(prepare_slot(slot, width, height));
    frame_slot& s = frame_producer.slots[slot];
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            s.pixels[y * width + x] = pattern_pixel(x, y, seed);
        }
    }
    publish_frame_slot(slot);
    return s.serial;
}

// A producer run that finds nothing changed.
void unchanged_run()
{
    release_frame_slot(claim_frame_slot());
}

// The back buffer, top row first, as 0x00RRGGBB.
std::vector<std::uint32_t> back_buffer(std::int32_t width, std::int32_t height)
{
    std::vector<std::uint32_t> rows(static_cast<std::size_t>(width * height));
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, rows.data());
    std::vector<std::uint32_t> top_first(rows.size());
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            top_first[static_cast<std::size_t>(y * width + x)] =
                rows[static_cast<std::size_t>((height - 1 - y) * width + x)] & 0xFFFFFFU;
        }
    }
    // The read changed the pixel-store and read-buffer state, which the
    // cache does not track; nothing the cache sends depends on them.
    return top_first;
}

template <typename predicate> bool pump_until(predicate done, std::chrono::milliseconds limit = 5000ms)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        window_loop_turn(0);
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(2ms);
    }
    return false;
}

bool window_created_here = false;

// The GL driver keeps buffers of the window that it never frees and that
// the leak check, run after the driver is unloaded, cannot even attribute:
// allocations on this thread are not counted as leaks. The runtime's own
// allocations are leak-checked by the unit tests that need no window.
class window_environment : public ::testing::Environment {
  public:
    void SetUp() override
    {
#ifdef AGE_HAVE_LSAN_INTERFACE
        __lsan_disable();
#endif
    }

    void TearDown() override
    {
        if (!window_created_here) {
            return;
        }
        if (window.software_screen_hardware_frame != 0) {
            free_hardware_img(window.software_screen_hardware_frame);
        }
        glutDestroyWindow(glutGetWindow());
        glutExit();
    }
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new window_environment);

class presentation_test : public ::testing::Test {
  protected:
    void SetUp() override
    {
        if (std::getenv("DISPLAY") == nullptr) {
            GTEST_SKIP() << "no X display";
        }
        install_x11_platform();
        install_scripted_message_boxes();
        if (!window_created_here) {
            create_here();
        }
        // Start every case from an empty slot table and a settled window,
        // with the window's events recorded here.
        layer_hooks.window_event = recording_hook;
        layer_hooks.key_char = counting_key_hook;
        runtime_flags.paused.store(0);
        character_keys_down = 0;
        reset_frame_producer();
        window.full_upload_due = 1;
        window.rendered_frame_serial = 0;
        window.force_redraw = 0;
        hook_events.clear();
        ASSERT_TRUE(pump_until([] { return window.window_width == 640 && window.window_height == 400; }));
    }

    static void create_here()
    {
        reset_window();
        reset_gl_state();
        reset_viewport();
        reset_frame_producer();
        hardware_images = list_new(64);
        static char name[] = "presentation_test";
        static char* argv[] = {name, nullptr};
        create_window(1, argv);
        window_created_here = true;
        ASSERT_TRUE(pump_until([] { return window.reshape_pending == 0; })) << "no first reshape";
    }

    static std::int64_t swaps() { return window.swap_count.load(); }
    static std::int64_t drawings() { return window.drawings.load(); }
};

TEST_F(presentation_test, creation_reports_the_handle_and_fixes_the_window_size)
{
    EXPECT_EQ(window.window_created, 1);
    EXPECT_NE(window.window_handle, 0U);
    EXPECT_EQ(window.window_handle, platform.current_native_window());
    window_size_limits limits{};
    ASSERT_TRUE(platform.read_window_size_limits(window.window_handle, &limits));
    EXPECT_EQ(limits.min_width, 640);
    EXPECT_EQ(limits.min_height, 400);
    EXPECT_EQ(limits.max_width, 640);
    EXPECT_EQ(limits.max_height, 400);
    EXPECT_EQ(window.framebuffer_objects_available, glewIsSupported("GL_EXT_framebuffer_object") ? 1 : 0);
}

TEST_F(presentation_test, a_new_frame_is_uploaded_once_and_nothing_new_draws_nothing)
{
    publish_pattern(1);
    const std::int64_t uploads = gl_state.texture_uploads;
    const std::int64_t swapped = swaps();
    display_callback();
    EXPECT_EQ(gl_state.texture_uploads, uploads + 1);
    EXPECT_EQ(swaps(), swapped + 1);

    // No new frame, no producer run, no request, no reshape.
    const std::int64_t drawn = drawings();
    display_callback();
    display_callback();
    EXPECT_EQ(drawings(), drawn);
    EXPECT_EQ(swaps(), swapped + 1);

    // A producer run that changed nothing would put the same pixels on the
    // screen again: nothing is drawn.
    unchanged_run();
    display_callback();
    EXPECT_EQ(drawings(), drawn);
    EXPECT_EQ(swaps(), swapped + 1);

    // A reshape or an exposure redraws the same frame: no upload and no
    // change of OpenGL state, but a swap.
    const std::int64_t changes = gl_state.state_changes;
    window.force_redraw = 1;
    display_callback();
    EXPECT_EQ(drawings(), drawn + 1);
    EXPECT_EQ(swaps(), swapped + 2);
    EXPECT_EQ(gl_state.texture_uploads, uploads + 1);
    EXPECT_EQ(gl_state.state_changes, changes);
}

TEST_F(presentation_test, the_frame_is_drawn_pixel_for_pixel)
{
    publish_pattern(7);
    runtime_flags.paused.store(1);
    display_callback();
    const std::vector<std::uint32_t> pixels = back_buffer(640, 400);
    std::int32_t wrong = 0;
    for (std::int32_t y = 0; y < 400; ++y) {
        for (std::int32_t x = 0; x < 640; ++x) {
            wrong += pixels[static_cast<std::size_t>(y * 640 + x)] != (pattern_pixel(x, y, 7) & 0xFFFFFFU) ? 1 : 0;
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(presentation_test, while_paused_frames_are_drawn_but_not_swapped)
{
    publish_pattern(2);
    runtime_flags.paused.store(1);
    const std::int64_t swapped = swaps();
    const std::int64_t drawn = drawings();
    display_callback();
    EXPECT_EQ(drawings(), drawn + 1);
    EXPECT_EQ(swaps(), swapped);
    display_callback();
    EXPECT_EQ(swaps(), swapped) << "still paused";
    // With nothing new after the pause, what was drawn meanwhile still
    // reaches the screen.
    runtime_flags.paused.store(0);
    display_callback();
    EXPECT_EQ(swaps(), swapped + 1);
    display_callback();
    EXPECT_EQ(swaps(), swapped + 1);
}

TEST_F(presentation_test, of_two_frames_between_callbacks_the_older_is_freed_unseen)
{
    const std::int64_t older = publish_pattern(3);
    const std::int64_t newer = publish_pattern(4);
    const std::int64_t uploads = gl_state.texture_uploads;
    runtime_flags.paused.store(1);
    display_callback();
    EXPECT_EQ(gl_state.texture_uploads, uploads + 1);
    for (const auto& slot : frame_producer.slots) {
        if (slot.serial == older) {
            EXPECT_EQ(slot.state, slot_free);
        }
        if (slot.serial == newer) {
            EXPECT_EQ(slot.state, slot_shown);
        }
    }
    EXPECT_EQ(back_buffer(640, 400)[641], pattern_pixel(1, 1, 4) & 0xFFFFFFU);
}

TEST_F(presentation_test, a_resized_window_is_brought_back_to_the_frame_size)
{
    publish_pattern(5);
    display_callback();
    x_connection x;
    ASSERT_TRUE(x);
    XResizeWindow(x.display, window.window_handle, 800, 600);
    XSync(x.display, False);
    ASSERT_TRUE(pump_until([] { return window.last_reshape_width.load() == 800; })) << "no reshape to 800";
    ASSERT_TRUE(pump_until([] { return window.window_width == 640 && window.window_height == 400; }))
        << "the window stayed " << window.window_width << "x" << window.window_height;
}

// A window the user resized: without scaling it goes back to the frame's
// size; with scaling (resize mode 1, or 2 with smoothing) it is brought to
// the frame's aspect, keeping the side the user changed (both changed: the
// one that changed more), whether or not it is held to the frame's size.
TEST_F(presentation_test, a_resized_window_goes_back_to_the_frame_size_or_to_its_aspect_by_resize_mode)
{
    struct aspect_case {
        const char* name;
        std::int32_t resize_mode;
        std::int32_t lock_to_frame;
        std::int32_t user_width;
        std::int32_t user_height;
        std::int32_t width;
        std::int32_t height;
    };
    const aspect_case cases[] = {
        {"no scaling: the frame's size", 0, 1, 800, 400, 640, 400},
        // 1.6F is a little above 1.6, so 800 / 1.6F truncates to 499.
        {"scaling, wider", 1, 0, 800, 400, 800, 499},
        {"smooth scaling, wider", 2, 0, 800, 400, 800, 499},
        {"scaling held to the frame, wider", 1, 1, 800, 400, 800, 499},
        {"scaling, taller", 1, 0, 640, 500, 800, 500},
        {"scaling, both changed, the width more", 1, 0, 900, 450, 900, 562},
    };
    x_connection x;
    ASSERT_TRUE(x);
    std::uint32_t seed = 20;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        window.resize_mode.store(c.resize_mode);
        window.lock_window_to_frame.store(c.lock_to_frame);
        publish_pattern(seed++);
        display_callback();
        XResizeWindow(x.display, window.window_handle, static_cast<unsigned>(c.user_width),
                      static_cast<unsigned>(c.user_height));
        XSync(x.display, False);
        EXPECT_TRUE(pump_until([&c] {
            return window.last_reshape_width.load() == c.user_width &&
                   window.last_reshape_height.load() == c.user_height;
        })) << "no reshape to the user's size";
        // The first size the window is given after the user's.
        EXPECT_TRUE(pump_until([&c] {
            return window.window_width != c.user_width || window.window_height != c.user_height;
        })) << "the window kept the user's size";
        EXPECT_EQ(window.window_width, c.width);
        EXPECT_EQ(window.window_height, c.height);
        // Back to the frame's size for the next case.
        window.resize_mode.store(0);
        window.lock_window_to_frame.store(1);
        window.force_redraw = 1;
        display_callback();
        ASSERT_TRUE(pump_until([] { return window.window_width == 640 && window.window_height == 400; }));
    }
}

TEST_F(presentation_test, an_exposed_window_is_drawn_again_without_a_new_frame)
{
    publish_pattern(6);
    display_callback();
    pump_until([] { return false; }, 100ms);
    const std::int64_t drawn = drawings();
    const std::int64_t uploads = gl_state.texture_uploads;
    x_connection x;
    ASSERT_TRUE(x);
    // Nothing keeps an obscured window's pixels; X asks for them again.
    XClearArea(x.display, window.window_handle, 0, 0, 0, 0, True);
    XSync(x.display, False);
    ASSERT_TRUE(pump_until([drawn] { return drawings() > drawn; })) << "the exposure drew nothing";
    EXPECT_EQ(gl_state.texture_uploads, uploads);
}

TEST_F(presentation_test, the_close_request_reaches_the_hook_and_the_window_stays)
{
    x_connection x;
    ASSERT_TRUE(x);
    send_close_request(x, window.window_handle);
    ASSERT_TRUE(pump_until([] { return !hook_events.empty(); })) << "the close request never arrived";
    EXPECT_EQ(hook_events[0].type, 1);
    EXPECT_EQ(hook_events[0].a, 0);
    EXPECT_EQ(hook_events[0].b, 0);
    // freeglut did not see it: the window and freeglut's record of it remain.
    pump_until([] { return false; }, 100ms);
    EXPECT_TRUE(window_exists(x, window.window_handle));
    EXPECT_NE(glutGetWindow(), 0);
}

TEST_F(presentation_test, the_pause_key_reaches_the_hook_as_pause_or_with_control_as_break)
{
    x_connection x;
    ASSERT_TRUE(x);
    bring_into_view(x, window.window_handle);
    pump_until([] { return false; }, 50ms);
    press_key(x, XK_Pause);
    ASSERT_TRUE(pump_until([] { return hook_events.size() >= 2; })) << "Pause never arrived";
    press_key(x, XK_Pause, {XK_Control_L});
    ASSERT_TRUE(pump_until([] { return hook_events.size() >= 4; })) << "Ctrl+Pause never arrived";
    const hook_event expected[] = {{2, 100019, 1}, {2, 100019, -1}, {2, 100318, 1}, {2, 100318, -1}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(hook_events[i].type, expected[i].type) << i;
        EXPECT_EQ(hook_events[i].a, expected[i].a) << i;
        EXPECT_EQ(hook_events[i].b, expected[i].b) << i;
    }
}

// The lock keys are followed through the X server's indicator events on the
// window's connection: a change reaches the hook that wakes the pacing
// thread, and the toggles read it with no request of their own.
TEST_F(presentation_test, a_lock_key_change_reaches_the_hook_and_the_toggles)
{
    static std::int32_t changes = 0;
    changes = 0;
    layer_hooks.lock_toggles_changed = [] { ++changes; };
    x_connection x;
    ASSERT_TRUE(x);
    bring_into_view(x, window.window_handle);
    const std::uint32_t before = platform.lock_toggles() & lock_caps;
    press_key(x, XK_Caps_Lock);
    const bool followed =
        pump_until([before] { return changes > 0 && (platform.lock_toggles() & lock_caps) != before; });
    press_key(x, XK_Caps_Lock);
    pump_until([before] { return (platform.lock_toggles() & lock_caps) == before; });
    EXPECT_TRUE(followed) << changes << " indicator changes reached the hook";
}

TEST_F(presentation_test, an_intercepted_key_keeps_its_place_among_the_other_keys)
{
    x_connection x;
    ASSERT_TRUE(x);
    bring_into_view(x, window.window_handle);
    pump_until([] { return false; }, 50ms);
    hook_events.clear();
    character_keys_down = 0;
    // Sent together, so that the window reads them in one batch.
    press_key(x, XK_Return);
    press_key(x, XK_Pause);
    ASSERT_TRUE(pump_until([] { return hook_events.size() >= 2; })) << "Pause never arrived";
    EXPECT_EQ(hook_events[0].keys_before, 1) << "Pause reached the runtime before the Enter typed ahead of it";

    hook_events.clear();
    character_keys_down = 0;
    press_key(x, XK_Pause);
    press_key(x, XK_a);
    ASSERT_TRUE(pump_until([] { return hook_events.size() >= 2 && character_keys_down == 1; }))
        << "Pause or the key after it never arrived";
    EXPECT_EQ(hook_events[0].keys_before, 0) << "a key typed after Pause reached the runtime first";
}

TEST_F(presentation_test, full_screen_covers_the_screen_and_request_0_returns_to_the_frame_size)
{
    publish_pattern(6);
    display_callback();
    x_connection x;
    ASSERT_TRUE(x);
    const int screen_width = DisplayWidth(x.display, DefaultScreen(x.display));
    const int screen_height = DisplayHeight(x.display, DefaultScreen(x.display));
    window.full_screen_request.store(2);
    display_callback();
    EXPECT_EQ(window.full_screen_mode.load(), 2);
    EXPECT_EQ(window.full_screen_request.load(), -1);
    ASSERT_TRUE(pump_until([&] {
        return window.window_width == screen_width && window.window_height == screen_height;
    })) << "the window is "
        << window.window_width << "x" << window.window_height;
    window_size_limits limits{};
    ASSERT_TRUE(platform.read_window_size_limits(window.window_handle, &limits));
    EXPECT_EQ(limits.max_width, -1);
    unchanged_run();
    display_callback();
    EXPECT_EQ(viewport.bar_mode, screen_width * 400 > screen_height * 640 ? 1 : 2);

    window.full_screen_request.store(0);
    display_callback();
    EXPECT_EQ(window.full_screen_mode.load(), 0);
    ASSERT_TRUE(pump_until([] { return window.window_width == 640 && window.window_height == 400; }))
        << "the window is " << window.window_width << "x" << window.window_height;
    ASSERT_TRUE(platform.read_window_size_limits(window.window_handle, &limits));
    EXPECT_EQ(limits.max_width, 640);
    EXPECT_EQ(limits.max_height, 400);
}

// The screen as the X server holds it, once freeglut's connection has
// delivered everything drawn so far; nothing is pumped, so nothing the event
// loop would do meanwhile can repair the picture.
std::vector<std::uint32_t> screen_now(x_connection& x, int width, int height)
{
    XSync(glXGetCurrentDisplay(), False);
    return window_pixels(x, root_window(x), width, height);
}

// Lines written straight into the visible page's cells.
void write_page_lines(const std::vector<std::string>& lines)
{
    image_record& page = image_at(images.visible_page.load());
    for (std::size_t row = 0; row < lines.size(); ++row) {
        for (std::size_t column = 0; column < lines[row].size(); ++column) {
            shared_store_cell(page.pixels + (row * 80 + column) * 2, static_cast<std::uint8_t>(lines[row][column]),
                              0x07);
        }
    }
}

std::string screen_row(const std::array<std::string, screen_rows>& screen, std::size_t row)
{
    return right_trimmed(screen[row]);
}

struct full_screen_case {
    const char* name;
    std::int32_t mode;
    std::int32_t smooth;
};

// The test run's screen is 1280 x 1024. Stretched, the frame covers it;
// keeping the aspect, it is 1280 wide and 1280 / 1.6F (799 once truncated)
// high, centred.
constexpr frame_placement stretched_placement{0, 0, 1280, 1024};
constexpr frame_placement aspect_kept_placement{0, 113, 1280, 799};

TEST_F(presentation_test, every_full_screen_mode_shows_the_frame_at_its_first_drawing)
{
    x_connection x;
    ASSERT_TRUE(x);
    const int screen_width = DisplayWidth(x.display, DefaultScreen(x.display));
    const int screen_height = DisplayHeight(x.display, DefaultScreen(x.display));
    if (screen_width != 1280 || screen_height != 1024) {
        GTEST_SKIP() << "the placements are those of a 1280x1024 screen";
    }
    build_test_screen();
    reset_frame_producer();
    // Solid blocks (219) in the corner cells: the frame's corner pixels are
    // the text's grey, so a picture that misses a screen edge by a pixel
    // shows.
    const std::vector<std::string> lines = {
        "\xDB",
        "Text screen in full screen",
        "Every mode shows these rows?!: 0123456789",
        "? 1990",
    };
    write_page_lines(lines);
    image_record& page = image_at(images.visible_page.load());
    shared_store_cell(page.pixels + (80 * 25 - 1) * 2, 219, 0x07);
    produce_frame();
    display_callback();
    const full_screen_case cases[] = {
        {"stretched", 1, 0},
        {"stretched and smoothed", 1, 1},
        {"aspect kept", 2, 0},
        {"aspect kept and smoothed", 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::int64_t drawn = drawings();
        window.full_screen_smooth.store(c.smooth);
        window.full_screen_request.store(c.mode);
        display_callback();
        ASSERT_TRUE(pump_until([&] {
            return window.window_width == screen_width && window.window_height == screen_height &&
                   window.force_redraw == 0 && drawings() > drawn;
        })) << "the window is "
            << window.window_width << "x" << window.window_height;
        const std::vector<std::uint32_t> picture = screen_now(x, screen_width, screen_height);
        const frame_placement placement = c.mode == 2 ? aspect_kept_placement : stretched_placement;
        const std::vector<std::uint32_t> frame = sample_frame(picture, screen_width, placement);
        const auto screen = decode_screen(c.smooth != 0 ? ink_of(frame) : frame);
        for (std::size_t row = 0; row < lines.size(); ++row) {
            EXPECT_EQ(screen_row(screen, row), lines[row]) << "row " << row + 1;
        }
        EXPECT_EQ(screen_row(screen, lines.size()), "");
        const auto at = [&](int px, int py) { return picture[static_cast<std::size_t>(py * screen_width + px)]; };
        const int right = placement.left + placement.width - 1;
        const int bottom = placement.top + placement.height - 1;
        // Both corner cells are full blocks in the page's light grey.
        EXPECT_EQ(at(placement.left, placement.top), palette_rgb(7))
            << "the frame does not start at the top-left corner";
        EXPECT_EQ(at(right, bottom), palette_rgb(7)) << "the frame does not reach the bottom-right corner";
        if (c.smooth != 0) {
            EXPECT_GT(blended_pixels(picture), 1000) << "no pixel lies between the text and its background";
        } else {
            EXPECT_EQ(blended_pixels(picture), 0) << "a sharp mode shows colours the page does not have";
        }
        EXPECT_EQ(lit_outside(picture, screen_width, placement), 0) << "the bars are not black";
    }
    window.full_screen_request.store(0);
    display_callback();
    ASSERT_TRUE(pump_until([] { return window.window_width == 640 && window.window_height == 400; }));
    // Moved wholly onto the screen, the window is exposed and drawn again.
    bring_into_view(x, window.window_handle);
    pump_until([] { return false; }, 200ms);
    XSync(glXGetCurrentDisplay(), False);
    const auto screen = decode_screen(window_pixels(x, window.window_handle, 640, 400));
    for (std::size_t row = 0; row < lines.size(); ++row) {
        EXPECT_EQ(screen_row(screen, row), lines[row]) << "back in the window, row " << row + 1;
    }
}

// A fresh, full drawing of the visible page as it is now, as 0x00RRGGBB.
std::vector<std::uint32_t> full_drawing_of_the_page()
{
    note_page_change();
    produce_frame();
    const std::int32_t slot = newest_frame_slot();
    EXPECT_GE(slot, 0);
    const frame_slot& s = frame_producer.slots[slot];
    std::vector<std::uint32_t> pixels(s.pixels, s.pixels + s.width * s.height);
    for (auto& pixel : pixels) {
        pixel &= 0xFFFFFFU;
    }
    return pixels;
}

TEST_F(presentation_test, only_changed_rows_are_uploaded_and_the_window_equals_a_full_drawing)
{
    build_test_screen();
    reset_frame_producer();
    window.full_upload_due = 1;
    image_record& page = image_at(images.visible_page.load());
    x_connection x;
    ASSERT_TRUE(x);
    // Wholly on the screen, so that its pixels can be read back.
    bring_into_view(x, window.window_handle);
    pump_until([] { return false; }, 50ms);
    std::mt19937 random(11);
    const auto change_some_cells = [&page, &random] {
        const auto changes = 1 + static_cast<std::int32_t>(random() % 3);
        for (std::int32_t i = 0; i < changes; ++i) {
            const auto cell = static_cast<std::int32_t>(random() % (80 * 25));
            // Blinking attributes too: nothing moves the blink phase here.
            shared_store_cell(page.pixels + cell * 2, static_cast<std::uint8_t>(random()),
                              static_cast<std::uint8_t>(random()));
        }
    };
    produce_frame();
    display_callback();
    const std::int64_t rows_before = gl_state.uploaded_rows;
    const std::int64_t rows_drawn_before = window.row_drawings.load();
    std::int64_t frames_shown = 0;
    for (std::int32_t round = 1; round <= 30; ++round) {
        change_some_cells();
        produce_frame();
        if (random() % 3 == 0) {
            // Two frames before the next drawing: the older is never shown,
            // and its rows must still reach the texture.
            change_some_cells();
            produce_frame();
        }
        display_callback();
        ++frames_shown;
        if (round % 10 != 0) {
            continue;
        }
        // Read at once: no event is handled between the drawing and the
        // read, so no exposure and no round of the event loop can have
        // repaired what the rows left wrong.
        const std::vector<std::uint32_t> expected = full_drawing_of_the_page();
        XSync(glXGetCurrentDisplay(), False);
        const std::vector<std::uint32_t> shown = window_pixels(x, window.window_handle, 640, 400);
        const bool same = shown == expected;
        if (!same) {
            std::int32_t first = -1;
            std::int32_t last = -1;
            std::int32_t count = 0;
            for (std::size_t i = 0; i < expected.size() && i < shown.size(); ++i) {
                if (expected[i] != shown[i]) {
                    ++count;
                    last = static_cast<std::int32_t>(i / 640);
                    first = first < 0 ? last : first;
                }
            }
            ADD_FAILURE() << "round " << round << ": " << count << " pixels differ, rows " << first << " to " << last
                          << " (" << shown.size() << " read)";
        }
        ASSERT_TRUE(same) << "round " << round << ": the window differs from a full drawing of the page";
        display_callback();
        ++frames_shown;
    }
    EXPECT_LT(gl_state.uploaded_rows - rows_before, frames_shown * 400) << "every frame was uploaded whole";
    if (window.back_buffer_holds_shown_frame != 0) {
        EXPECT_GT(window.row_drawings.load(), rows_drawn_before) << "no frame was drawn as its changed rows alone";
    }
}

// Nothing but the wake-up asks the event loop for a display callback.
TEST_F(presentation_test, a_published_frame_wakes_the_event_loop_and_the_wake_is_no_exposure)
{
    pump_until([] { return false; }, 250ms);
    publish_pattern(4);
    const std::int64_t drawn = drawings();
    std::thread([] { platform.notify_frame_ready(); }).join();
    ASSERT_TRUE(pump_until([drawn] { return drawings() > drawn; })) << "the new frame did not wake the event loop";

    // With nothing new, the wake-up calls the display callback, which draws
    // nothing: it is never taken for an exposure.
    const std::int64_t callbacks = window.display_callbacks.load();
    const std::int64_t uploads = gl_state.texture_uploads;
    const std::int64_t drawn_after = drawings();
    std::thread([] { platform.notify_frame_ready(); }).join();
    ASSERT_TRUE(pump_until([callbacks] { return window.display_callbacks.load() > callbacks; }));
    pump_until([] { return false; }, 100ms);
    EXPECT_EQ(drawings(), drawn_after);
    EXPECT_EQ(gl_state.texture_uploads, uploads);
}

// Rounds of the event loop that reached its sleep.
std::int32_t loop_sleeps = 0;
bool (*plain_wait_for_window_events)(std::int32_t) = nullptr;

bool counted_wait_for_window_events(std::int32_t timeout_ms)
{
    ++loop_sleeps;
    return plain_wait_for_window_events(timeout_ms);
}

bool window_mapped(x_connection& x, bool mapped)
{
    XWindowAttributes attributes{};
    XSync(glXGetCurrentDisplay(), False);
    return XGetWindowAttributes(x.display, window.window_handle, &attributes) != 0 &&
           (attributes.map_state != IsUnmapped) == mapped;
}

// freeglut draws no hidden window: a frame published meanwhile must let the
// event loop sleep instead of asking again at once, and show when the window
// comes back.
TEST_F(presentation_test, a_hidden_window_lets_the_event_loop_sleep_and_shows_the_newest_frame_when_back)
{
    x_connection x;
    ASSERT_TRUE(x);
    bring_into_view(x, window.window_handle);
    const std::int64_t first = publish_pattern(20);
    platform.notify_frame_ready();
    ASSERT_TRUE(pump_until([first] { return window.rendered_frame_serial >= first; }));
    glutHideWindow();
    ASSERT_TRUE(pump_until([&x] { return window_mapped(x, false); })) << "the window was not hidden";

    const std::int64_t serial = publish_pattern(21);
    std::thread([] { platform.notify_frame_ready(); }).join();
    plain_wait_for_window_events = platform.wait_for_window_events;
    platform.wait_for_window_events = counted_wait_for_window_events;
    loop_sleeps = 0;
    constexpr std::int32_t rounds = 6;
    for (std::int32_t round = 0; round < rounds; ++round) {
        window_loop_turn(20);
    }
    platform.wait_for_window_events = plain_wait_for_window_events;
    EXPECT_GE(loop_sleeps, rounds - 1) << "the event loop went round without sleeping while the window was hidden";

    glutShowWindow();
    ASSERT_TRUE(pump_until([&x, serial] { return window_mapped(x, true) && window.rendered_frame_serial >= serial; }))
        << "the window came back without the frame published while it was hidden";
    pump_until([] { return false; }, 100ms);
    XSync(glXGetCurrentDisplay(), False);
    const std::vector<std::uint32_t> shown = window_pixels(x, window.window_handle, 640, 400);
    ASSERT_EQ(shown.size(), std::size_t{640 * 400});
    std::int32_t wrong = 0;
    for (std::int32_t y = 0; y < 400; ++y) {
        for (std::int32_t x_at = 0; x_at < 640; ++x_at) {
            wrong +=
                shown[static_cast<std::size_t>(y * 640 + x_at)] != (pattern_pixel(x_at, y, 21) & 0xFFFFFFU) ? 1 : 0;
        }
    }
    EXPECT_EQ(wrong, 0) << "pixels of the window back on the screen differ from the newest frame";
}

// A title from the program's thread, and the full-screen key in the key
// translation on the main thread, are carried out by the display callback:
// each wakes the event loop for it, or nothing might come for a long while.
TEST_F(presentation_test, a_title_statement_or_the_full_screen_key_wakes_the_event_loop_to_carry_it_out)
{
    x_connection x;
    ASSERT_TRUE(x);
    pump_until([] { return false; }, 100ms);
    std::thread([] { set_window_title("wake test title"); }).join();
    EXPECT_TRUE(pump_until([&x] {
        XSync(glXGetCurrentDisplay(), False);
        return window_text_property(x, window.window_handle, "WM_NAME") == "wake test title";
    })) << "the new title did not reach the window";

    const int screen_width = DisplayWidth(x.display, DefaultScreen(x.display));
    const int screen_height = DisplayHeight(x.display, DefaultScreen(x.display));
    const std::int64_t serial = publish_pattern(22);
    platform.notify_frame_ready();
    ASSERT_TRUE(pump_until([serial] { return window.rendered_frame_serial >= serial; }));
    cycle_full_screen();
    EXPECT_TRUE(pump_until([=] {
        return window.window_width == screen_width && window.window_height == screen_height;
    })) << "the full-screen key did not take the window to full screen; it is "
        << window.window_width << "x" << window.window_height;
    window.full_screen_request.store(0);
    display_callback();
    ASSERT_TRUE(pump_until([] { return window.window_width == 640 && window.window_height == 400; }));
}

class hardware_image_test : public presentation_test {};

TEST_F(hardware_image_test, a_deferred_image_is_uploaded_at_its_first_use)
{
    std::vector<std::uint32_t> pixels{0xFF0000FFU, 0xFF00FF00U, 0xFFFF0000U, 0xFFFFFFFFU};
    const std::int32_t handle = hardware_image_from_pixels(2, 2, pixels.data());
    ASSERT_GT(handle, 0);
    pixels[0] = 0; // the store holds its own copy
    hardware_image* image = lookup_hardware_image(handle);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->texture, 0U);
    ASSERT_NE(image->source_pixels, nullptr);
    viewport = compute_viewport({640, 400, 640, 400, 0, 0, 0});
    set_drawing_target(0);
    glClear(GL_COLOR_BUFFER_BIT);
    draw_hardware_image(0, 0, 1, 1, handle, 0, 0, 0, 1, 1, 0, 0);
    EXPECT_NE(image->texture, 0U);
    EXPECT_EQ(image->source_pixels, nullptr);
    const auto read = back_buffer(640, 400);
    EXPECT_EQ(read[0], 0x0000FFU);
    EXPECT_EQ(read[1], 0x00FF00U);
    EXPECT_EQ(read[640], 0xFF0000U);
    free_hardware_img(handle);
    EXPECT_EQ(lookup_hardware_image(handle), nullptr);
}

TEST_F(hardware_image_test, a_destination_given_right_to_left_mirrors_the_image)
{
    std::uint32_t pixels[3] = {0xFF111111U, 0xFF222222U, 0xFF333333U};
    const std::int32_t handle = create_hardware_image(3, 1, pixels, 0);
    ASSERT_GT(handle, 0);
    viewport = compute_viewport({640, 400, 640, 400, 0, 0, 0});
    set_drawing_target(0);
    glClear(GL_COLOR_BUFFER_BIT);
    draw_hardware_image(12, 0, 10, 0, handle, 0, 0, 0, 2, 0, 0, 0);
    const auto read = back_buffer(640, 400);
    EXPECT_EQ(read[10], 0x333333U);
    EXPECT_EQ(read[11], 0x222222U);
    EXPECT_EQ(read[12], 0x111111U);
    free_hardware_img(handle);
}

TEST_F(hardware_image_test, freeing_an_unknown_image_only_shows_its_message)
{
    const std::int32_t count = hardware_images->count.load();
    free_hardware_img(count + 5);
    ASSERT_EQ(scripted_boxes.shown.size(), 1U);
    EXPECT_EQ(scripted_boxes.shown[0].caption, "Alert");
    EXPECT_EQ(scripted_boxes.shown[0].text, "free_hardware_img: image does not exist");
    EXPECT_EQ(hardware_images->count.load(), count);
}

TEST_F(hardware_image_test, a_queued_free_is_carried_out_by_the_display_callback)
{
    const std::uint32_t pixel = 0xFF00FF00U;
    const std::int32_t handle = hardware_image_from_pixels(1, 1, &pixel);
    ASSERT_GT(handle, 0);
    queue_hardware_image_free(handle);
    EXPECT_NE(lookup_hardware_image(handle), nullptr);
    display_callback();
    EXPECT_EQ(lookup_hardware_image(handle), nullptr);
    EXPECT_EQ(queued_hardware_image_frees(), 0);
}

TEST_F(hardware_image_test, a_size_opengl_refuses_is_built_as_scaled_mipmaps)
{
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    ASSERT_GT(largest, 0);
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(largest) + 1, 0xFF808080U);
    const std::int32_t handle = create_hardware_image(largest + 1, 1, pixels.data(), 0);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(lookup_hardware_image(handle)->rescaled, 1);
    free_hardware_img(handle);
    const std::int32_t fits = create_hardware_image(4, 1, pixels.data(), 0);
    EXPECT_EQ(lookup_hardware_image(fits)->rescaled, 0);
    free_hardware_img(fits);
}

} // namespace
