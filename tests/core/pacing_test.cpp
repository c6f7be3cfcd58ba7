#include "runtime/core/base/conventional_memory.h"
#include "runtime/core/base/runtime_flags.h"
#include "runtime/core/bios_ticks.h"
#include "runtime/core/core_reset.h"
#include "runtime/core/pacing.h"
#include "runtime/input/key_traps.h"
#include "runtime/input/keyboard.h"
#include "runtime/platform/platform.h"
#include "tests/input/key_driver.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct tick_case {
    const char* what;
    std::int64_t now_ms;
    std::int32_t start_ms;
    std::int32_t midnight_ms;
    std::uint32_t ticks;
};

const tick_case tick_cases[] = {
    {"last millisecond of the day", 86399999, 0, 0, 1572479},
    {"one second", 1000, 0, 0, 18},
    {"54 ms is still tick 0", 54, 0, 0, 0},
    {"55 ms is tick 1", 55, 0, 0, 1},
    {"midnight base", 0, 0, 0, 0},
    {"started at 23:59:59, one second later wraps to 0", 1000, 0, 86399000, 0},
    {"started at 23:59:59, 1055 ms later", 1055, 0, 86399000, 1},
    {"start_ms subtracted", 5000, 4000, 0, 18},
    {"low 32 bits of a clock past 2^32", (std::int64_t{1} << 32) + 1000, 0, 0, 18},
    {"clock below start after a wrap of the low 32 bits", 100, -900, 0, 18},
};

TEST(BiosTicks, FollowTheClockFromMidnight)
{
    for (const auto& c : tick_cases) {
        EXPECT_EQ(bios_ticks_at(c.now_ms, c.start_ms, c.midnight_ms), c.ticks) << c.what;
    }
}

TEST(BiosTicks, StoredLowByteFirstInThreeBytes)
{
    reset_conventional_memory();
    conventional_memory[bios_tick_count + 3] = 0x5A;
    store_bios_ticks(0x17FE7F);
    EXPECT_EQ(conventional_memory[bios_tick_count], 0x7F);
    EXPECT_EQ(conventional_memory[bios_tick_count + 1], 0xFE);
    EXPECT_EQ(conventional_memory[bios_tick_count + 2], 0x17);
    EXPECT_EQ(conventional_memory[bios_tick_count + 3], 0x5A) << "the fourth byte is not the count's";
}

// The X server's lock toggles as the lock-key step reads them.
std::uint32_t server_toggles = 0;

std::uint32_t scripted_lock_toggles()
{
    return server_toggles;
}

std::uint16_t scripted_key_state(std::int32_t virtual_key)
{
    const std::uint32_t bit = virtual_key == vk_caps_lock     ? lock_caps
                              : virtual_key == vk_num_lock    ? lock_num
                              : virtual_key == vk_scroll_lock ? lock_scroll
                                                              : 0U;
    return (server_toggles & bit) != 0 ? key_state_toggled : 0;
}

class LockKeys : public ::testing::Test {
  protected:
    void SetUp() override
    {
        saved_lock_toggles = platform.lock_toggles;
        saved_key_state = platform.key_state;
        platform.lock_toggles = scripted_lock_toggles;
        platform.key_state = scripted_key_state;
        clear_stores();
    }
    void TearDown() override
    {
        platform.lock_toggles = saved_lock_toggles;
        platform.key_state = saved_key_state;
        reset_keyboard();
    }

    // Empty key stores and flag bytes, every lock off at the server; one case
    // of a table of them.
    static void clear_stores()
    {
        reset_core_layer();
        server_toggles = 0;
    }

    // The lock states as held codes, set straight into the stores as an
    // earlier step would have left them, with no key hits or scan codes.
    static void hold_lock_states(const std::vector<std::int32_t>& codes)
    {
        key_store_guard guard;
        for (const std::int32_t code : codes) {
            add_held_key(code);
        }
        update_keyboard_flags();
    }

    std::uint32_t (*saved_lock_toggles)() = nullptr;
    std::uint16_t (*saved_key_state)(std::int32_t) = nullptr;
};

struct lock_case {
    const char* name;
    std::uint32_t toggle;
    std::int32_t held_code;
    // Bit of the flag byte at 0x417.
    std::uint8_t flag;
    // What key_press or key_release of the code stores: Caps and Num Lock
    // go through them, the Scroll Lock state is a held code changed directly.
    std::vector<key_hit_entry> hits;
    std::vector<std::uint8_t> scans;
};

const std::vector<lock_case>& lock_cases_turned_on()
{
    static const std::vector<lock_case> cases = {
        {"Caps Lock on", lock_caps, key_caps_lock, 0x40, {{key_caps_lock, 0}}, {58}},
        {"Num Lock on", lock_num, key_num_lock, 0x20, {{key_num_lock, 0}}, {69}},
        {"Scroll Lock on", lock_scroll, key_scroll_lock_state, 0x10, {}, {}},
    };
    return cases;
}

const std::vector<lock_case>& lock_cases_turned_off()
{
    static const std::vector<lock_case> cases = {
        {"Caps Lock off", lock_caps, key_caps_lock, 0x40, {{-key_caps_lock, 0}}, {58 + 128}},
        {"Num Lock off", lock_num, key_num_lock, 0x20, {{-key_num_lock, 0}}, {69 + 128}},
        {"Scroll Lock off", lock_scroll, key_scroll_lock_state, 0x10, {}, {}},
    };
    return cases;
}

// One step, then a second one with the server unchanged, which must change
// nothing.
void expect_step_follows(const lock_case& c, bool on)
{
    follow_lock_keys();
    EXPECT_EQ(is_key_held(c.held_code), on ? 1 : 0);
    EXPECT_EQ(held_codes(), on ? std::vector<std::int32_t>{c.held_code} : std::vector<std::int32_t>{});
    EXPECT_EQ(conventional_memory[bios_keyboard_flags_1], on ? c.flag : 0);
    EXPECT_EQ(key_hit_entries(), c.hits) << describe(key_hit_entries());
    EXPECT_EQ(scan_bytes(), c.scans);
    EXPECT_TRUE(bios_entries().empty()) << describe(bios_entries());

    const keyboard_flag_bytes flags = flag_bytes();
    follow_lock_keys();
    EXPECT_EQ(is_key_held(c.held_code), on ? 1 : 0);
    EXPECT_EQ(flag_bytes(), flags);
    EXPECT_EQ(key_hit_entries(), c.hits) << "the second step stored more";
    EXPECT_EQ(scan_bytes(), c.scans);
    EXPECT_TRUE(bios_entries().empty());
}

TEST_F(LockKeys, ALockTurnedOnByTheServerBecomesHeld)
{
    for (const auto& c : lock_cases_turned_on()) {
        SCOPED_TRACE(c.name);
        clear_stores();
        server_toggles = c.toggle;
        expect_step_follows(c, true);
    }
}

TEST_F(LockKeys, ALockTurnedOffByTheServerIsLetGo)
{
    for (const auto& c : lock_cases_turned_off()) {
        SCOPED_TRACE(c.name);
        clear_stores();
        hold_lock_states({c.held_code});
        ASSERT_EQ(conventional_memory[bios_keyboard_flags_1], c.flag);
        server_toggles = 0;
        expect_step_follows(c, false);
    }
}

TEST_F(LockKeys, AllThreeLocksFollowInOneStep)
{
    server_toggles = lock_caps | lock_num | lock_scroll;
    follow_lock_keys();
    EXPECT_EQ(held_codes(), (std::vector<std::int32_t>{key_scroll_lock_state, key_caps_lock, key_num_lock}));
    EXPECT_EQ(conventional_memory[bios_keyboard_flags_1], 0x70);
    EXPECT_EQ(key_hit_entries(), (std::vector<key_hit_entry>{{key_caps_lock, 0}, {key_num_lock, 0}}));
    EXPECT_EQ(scan_bytes(), (std::vector<std::uint8_t>{58, 69}));
    EXPECT_TRUE(bios_entries().empty());
}

TEST_F(LockKeys, AStepWithTheServerAlreadyMatchingChangesNothing)
{
    struct matching_case {
        const char* name;
        std::uint32_t toggles;
        std::vector<std::int32_t> held;
    };
    const matching_case cases[] = {
        {"all off", 0, {}},
        {"all on", lock_caps | lock_num | lock_scroll, {key_scroll_lock_state, key_caps_lock, key_num_lock}},
        {"Caps Lock only", lock_caps, {key_caps_lock}},
        {"Num and Scroll Lock", lock_num | lock_scroll, {key_num_lock, key_scroll_lock_state}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clear_stores();
        hold_lock_states(c.held);
        server_toggles = c.toggles;
        const keyboard_flag_bytes flags = flag_bytes();
        follow_lock_keys();
        EXPECT_EQ(held_codes(), c.held);
        EXPECT_EQ(flag_bytes(), flags);
        EXPECT_TRUE(key_hit_entries().empty()) << describe(key_hit_entries());
        EXPECT_TRUE(scan_bytes().empty());
        EXPECT_TRUE(bios_entries().empty());
    }
}

} // namespace
