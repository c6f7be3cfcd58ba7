// The icons of a real runtime window as the desktop reads them: the
// _NET_WM_ICON property of the icon probe's window under the test run's X
// server.
#include "runtime/display/window.h"
#include "tests/display/icon_probe.h"
#include "tests/support/x_driver.h"

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Each icon as its width, its height and its pixels row by row from the
// top, one 32-bit value each.
std::vector<unsigned long> expected_icon_property()
{
    std::vector<unsigned long> values;
    for (std::size_t i = 0; i < probe_icons.size(); ++i) {
        const probe_icon& size = probe_icons[i];
        values.push_back(static_cast<unsigned long>(size.width));
        values.push_back(static_cast<unsigned long>(size.height));
        for (std::int32_t y = 0; y < size.height; ++y) {
            for (std::int32_t x = 0; x < size.width; ++x) {
                values.push_back(probe_icon_pixel(static_cast<std::int32_t>(i), x, y));
            }
        }
    }
    return values;
}

TEST(window_icon_test, the_icon_property_gives_each_icon_its_width_then_its_height_then_its_rows)
{
    x_connection x;
    if (std::getenv("DISPLAY") == nullptr || !x) {
        GTEST_SKIP() << "needs an X display";
    }
    program_run probe;
    start_program(probe, AGE_ICON_PROBE);
    const x_window window = find_program_window(x, default_window_title, probe.pid, 20s);
    ASSERT_NE(window, 0U) << program_log(probe);
    // Xlib hands 32-bit values over as longs, sign-extended.
    std::vector<unsigned long> icons = window_property_values(x, window, "_NET_WM_ICON");
    for (auto& value : icons) {
        value &= 0xFFFFFFFFUL;
    }
    EXPECT_EQ(icons, expected_icon_property());
}

} // namespace
