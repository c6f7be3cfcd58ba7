// The X server's lock and modifier states as the runtime reads them, changed
// with XTest on the test run's display.
#include "runtime/platform/platform.h"
#include "runtime/platform/x11/key_states_x11.h"
#include "tests/support/x_driver.h"

#include <X11/keysym.h>
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace std::chrono_literals;

bool eventually(bool (*holds)())
{
    for (int tries = 0; tries < 200; ++tries) {
        if (holds()) {
            return true;
        }
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

class key_states : public ::testing::Test {
  protected:
    x_connection x;
    void SetUp() override
    {
        if (std::getenv("DISPLAY") == nullptr || !x) {
            GTEST_SKIP() << "needs an X display";
        }
        ASSERT_EQ(lock_toggles_x11() & lock_caps, 0U) << "Caps Lock was already on";
    }
};

TEST_F(key_states, caps_lock_toggle_is_read_from_the_indicators)
{
    press_key(x, XK_Caps_Lock);
    EXPECT_TRUE(eventually([] { return (lock_toggles_x11() & lock_caps) != 0; }));
    EXPECT_NE(key_state_x11(vk_caps_lock) & key_state_toggled, 0);
    EXPECT_EQ(lock_toggles_x11() & (lock_num | lock_scroll), 0U);
    press_key(x, XK_Caps_Lock);
    EXPECT_TRUE(eventually([] { return (lock_toggles_x11() & lock_caps) == 0; }));
    EXPECT_EQ(key_state_x11(vk_caps_lock) & key_state_toggled, 0);
}

TEST_F(key_states, held_modifiers_are_read_from_the_keymap)
{
    key_down(x, XK_Shift_L);
    key_down(x, XK_Control_R);
    // The server may take the second fake event a moment after the first.
    EXPECT_TRUE(eventually([] {
        return (key_state_x11(vk_left_shift) & key_state_down) != 0 &&
               (key_state_x11(vk_right_control) & key_state_down) != 0;
    }));
    EXPECT_EQ(key_state_x11(vk_right_shift) & key_state_down, 0);
    EXPECT_EQ(key_state_x11(vk_left_control) & key_state_down, 0);
    key_up(x, XK_Control_R);
    key_up(x, XK_Shift_L);
    EXPECT_TRUE(eventually([] {
        return (key_state_x11(vk_left_shift) & key_state_down) == 0 &&
               (key_state_x11(vk_right_control) & key_state_down) == 0;
    }));
}

TEST(key_states_without_display, every_key_reads_off)
{
    // A thread of its own: each thread opens its connection once.
    unsetenv("DISPLAY");
    std::thread([] {
        EXPECT_EQ(key_state_x11(vk_caps_lock), 0);
        EXPECT_EQ(key_state_x11(vk_left_shift), 0);
        EXPECT_EQ(lock_toggles_x11(), 0U);
    }).join();
}

} // namespace
