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
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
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

// A rectangle of the screen: left, top, width, height.
struct screen_area {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

bool holds(const screen_area& outer, const screen_area& inner)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.left + inner.width <= outer.left + outer.width &&
           inner.top + inner.height <= outer.top + outer.height;
}

std::string described(const screen_area& a)
{
    return std::to_string(a.width) + "x" + std::to_string(a.height) + " at " + std::to_string(a.left) + "," +
           std::to_string(a.top);
}

// The window with the window manager's frame: the outer rectangle of its
// outermost ancestor below the root (border included).
screen_area framed_area(x_connection& x, x_window window)
{
    Display* d = x.display;
    Window top = window;
    for (;;) {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(d, top, &root, &parent, &children, &count) == 0) {
            return {};
        }
        if (children != nullptr) {
            XFree(children);
        }
        if (parent == root) {
            break;
        }
        top = parent;
    }
    XWindowAttributes a{};
    if (XGetWindowAttributes(d, top, &a) == 0) {
        return {};
    }
    return {a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width};
}

// The current desktop's work area as the window manager gives it.
screen_area work_area_of(x_connection& x)
{
    const std::vector<unsigned long> areas = window_property_values(x, root_window(x), "_NET_WORKAREA");
    const std::vector<unsigned long> desktop = window_property_values(x, root_window(x), "_NET_CURRENT_DESKTOP");
    const std::size_t at = 4 * (desktop.empty() ? 0 : desktop[0]);
    if (areas.size() < at + 4) {
        return {};
    }
    return {static_cast<int>(areas[at]), static_cast<int>(areas[at + 1]), static_cast<int>(areas[at + 2]),
            static_cast<int>(areas[at + 3])};
}

// The closing page of a run with 1990 and 2014, row by row from the top;
// the rows between stay empty.
const std::vector<std::pair<int, std::string>> closing_page{
    {0, banner},   {1, first_question}, {2, "? 1990"}, {3, second_question},
    {4, "? 2014"}, {5, your_age_is},    {6, " 24"},    {24, closing_prompt},
};

bool shows_closing_page(const std::array<std::string, screen_rows>& rows)
{
    for (int row = 0; row < screen_rows; ++row) {
        std::string wanted;
        for (const auto& [at, text] : closing_page) {
            wanted = at == row ? text : wanted;
        }
        if (right_trimmed(rows[static_cast<std::size_t>(row)]) != wanted) {
            return false;
        }
    }
    return true;
}

void expect_closing_page(const std::array<std::string, screen_rows>& rows, const std::string& where)
{
    for (const auto& [row, text] : closing_page) {
        EXPECT_EQ(right_trimmed(rows[static_cast<std::size_t>(row)]), text) << where << ", row " << row + 1;
    }
}

// The page read from the screen itself (the root window's pixels), where
// placement says the frame is, once it shows the closing page; a wait that
// gives up (picture_watch) fails the test with what the screen shows. The
// last reading.
std::array<std::string, screen_rows> closing_page_on_screen(x_connection& x, const std::vector<pid_t>& drawers,
                                                            int width, int height, frame_placement placement,
                                                            bool smooth)
{
    picture_watch watch(drawers, picture_limit);
    std::array<std::string, screen_rows> rows{};
    do {
        const std::vector<std::uint32_t> frame =
            sample_frame(window_pixels(x, root_window(x), width, height), width, placement);
        rows = decode_screen(smooth ? ink_of(frame) : frame);
        if (shows_closing_page(rows)) {
            return rows;
        }
    } while (watch.goes_on(joined(rows)));
    ADD_FAILURE() << "the screen never showed the closing page: " << watch.why
                  << "; it shows:" << describe_screen(rows);
    return rows;
}

// A file of the test's own with the given text, under a name no other run
// takes; removed when it goes. An empty path when it could not be made.
struct own_file {
    std::string path;

    explicit own_file(const std::string& text)
    {
        std::string name = testing::TempDir() + "age-calculator-XXXXXX";
        const int descriptor = mkstemp(name.data());
        if (descriptor < 0) {
            return;
        }
        const bool written = write(descriptor, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        close(descriptor);
        if (written) {
            path = name;
        } else {
            std::remove(name.c_str());
        }
    }
    ~own_file()
    {
        if (!path.empty()) {
            std::remove(path.c_str());
        }
    }
    own_file(const own_file&) = delete;
    own_file& operator=(const own_file&) = delete;
};

// The desktop a test runs the program on.
struct desktop {
    // The window manager and its arguments; none when null.
    const char* window_manager = nullptr;
    std::vector<std::string> manager_arguments{};
    window_manager_kind manager_kind = window_manager_kind::with_common_hints;
    int width = screen_width;
    int height = screen_height;
    // The X resource database's text resources (empty: none).
    std::string resources{};
    // GDK_SCALE in the program's environment; unset when null.
    const char* gdk_scale = nullptr;
    // Without a window manager the test moves the window to a place fully
    // on the screen, unless the window's own place is what it looks at.
    bool leave_in_place = false;
};

// The program's GDK_SCALE, set in its process before it starts.
const char* child_gdk_scale = nullptr;

void set_child_scale()
{
    if (child_gdk_scale == nullptr) {
        unsetenv("GDK_SCALE");
    } else {
        setenv("GDK_SCALE", child_gdk_scale, 1);
    }
}

// The program on an X server of its own, 1280 x 1024 unless a test says
// otherwise, with the window manager a test names (none by default).
class display_modes_test : public ::testing::Test {
  protected:
    own_x_server server;
    std::unique_ptr<display_override> on_server;
    std::unique_ptr<x_connection> x;
    std::unique_ptr<program_run> run = std::make_unique<program_run>();
    x_window window = 0;
    std::string typed = "? ";

    // The program on the desktop desk describes.
    //
    // With AGE_TEST_SHARED_DISPLAY set, the program runs on the test run's
    // own display instead, which must be desk's size with its window manager
    // running (the windows phase's, where the Wine session lives).
    void start(const desktop& desk = {})
    {
        if (std::getenv("AGE_TEST_SHARED_DISPLAY") == nullptr) {
            ASSERT_TRUE(server.start(desk.width, desk.height)) << "no Xvfb";
            on_server = std::make_unique<display_override>(server.display);
            if (desk.window_manager != nullptr) {
                ASSERT_TRUE(server.start_window_manager(desk.window_manager, desk.manager_arguments, desk.manager_kind))
                    << desk.window_manager << " did not take the screen";
            }
        }
        x = std::make_unique<x_connection>();
        ASSERT_TRUE(*x);
        paint_root(*x, desktop_colour);
        if (!desk.resources.empty()) {
            set_resources(*x, desk.resources);
        }
        run = std::make_unique<program_run>();
        child_gdk_scale = desk.gdk_scale;
        start_program(*run, tested_program(AGE_PROGRAM), {}, set_child_scale);
        window = find_program_window(*x, default_window_title, run->pid, 10s);
        ASSERT_NE(window, 0U) << program_log(*run);
        if (desk.window_manager == nullptr && !desk.leave_in_place) {
            // A place fully on the screen other than the corner shows
            // whether the window comes back to its place.
            XMoveWindow(x->display, window, 200, 100);
        }
        XRaiseWindow(x->display, window);
        XSync(x->display, False);
        ASSERT_TRUE(wait_for_window_row(3, "? ")) << "no prompt; the window, " << described(placed_area())
                                                  << ", shows \"" << window_screen()[0] << "\"; " << program_log(*run);
        focus();
    }

    void focus()
    {
        XSetInputFocus(x->display, window, RevertToParent, CurrentTime);
        XSync(x->display, False);
    }

    // Where the window's client area is now.
    screen_area placed_area()
    {
        screen_area a;
        window_position(*x, window, a.left, a.top);
        read_window_size(*x, window, a.width, a.height);
        return a;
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

    // Answers 1990 and 2014: the age, and "Press any key to continue" on
    // the bottom row, which stays until a key other than Alt+Enter comes.
    void finish_the_run()
    {
        type_text(*x, "1990");
        press_key(*x, XK_Return);
        ASSERT_TRUE(wait_for_window_row(4, second_question)) << "no second question";
        type_text(*x, "2014");
        press_key(*x, XK_Return);
        ASSERT_TRUE(wait_for_window_row(25, closing_prompt)) << "no closing prompt";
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
    start();
    cycle_through_every_mode();
    exposure_in_full_screen();
}

// In every full-screen step another client sizes the window past what the
// GL driver draws into, with no window manager to hold it: the window comes
// back to the screen's size and shows the page as the step does, not the
// frame one to one in a corner of it.
TEST_F(display_modes_test, sized_past_the_gl_drivers_limits_in_full_screen_it_comes_back_to_the_screen)
{
    start();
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
    start({.window_manager = "openbox"});
    cycle_through_every_mode();
    exposure_in_full_screen();
}

struct scale_case {
    const char* name;
    const char* resources;
    // Unset when null.
    const char* gdk_scale;
    int scale;
};

// The window follows the desktop's whole-number scale: GDK_SCALE when it is
// set (the whole part of a number of at least 1, anything else 1), otherwise
// Xft.dpi over 96 by the same rule, lowered to what fits the screen (no
// window manager, no frame: 2560 x 1600 holds scale 4 exactly). Each window
// pixel is the frame's pixel it covers (nearest-pixel scaling, sharp), and
// the frame read back from it decodes exactly.
TEST_F(display_modes_test, the_window_follows_the_desktops_scale_and_stays_sharp)
{
    const char* dpi_192 = "Xft.dpi:\t192\n";
    const scale_case cases[] = {
        {"neither", "", nullptr, 1},
        {"Xft.dpi 192", dpi_192, nullptr, 2},
        {"Xft.dpi 144 rounds down", "Xft.dpi:\t144\n", nullptr, 1},
        {"Xft.dpi 9600 comes down to what fits", "Xft.dpi:\t9600\n", nullptr, 4},
        {"GDK_SCALE 3 before Xft.dpi 192", dpi_192, "3", 3},
        {"GDK_SCALE 1.5 is 1, also before Xft.dpi 192", dpi_192, "1.5", 1},
        {"GDK_SCALE 2.9 rounds down", "", "2.9", 2},
        {"GDK_SCALE 6 comes down to what fits", "", "6", 4},
        {"GDK_SCALE 65 comes down to what fits", "", "65", 4},
        {"GDK_SCALE 100000000000 comes down to what fits", "", "100000000000", 4},
        {"GDK_SCALE 0.5 is 1", dpi_192, "0.5", 1},
        {"GDK_SCALE -2 is 1", dpi_192, "-2", 1},
        {"GDK_SCALE abc is 1", dpi_192, "abc", 1},
        {"GDK_SCALE 2x is 1", dpi_192, "2x", 1},
        {"an empty GDK_SCALE is 1", dpi_192, "", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        server.stop();
        start({.width = 2560,
               .height = 1600,
               .resources = c.resources,
               .gdk_scale = c.gdk_scale,
               .leave_in_place = true});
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
    start({.window_manager = "fluxbox"});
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

// Under twm, which offers no full-screen state (it knows none of the
// desktop's common hints) and keeps its title bar on every window, each
// full-screen mode still covers the screen exactly: the closing page read
// from the screen's own pixels is whole, "Press any key to continue" on the
// bottom row too. The fifth press brings the window back to its place, its
// frame wholly on the screen.
TEST_F(display_modes_test, every_mode_covers_the_screen_under_a_window_manager_without_the_full_screen_state)
{
    // twm lets a person drag out the place of a new window, holding the
    // whole server meanwhile; placed at random it needs no one. The file is
    // this test's own: runs side by side must not share it.
    const own_file configuration("RandomPlacement\n");
    ASSERT_FALSE(configuration.path.empty()) << "no configuration file for twm";
    start({.window_manager = "twm",
           .manager_arguments = {"-f", configuration.path},
           .manager_kind = window_manager_kind::without_common_hints});
    if (HasFatalFailure()) {
        return;
    }
    const screen_area screen{0, 0, screen_width, screen_height};
    const screen_area framed = framed_area(*x, window);
    int left = 0;
    int top = 0;
    window_position(*x, window, left, top);
    ASSERT_LT(framed.top, top) << "twm gave the window no title bar";
    finish_the_run();
    for (const auto& step : full_screen_steps) {
        SCOPED_TRACE(step.name);
        press_alt_enter(*x);
        ASSERT_TRUE(size_becomes(screen_width, screen_height)) << "not full screen";
        EXPECT_TRUE(wait_for_position(*x, drawers(), window, 0, 0))
            << "the window's top-left pixel is not the screen's";
        expect_closing_page(
            closing_page_on_screen(*x, drawers(), screen_width, screen_height, step.placement, step.smooth), step.name);
    }
    press_alt_enter(*x);
    ASSERT_TRUE(size_becomes(640, 400)) << "the fifth press did not bring the window back";
    EXPECT_TRUE(wait_for_position(*x, drawers(), window, left, top)) << "the window did not come back to its place";
    EXPECT_TRUE(holds(screen, framed_area(*x, window))) << described(framed_area(*x, window));
    expect_closing_page(
        closing_page_on_screen(*x, drawers(), screen_width, screen_height, {left, top, 640, 400}, false),
        "back in the window");
}

// Where the page lies in a window of width x height in a full-screen step,
// as the viewport puts it: the whole window stretched, or with the aspect
// kept (the 32-bit 1.6 of the frame), centred.
frame_placement placement_in(const full_screen_step& step, int width, int height)
{
    if (step.placement.width == whole_screen.width && step.placement.height == whole_screen.height) {
        return {0, 0, width, height};
    }
    const float aspect = 640.0F / 400.0F;
    if (static_cast<float>(width) / static_cast<float>(height) > aspect) {
        const auto shown = static_cast<int>(static_cast<float>(height) * aspect);
        return {width / 2 - shown / 2, 0, shown, height};
    }
    const auto shown = static_cast<int>(static_cast<float>(width) / aspect);
    return {0, height / 2 - shown / 2, width, shown};
}

// Under a window manager that keeps every frame on the screen (and offers
// no full-screen state), the window cannot cover the screen with its title
// bar beyond the top edge: each full-screen mode then fills the screen with
// the window and its whole frame, and shows the whole page in it, "Press
// any key to continue" on the bottom row too. The fifth press brings the
// window back to its place.
TEST_F(display_modes_test, every_mode_shows_the_whole_page_under_a_window_manager_that_keeps_frames_on_the_screen)
{
    start({.window_manager = AGE_FRAME_KEEPING_WM, .manager_kind = window_manager_kind::without_common_hints});
    if (HasFatalFailure()) {
        return;
    }
    const screen_area screen{0, 0, screen_width, screen_height};
    int left = 0;
    int top = 0;
    window_position(*x, window, left, top);
    const int title = top - framed_area(*x, window).top;
    ASSERT_GT(title, 0) << "the window manager gave the window no title bar";
    finish_the_run();
    for (const auto& step : full_screen_steps) {
        SCOPED_TRACE(step.name);
        press_alt_enter(*x);
        const int width = screen_width;
        const int height = screen_height - title;
        ASSERT_TRUE(size_becomes(width, height)) << "the window does not fill the screen below its title";
        EXPECT_TRUE(holds(screen, framed_area(*x, window))) << described(framed_area(*x, window));
        int at_left = 0;
        int at_top = 0;
        window_position(*x, window, at_left, at_top);
        frame_placement shown = placement_in(step, width, height);
        shown.left += at_left;
        shown.top += at_top;
        expect_closing_page(closing_page_on_screen(*x, drawers(), screen_width, screen_height, shown, step.smooth),
                            step.name);
    }
    press_alt_enter(*x);
    ASSERT_TRUE(size_becomes(640, 400)) << "the fifth press did not bring the window back";
    EXPECT_TRUE(wait_for_position(*x, drawers(), window, left, top)) << "the window did not come back to its place";
    expect_closing_page(
        closing_page_on_screen(*x, drawers(), screen_width, screen_height, {left, top, 640, 400}, false),
        "back in the window");
}

// Without a window manager nothing places the window: it sits at the
// screen's top-left corner, its first column and row of pixels on the
// screen (the page read from the screen's own pixels from the corner).
TEST_F(display_modes_test, without_a_window_manager_the_window_sits_at_the_corner)
{
    start({.leave_in_place = true});
    if (HasFatalFailure()) {
        return;
    }
    EXPECT_TRUE(wait_for_position(*x, drawers(), window, 0, 0));
    finish_the_run();
    expect_closing_page(closing_page_on_screen(*x, drawers(), screen_width, screen_height, {0, 0, 640, 400}, false),
                        "from the corner");
}

struct work_area_case {
    const char* name;
    const char* window_manager;
    int width;
    int height;
    // The window manager has a panel that takes rows off the work area.
    bool panel;
};

// GDK_SCALE 3 makes a 1920 x 1200 window. On a 1920 x 1200 screen under
// fluxbox it would be as large as the screen, its title bar above it and
// fluxbox's toolbar over its bottom row; on a 1920 x 1220 screen the work
// area above the toolbar holds it, but not with its frame (which fluxbox
// does not tell before the window is mapped); openbox, which has no panel,
// tells the frame before. Each way it comes down to scale 2, which fits with
// the frame, and lies wholly inside the work area: every row of the closing
// page reads from the screen's own pixels, the bottom one not under a
// toolbar.
TEST_F(display_modes_test, a_scaled_window_fits_into_the_work_area_with_its_frame)
{
    const work_area_case cases[] = {
        {"fluxbox, the window as large as the screen", "fluxbox", 1920, 1200, true},
        {"fluxbox, the window as large as the work area", "fluxbox", 1920, 1220, true},
        {"openbox, the window as large as the screen", "openbox", 1920, 1200, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        server.stop();
        start({.window_manager = c.window_manager, .width = c.width, .height = c.height, .gdk_scale = "3"});
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(size_becomes(1280, 800)) << "not scale 2";
        const screen_area area = work_area_of(*x);
        ASSERT_GT(area.width, 0) << "no work area";
        if (c.panel) {
            ASSERT_LT(area.height, c.height) << "the toolbar takes nothing off the work area";
        }
        // The move inside comes after the window has its size.
        screen_area framed = framed_area(*x, window);
        picture_watch watch(drawers(), picture_limit);
        while (!holds(area, framed) && watch.goes_on(described(framed))) {
            framed = framed_area(*x, window);
        }
        EXPECT_TRUE(holds(area, framed)) << "the framed window, " << described(framed)
                                         << ", is not inside the work area, " << described(area);
        int left = 0;
        int top = 0;
        window_position(*x, window, left, top);
        EXPECT_LT(framed.top, top) << "no title bar above the window";
        finish_the_run();
        const frame_placement shown{left, top, 1280, 800};
        expect_closing_page(closing_page_on_screen(*x, drawers(), c.width, c.height, shown, false), "on the screen");
    }
}

} // namespace
