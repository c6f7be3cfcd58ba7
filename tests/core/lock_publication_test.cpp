// The lock toggles as a window's thread publishes them for the pacing
// thread (the Windows backend, whose key states are per thread): what is
// published before and after the first key, which publications wake the
// pacing thread, and the lock keys it then follows. Wine reports every
// lock as off until the first key reaches the window, so this is where
// that start is shown.
#include "runtime/base/runtime_flags.h"
#include "runtime/core/core_reset.h"
#include "runtime/core/pacing.h"
#include "runtime/core/startup.h"
#include "runtime/input/keyboard.h"
#include "runtime/platform/layer_hooks.h"
#include "runtime/platform/lock_publication.h"
#include "runtime/platform/platform.h"

#include <cstdint>
#include <gtest/gtest.h>

namespace {

// What the calling thread itself would read, before any publication.
std::uint32_t own_reading = 0;

std::uint32_t read_own()
{
    return own_reading;
}

std::uint32_t published()
{
    return published_lock_toggles(read_own);
}

class lock_publication_test : public ::testing::Test {
  protected:
    void SetUp() override
    {
        reset_core_layer();
        reset_layer_hooks();
        reset_lock_publication();
        install_layer_hooks({});
        own_reading = 0;
        platform.lock_toggles = published;
    }
    void TearDown() override
    {
        reset_platform();
        reset_layer_hooks();
        reset_lock_publication();
        reset_keyboard();
    }

    static std::uint32_t wakes() { return wake_seen(runtime_flags.pacing_wake); }
};

TEST_F(lock_publication_test, before_the_first_publication_the_callers_own_reading_counts)
{
    own_reading = lock_num;
    EXPECT_EQ(published(), lock_num);
    publish_lock_toggles(lock_caps);
    EXPECT_EQ(published(), lock_caps) << "a publication is what every thread reads from then on";
}

TEST_F(lock_publication_test, only_a_change_wakes_the_pacing_thread)
{
    struct publication {
        const char* what;
        std::uint32_t toggles;
        bool wakes;
    };
    const publication steps[] = {
        {"the first, all off", 0, true},
        {"all off again", 0, false},
        {"Caps Lock on", lock_caps, true},
        {"the same again", lock_caps, false},
        {"Num Lock on too", lock_caps | lock_num, true},
        {"Scroll Lock alone", lock_scroll, true},
    };
    for (const auto& step : steps) {
        const std::uint32_t before = wakes();
        publish_lock_toggles(step.toggles);
        EXPECT_EQ(wakes() != before, step.wakes) << step.what;
        EXPECT_EQ(published(), step.toggles) << step.what;
    }
}

// Start-up publishes what it read (off, as Wine has it before any key);
// the first key's message publishes the real state, which wakes the pacing
// thread, and its lock-key step then holds Caps and Num Lock.
TEST_F(lock_publication_test, locks_reported_off_until_the_first_key_are_followed_after_it)
{
    publish_lock_toggles(0);
    follow_lock_keys();
    EXPECT_EQ(is_key_held(key_caps_lock), 0);
    EXPECT_EQ(is_key_held(key_num_lock), 0);
    const std::uint32_t before = wakes();
    publish_lock_toggles(lock_caps | lock_num);
    EXPECT_NE(wakes(), before) << "the pacing thread sleeps on through the change";
    follow_lock_keys();
    EXPECT_EQ(is_key_held(key_caps_lock), 1);
    EXPECT_EQ(is_key_held(key_num_lock), 1);
    EXPECT_EQ(is_key_held(key_scroll_lock_state), 0);
}

} // namespace
