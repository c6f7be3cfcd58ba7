// The window against the X11 backend when no display answers.
#include "runtime/display/window.h"
#include "runtime/platform/x11/platform_x11.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

// Each pass starts a child that sets up the window with DISPLAY unset or naming a server expected
// not to answer. The child must exit with status 1 and print "No X display".
TEST(window_setup_death_test, without_an_x_display_the_process_ends_with_status_1)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    static char name[] = "window_state_test";
    static char* argv[] = {name, nullptr};
    for (const char* display : {static_cast<const char*>(nullptr), ":9999"}) {
        EXPECT_EXIT(
            {
                install_x11_platform();
                if (display == nullptr) {
                    // The environment changes in the child only, so later tests keep the DISPLAY
                    // they were started with.
                    unsetenv("DISPLAY");
                } else {
                    setenv("DISPLAY", display, 1);
                }
                window_setup(1, argv);
            },
            ::testing::ExitedWithCode(1), "No X display")
            << (display != nullptr ? display : "unset");
    }
}

} // namespace
