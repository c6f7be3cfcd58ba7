// Every display mode of the real program, as a person sees it on a screen of
// the test's own: the four full-screen steps of Alt+Enter read back from the
// root window, the way back to the window and its place, an exposure in full
// screen, under no window manager and under reparenting ones, and a window
// that its window manager holds at another size.
#include "tests/e2e/program_texts.h"
#include "tests/support/x_driver.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>
// After gtest: Xlib defines macros such as None and Bool.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

using namespace std::chrono_literals;

constexpr int screen_width = 1280;
constexpr int screen_height = 1024;
// The desktop behind every window: a colour the page never has, so that a
// bar or a stale part of the window that shows it is seen.
constexpr std::uint32_t desktop_colour = 0x3060C0;
constexpr std::uint32_t cover_colour = 0xE02020;
constexpr auto picture_limit = 10s;

// Stretched, the 640 x 400 frame covers the screen; with its aspect kept it
// is 1280 wide and 1280 / 1.6F high (799 once truncated), centred.
constexpr frame_placement whole_screen{0, 0, screen_width, screen_height};
constexpr frame_placement aspect_kept{0, 113, screen_width, 799};

struct full_screen_step {
    const char* name;
    frame_placement placement;
    bool smooth;
};

// Presses 1 to 4 of Alt+Enter.
constexpr full_screen_step full_screen_steps[] = {
    {"stretched", whole_screen, false},
    {"stretched and smoothed", whole_screen, true},
    {"aspect kept", aspect_kept, false},
    {"aspect kept and smoothed", aspect_kept, true},
};

// What a picture of the screen shows of the page, and how.
struct screen_reading {
    std::array<std::string, screen_rows> rows{};
    int blended = -1;
    int lit_outside = -1;
    int covered = -1;
};

int pixels_of_colour(const std::vector<std::uint32_t>& picture, std::uint32_t rgb)
{
    int count = 0;
    for (const std::uint32_t p : picture) {
        count += (p & 0xFFFFFFU) == rgb ? 1 : 0;
    }
    return count;
}

screen_reading read_screen(x_connection& x, const full_screen_step& step)
{
    const std::vector<std::uint32_t> picture = window_pixels(x, root_window(x), screen_width, screen_height);
    screen_reading reading;
    if (picture.size() != static_cast<std::size_t>(screen_width * screen_height)) {
        return reading;
    }
    const std::vector<std::uint32_t> frame = sample_frame(picture, screen_width, step.placement);
    reading.rows = decode_screen(step.smooth ? ink_of(frame) : frame);
    reading.blended = blended_pixels(picture);
    reading.lit_outside = lit_outside(picture, screen_width, step.placement);
    reading.covered = pixels_of_colour(picture, cover_colour);
    return reading;
}

bool shows_page(const screen_reading& r, const full_screen_step& step, const std::string& line)
{
    const bool filtered = step.smooth ? r.blended > 1000 : r.blended == 0;
    return right_trimmed(r.rows[0]) == banner && right_trimmed(r.rows[1]) == first_question &&
           right_trimmed(r.rows[2]) == line && right_trimmed(r.rows[3]).empty() && filtered && r.lit_outside == 0 &&
           r.covered == 0;
}

// The decoded rows of a reading, as one text that changes with them.
std::string joined(const std::array<std::string, screen_rows>& rows)
{
    std::string text;
    for (const auto& row : rows) {
        text += row;
    }
    return text;
}

// Reads the screen until it shows the page in the step's way with line as
// its prompt line; a wait that gives up (picture_watch) fails the test with
// what the screen shows. The last reading.
screen_reading wait_for_page(x_connection& x, const std::vector<pid_t>& drawers, const full_screen_step& step,
                             const std::string& line)
{
    picture_watch watch(drawers, picture_limit);
    screen_reading reading;
    do {
        reading = read_screen(x, step);
        if (shows_page(reading, step, line)) {
            return reading;
        }
    } while (watch.goes_on(joined(reading.rows) + " " + std::to_string(reading.blended) + " " +
                           std::to_string(reading.lit_outside) + " " + std::to_string(reading.covered)));
    ADD_FAILURE() << step.name << ": the screen never showed the page with \"" << line << "\": " << watch.why
                  << "; it shows:" << describe_screen(reading.rows);
    return reading;
}

void expect_page(const screen_reading& reading, const full_screen_step& step, const std::string& line)
{
    EXPECT_EQ(right_trimmed(reading.rows[0]), banner) << step.name;
    EXPECT_EQ(right_trimmed(reading.rows[1]), first_question) << step.name;
    EXPECT_EQ(right_trimmed(reading.rows[2]), line) << step.name;
    EXPECT_EQ(right_trimmed(reading.rows[3]), "") << step.name;
    if (step.smooth) {
        EXPECT_GT(reading.blended, 1000) << step.name << ": nothing lies between the text and its background";
    } else {
        EXPECT_EQ(reading.blended, 0) << step.name << ": colours the page does not have";
    }
    EXPECT_EQ(reading.lit_outside, 0) << step.name << ": the screen around the page is not black";
    EXPECT_EQ(reading.covered, 0) << step.name << ": a covering window's pixels stayed";
}

// The window's size becomes width x height; a wait that gives up says what
// the size is instead.
::testing::AssertionResult wait_for_size(x_connection& x, const std::vector<pid_t>& drawers, x_window window, int width,
                                         int height)
{
    picture_watch watch(drawers, picture_limit);
    std::string size;
    do {
        int w = 0;
        int h = 0;
        read_window_size(x, window, w, h);
        if (w == width && h == height) {
            return ::testing::AssertionSuccess();
        }
        size = std::to_string(w) + "x" + std::to_string(h);
    } while (watch.goes_on(size));
    return ::testing::AssertionFailure() << "the window is " << size << ", not " << width << "x" << height << ": "
                                         << watch.why;
}

::testing::AssertionResult wait_for_position(x_connection& x, const std::vector<pid_t>& drawers, x_window window,
                                             int left, int top)
{
    picture_watch watch(drawers, picture_limit);
    std::string place;
    do {
        int l = 0;
        int t = 0;
        window_position(x, window, l, t);
        if (l == left && t == top) {
            return ::testing::AssertionSuccess();
        }
        place = std::to_string(l) + ", " + std::to_string(t);
    } while (watch.goes_on(place));
    return ::testing::AssertionFailure() << "the window is at " << place << ", not " << left << ", " << top << ": "
                                         << watch.why;
}

void press_alt_enter(x_connection& x)
{
    press_key(x, XK_Return, {XK_Alt_L});
}

// A request to the window manager to add or remove the maximised state.
void ask_maximised(x_connection& x, x_window window, bool maximised)
{
    Display* d = x.display;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(d, "_NET_WM_STATE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = maximised ? 1 : 0;
    event.xclient.data.l[1] = static_cast<long>(XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_VERT", False));
    event.xclient.data.l[2] = static_cast<long>(XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
    event.xclient.data.l[3] = 1;
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(d);
}

// The program on an X server of its own, 1280 x 1024, with the window
// manager a test names (none by default).
class display_modes_test : public ::testing::Test {
  protected:
    own_x_server server;
    std::unique_ptr<display_override> on_server;
    std::unique_ptr<x_connection> x;
    std::unique_ptr<program_run> run = std::make_unique<program_run>();
    x_window window = 0;
    std::string typed = "? ";

    // The program under window_manager (none when null) on a screen of
    // width x height, with the X resource database's text resources (empty:
    // none) and prepare_child run in the program's process before it starts.
    //
    // With AGE_TEST_SHARED_DISPLAY set, the program runs on the test run's
    // own display instead, which must be width x height with that window
    // manager running (the windows phase's, where the Wine session lives).
    void start(const char* window_manager, int width = screen_width, int height = screen_height,
               const std::string& resources = "", void (*prepare_child)() = nullptr)
    {
        if (std::getenv("AGE_TEST_SHARED_DISPLAY") == nullptr) {
            ASSERT_TRUE(server.start(width, height)) << "no Xvfb";
            on_server = std::make_unique<display_override>(server.display);
            if (window_manager != nullptr) {
                ASSERT_TRUE(server.start_window_manager(window_manager))
                    << window_manager << " did not take the screen";
            }
        }
        x = std::make_unique<x_connection>();
        ASSERT_TRUE(*x);
        paint_root(*x, desktop_colour);
        if (!resources.empty()) {
            set_resources(*x, resources);
        }
        run = std::make_unique<program_run>();
        start_program(*run, tested_program(AGE_PROGRAM), {}, prepare_child);
        window = find_program_window(*x, default_window_title, run->pid, 10s);
        ASSERT_NE(window, 0U) << program_log(*run);
        if (window_manager == nullptr) {
            // freeglut leaves a window that asks for no place at -1, -1; one
            // fully on the screen shows whether it comes back to its place.
            XMoveWindow(x->display, window, 200, 100);
        }
        XRaiseWindow(x->display, window);
        XSync(x->display, False);
        ASSERT_TRUE(wait_for_window_row(3, "? ")) << "no prompt";
        focus();
    }

    void focus()
    {
        XSetInputFocus(x->display, window, RevertToParent, CurrentTime);
        XSync(x->display, False);
    }

    // The page as the window shows it, at whatever size the window has.
    std::array<std::string, screen_rows> window_screen()
    {
        int width = 0;
        int height = 0;
        read_window_size(*x, window, width, height);
        return decode_screen(sample_frame(window_pixels(*x, window, width, height), width, {0, 0, width, height}));
    }

    // What draws the picture: the program and the window manager.
    std::vector<pid_t> drawers() const
    {
        std::vector<pid_t> pids{run->pid};
        if (server.window_manager_pid > 0) {
            pids.push_back(server.window_manager_pid);
        }
        return pids;
    }

    ::testing::AssertionResult wait_for_window_row(int row, const std::string& text)
    {
        picture_watch watch(drawers(), picture_limit);
        std::array<std::string, screen_rows> screen{};
        do {
            screen = window_screen();
            if (screen[static_cast<std::size_t>(row - 1)].rfind(text, 0) == 0) {
                return ::testing::AssertionSuccess();
            }
        } while (watch.goes_on(joined(screen)));
        return ::testing::AssertionFailure() << "row " << row << " of the window never began with \"" << text
                                             << "\": " << watch.why << "; it shows:" << describe_screen(screen);
    }

    screen_reading screen_when(const full_screen_step& step, const std::string& line)
    {
        return wait_for_page(*x, drawers(), step, line);
    }

    ::testing::AssertionResult size_becomes(int width, int height)
    {
        return wait_for_size(*x, drawers(), window, width, height);
    }

    void type_digit(char digit)
    {
        type_text(*x, std::string(1, digit));
        typed += digit;
    }

    void TearDown() override
    {
        kill_program(*run);
        x.reset();
        on_server.reset();
    }

    // The four full-screen steps, each read back from the screen with a
    // digit typed in it, then the fifth press back to the window at its
    // place.
    void cycle_through_every_mode()
    {
        int left = 0;
        int top = 0;
        window_position(*x, window, left, top);
        type_digit('1');
        char digit = '2';
        for (const auto& step : full_screen_steps) {
            SCOPED_TRACE(step.name);
            press_alt_enter(*x);
            ASSERT_TRUE(size_becomes(screen_width, screen_height)) << "not full screen";
            expect_page(screen_when(step, typed), step, typed);
            type_digit(digit++);
            const screen_reading typed_in_mode = screen_when(step, typed);
            EXPECT_EQ(right_trimmed(typed_in_mode.rows[2]), typed) << "the digit typed in this mode does not show";
        }
        press_alt_enter(*x);
        ASSERT_TRUE(size_becomes(640, 400)) << "the fifth press did not bring the window back";
        EXPECT_TRUE(wait_for_position(*x, drawers(), window, left, top)) << "the window did not come back to its place";
        type_digit('6');
        EXPECT_TRUE(wait_for_window_row(3, typed)) << "the window does not show " << typed;
    }

    // In full screen, a window over part of the page goes away: the page
    // is drawn again where it was.
    void exposure_in_full_screen()
    {
        const full_screen_step& step = full_screen_steps[0];
        press_alt_enter(*x);
        ASSERT_TRUE(size_becomes(screen_width, screen_height));
        expect_page(screen_when(step, typed), step, typed);
        const x_window cover = cover_screen(*x, 0, 0, 900, 700, cover_colour);
        XDestroyWindow(x->display, cover);
        XSync(x->display, False);
        expect_page(screen_when(step, typed), step, typed);
        type_digit('7');
        EXPECT_EQ(right_trimmed(screen_when(step, typed).rows[2]), typed);
    }
};

TEST_F(display_modes_test, every_mode_shows_the_page_without_a_window_manager)
{
    start(nullptr);
    cycle_through_every_mode();
    exposure_in_full_screen();
}

// In every full-screen step another client sizes the window past what the
// GL driver draws into, with no window manager to hold it: the window comes
// back to the screen's size and shows the page as the step does, not the
// frame one to one in a corner of it.
TEST_F(display_modes_test, sized_past_the_gl_drivers_limits_in_full_screen_it_comes_back_to_the_screen)
{
    start(nullptr);
    type_digit('1');
    for (const auto& step : full_screen_steps) {
        SCOPED_TRACE(step.name);
        press_alt_enter(*x);
        ASSERT_TRUE(size_becomes(screen_width, screen_height)) << "not full screen";
        expect_page(screen_when(step, typed), step, typed);
        resize_window(*x, window, oversized_side, oversized_side);
        ASSERT_TRUE(size_becomes(screen_width, screen_height)) << "not back at the screen's size";
        expect_page(screen_when(step, typed), step, typed);
        ASSERT_FALSE(wait_for_end(*run, 0ms)) << "status " << run->status << ": " << program_log(*run);
    }
}

TEST_F(display_modes_test, every_mode_shows_the_page_under_openbox)
{
    start("openbox");
    cycle_through_every_mode();
    exposure_in_full_screen();
}

void without_a_scale()
{
    unsetenv("GDK_SCALE");
}

void gdk_scale_3()
{
    setenv("GDK_SCALE", "3", 1);
}

struct scale_case {
    const char* name;
    const char* resources;
    void (*prepare_child)();
    int scale;
};

// The window follows the desktop's whole-number scale: GDK_SCALE when it is
// set, otherwise Xft.dpi over 96, rounded down. Each window pixel is the
// frame's pixel it covers (nearest-pixel scaling, sharp), and the frame read
// back from it decodes exactly.
TEST_F(display_modes_test, the_window_follows_the_desktops_scale_and_stays_sharp)
{
    const scale_case cases[] = {
        {"neither", "", without_a_scale, 1},
        {"Xft.dpi 192", "Xft.dpi:\t192\n", without_a_scale, 2},
        {"Xft.dpi 144 rounds down", "Xft.dpi:\t144\n", without_a_scale, 1},
        {"GDK_SCALE 3 before Xft.dpi 192", "Xft.dpi:\t192\n", gdk_scale_3, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        server.stop();
        start(nullptr, 2560, 1600, c.resources, c.prepare_child);
        if (HasFatalFailure()) {
            return;
        }
        const int width = 640 * c.scale;
        const int height = 400 * c.scale;
        ASSERT_TRUE(size_becomes(width, height));
        const window_size_hints hints = window_size_limits_of(*x, window);
        EXPECT_EQ(hints.min_width, width);
        EXPECT_EQ(hints.min_height, height);
        EXPECT_EQ(hints.max_width, width);
        EXPECT_EQ(hints.max_height, height);
        XMoveWindow(x->display, window, 0, 0);
        XSync(x->display, False);
        std::vector<std::uint32_t> picture;
        std::vector<std::uint32_t> frame;
        std::array<std::string, screen_rows> screen{};
        picture_watch watch(drawers(), picture_limit);
        do {
            picture = window_pixels(*x, window, width, height);
            frame = sample_frame(picture, width, {0, 0, width, height});
            screen = decode_screen(frame);
        } while (right_trimmed(screen[2]) != "?" && watch.goes_on(joined(screen)));
        EXPECT_EQ(right_trimmed(screen[2]), "?") << watch.why << "; the window shows:" << describe_screen(screen);
        EXPECT_EQ(right_trimmed(screen[0]), banner);
        EXPECT_EQ(right_trimmed(screen[1]), first_question);
        int unlike = 0;
        for (int y = 0; y < height && picture.size() == frame.size() * static_cast<std::size_t>(c.scale * c.scale);
             ++y) {
            for (int x_at = 0; x_at < width; ++x_at) {
                const std::size_t at = static_cast<std::size_t>(y * width + x_at);
                const std::size_t source = static_cast<std::size_t>((y / c.scale) * 640 + x_at / c.scale);
                unlike += picture[at] != frame[source] ? 1 : 0;
            }
        }
        EXPECT_EQ(picture.size(), frame.size() * static_cast<std::size_t>(c.scale * c.scale));
        EXPECT_EQ(unlike, 0) << "window pixels that are not the frame pixel they cover";
    }
}

TEST_F(display_modes_test, a_window_held_at_another_size_shows_the_page_scaled_and_full_screen_still_works)
{
    start("fluxbox");
    ask_maximised(*x, window, true);
    // The window manager may get there in steps (the height, then the
    // width): the size counts once it has held for a while.
    int width = 640;
    int height = 400;
    int steady_polls = 0;
    picture_watch sizing(drawers(), picture_limit);
    while (steady_polls < 15 && sizing.goes_on(std::to_string(width) + "x" + std::to_string(height))) {
        std::this_thread::sleep_for(10ms);
        int w = 0;
        int h = 0;
        read_window_size(*x, window, w, h);
        steady_polls = w == width && h == height && !(w == 640 && h == 400) ? steady_polls + 1 : 0;
        width = w;
        height = h;
    }
    ASSERT_FALSE(width == 640 && height == 400) << "fluxbox did not maximise the window";
    // The largest scale that fits, centred, black around it.
    const bool as_high = width * 400 > height * 640;
    const int shown_width = as_high ? height * 640 / 400 : width;
    const int shown_height = as_high ? height : width * 400 / 640;
    const full_screen_step held{"held at another size",
                                {(width - shown_width) / 2, (height - shown_height) / 2, shown_width, shown_height},
                                false};
    type_digit('1');
    screen_reading reading;
    picture_watch watch(drawers(), picture_limit);
    do {
        const std::vector<std::uint32_t> picture = window_pixels(*x, window, width, height);
        reading.rows = decode_screen(sample_frame(picture, width, held.placement));
        reading.blended = blended_pixels(picture);
        reading.lit_outside = lit_outside(picture, width, held.placement);
        reading.covered = 0;
    } while (right_trimmed(reading.rows[2]) != typed && watch.goes_on(joined(reading.rows)));
    EXPECT_EQ(right_trimmed(reading.rows[2]), typed)
        << watch.why << "; the window shows:" << describe_screen(reading.rows);
    expect_page(reading, held, typed);

    // Alt+Enter is not held back by the size the window did not get.
    press_alt_enter(*x);
    ASSERT_TRUE(size_becomes(screen_width, screen_height)) << "full screen did not follow";
    expect_page(screen_when(full_screen_steps[0], typed), full_screen_steps[0], typed);
    for (int press = 2; press <= 5; ++press) {
        press_alt_enter(*x);
    }
    ASSERT_TRUE(size_becomes(width, height)) << "not back to the maximised size";
    ask_maximised(*x, window, false);
    ASSERT_TRUE(size_becomes(640, 400)) << "the window did not take its own size again";
    type_digit('2');
    EXPECT_TRUE(wait_for_window_row(3, typed));
}

} // namespace
