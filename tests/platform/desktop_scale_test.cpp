// The scale rule of GDK_SCALE and Xft.dpi, and the largest scale whose
// window, frame and all, fits into the work area.
#include <gtest/gtest.h>
#include <limits>
// After gtest: Xlib defines macros such as None and Bool.
#include "runtime/platform/x11/desktop_geometry_x11.h"
#include "runtime/platform/x11/display_x11.h"

namespace {

struct scale_text_case {
    const char* text;
    std::int32_t scale;
};

// As GTK reads GDK_SCALE: the whole part of a number of at least 1, and 1
// for anything else. The window layer lowers what does not fit.
constexpr scale_text_case scale_texts[] = {
    {"1", 1},
    {"2", 2},
    {"3", 3},
    {"1.5", 1},
    {"2.9", 2},
    {" 2", 2},
    {"2 ", 2},
    {"+2", 2},
    {"2e0", 2},
    {"65", 65},
    {"100000000000", std::numeric_limits<std::int32_t>::max()},
    {"0.99", 1},
    {"0", 1},
    {"-2", 1},
    {"", 1},
    {" ", 1},
    {"abc", 1},
    {"2x", 1},
    {"x2", 1},
    {"nan", 1},
};

TEST(desktop_scale, gdk_scale_is_the_whole_part_of_a_number_of_at_least_1_and_anything_else_is_1)
{
    for (const auto& c : scale_texts) {
        EXPECT_EQ(scale_of_text(c.text), c.scale) << "\"" << c.text << "\"";
    }
    EXPECT_EQ(scale_of_text(nullptr), 1);
}

struct fitting_case {
    const char* name;
    std::int32_t wanted;
    frame_extents frame;
    screen_rectangle area;
    std::int32_t scale;
};

// A 640 x 400 window.
constexpr fitting_case fitting_cases[] = {
    {"fits as it is", 2, {}, {0, 0, 1920, 1200}, 2},
    {"as large as the screen, no frame", 3, {}, {0, 0, 1920, 1200}, 3},
    {"a toolbar takes 20 rows", 3, {}, {0, 0, 1920, 1180}, 2},
    {"a frame one pixel too wide", 3, {1, 0, 0, 0}, {0, 0, 1920, 1200}, 2},
    {"a title bar one row too high", 3, {0, 0, 20, 0}, {0, 0, 1920, 1219}, 2},
    {"the frame fits exactly", 3, {1, 1, 20, 1}, {0, 0, 1922, 1221}, 3},
    {"the work area's place does not matter", 3, {}, {100, 50, 1920, 1200}, 3},
    {"a huge wish", std::numeric_limits<std::int32_t>::max(), {}, {0, 0, 2560, 1600}, 4},
    {"nothing fits", 2, {1, 1, 20, 1}, {0, 0, 640, 400}, 1},
    {"a work area of nothing", 2, {}, {0, 0, 0, 0}, 1},
    {"1 stays 1", 1, {}, {0, 0, 6400, 4000}, 1},
};

TEST(desktop_scale, the_largest_scale_whose_window_and_frame_fit_into_the_work_area)
{
    for (const auto& c : fitting_cases) {
        EXPECT_EQ(largest_fitting_scale(c.wanted, 640, 400, c.frame, c.area), c.scale) << c.name;
    }
}

} // namespace
