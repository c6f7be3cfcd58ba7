// The key stores under their three threads at once: the window's key events,
// the program's reads and the pacing thread's lock-key polling. Meant for
// the ThreadSanitizer build as much as for its own checks.
#include "runtime/base/conventional_memory.h"
#include "runtime/base/runtime_flags.h"
#include "runtime/core/core_reset.h"
#include "runtime/core/pacing.h"
#include "runtime/input/key_stores.h"
#include "runtime/input/key_table.h"
#include "runtime/input/keyboard.h"
#include "runtime/platform/platform.h"
#include "runtime/strings/rt_string.h"
#include "tests/support/deadline.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

// The operating system's lock states as the polling sees them: Caps Lock
// and Scroll Lock flip on every other look.
std::atomic<std::uint32_t> lock_looks{0};

std::uint16_t flipping_key_state(std::int32_t virtual_key)
{
    const std::uint32_t n = lock_looks.fetch_add(1);
    if (virtual_key == vk_caps_lock || virtual_key == vk_scroll_lock) {
        return (n / 2) % 2 != 0 ? key_state_toggled : 0;
    }
    return 0;
}

std::uint32_t flipping_lock_toggles()
{
    const std::uint32_t n = lock_looks.fetch_add(1);
    return (n / 2) % 2 != 0 ? lock_caps | lock_scroll : 0;
}

class key_concurrency_test : public ::testing::Test {
  protected:
    void SetUp() override
    {
        reset_core_layer();
        saved_key_state = platform.key_state;
        saved_lock_toggles = platform.lock_toggles;
        platform.key_state = flipping_key_state;
        platform.lock_toggles = flipping_lock_toggles;
    }
    void TearDown() override
    {
        platform.key_state = saved_key_state;
        platform.lock_toggles = saved_lock_toggles;
        reset_keyboard();
    }
    std::uint16_t (*saved_key_state)(std::int32_t) = nullptr;
    std::uint32_t (*saved_lock_toggles)() = nullptr;
};

constexpr int keys_to_type = 20000;

// Letters, Enter, and an extended key, each with its expected read.
std::string key_at(int i)
{
    switch (i % 28) {
    case 26:
        return "\r";
    case 27:
        return std::string("\0H", 2); // Up
    default:
        return std::string(1, static_cast<char>('a' + i % 28));
    }
}

void type_one(int i)
{
    switch (i % 28) {
    case 26:
        on_key_char(13, 1, 0);
        on_key_char(13, 0, 0);
        break;
    case 27:
        on_special(key_up, 1);
        on_special(key_up, 0);
        break;
    default:
        on_key_char('a' + i % 28, 1, 0);
        on_key_char('a' + i % 28, 0, 0);
        break;
    }
}

TEST_F(key_concurrency_test, keys_cross_the_ring_whole_and_in_order_while_the_locks_are_polled)
{
    std::atomic<bool> typing_done{false};
    std::atomic<bool> reading_done{false};

    // The window's thread: waits for room, so no key is lost.
    std::thread window_thread([&] {
        for (int i = 0; i < keys_to_type && !reading_done.load(); ++i) {
            while (bios_key_count() >= 15 && !reading_done.load()) {
                sleep_ms(0);
            }
            type_one(i);
        }
        typing_done.store(true);
    });
    // The pacing thread's lock-key polling, as often as it can.
    std::thread pacing([&] {
        while (!reading_done.load()) {
            follow_lock_keys();
        }
    });

    // The program thread: reads every key and some key hits.
    std::vector<std::string> mismatches;
    int read = 0;
    std::int64_t hits = 0;
    // A lost key would leave the reader short for ever: it gives up when no
    // key has come for the deadline.
    auto deadline = std::chrono::steady_clock::now() + thread_deadline;
    while (read < keys_to_type && std::chrono::steady_clock::now() < deadline) {
        rt_string* s = read_key_string();
        if (s->len != 0) {
            const std::string got(reinterpret_cast<const char*>(s->data), static_cast<std::size_t>(s->len));
            if (got != key_at(read) && mismatches.size() < 10) {
                mismatches.push_back(std::to_string(read) + ": " + std::to_string(got.size()) + " bytes");
            }
            ++read;
            deadline = std::chrono::steady_clock::now() + thread_deadline;
        }
        if (read_key_hit() != 0) {
            ++hits;
        }
        temp_cleanup(1, 0);
    }
    reading_done.store(true);
    window_thread.join();
    pacing.join();

    EXPECT_EQ(read, keys_to_type) << "keys were lost";
    EXPECT_TRUE(mismatches.empty()) << mismatches.front();
    EXPECT_TRUE(typing_done.load());
    EXPECT_GT(hits, 0);
    EXPECT_EQ(bios_key_count(), 0);
    // Every key was released; only lock states may remain held.
    key_store_guard guard;
    for (std::int32_t i = 0; i < keyboard.held_count; ++i) {
        const std::int32_t code = keyboard.held_keys[i];
        EXPECT_TRUE(code == key_caps_lock || code == key_scroll_lock_state || code == key_insert_state) << code;
    }
}

TEST_F(key_concurrency_test, flag_bytes_agree_with_held_keys_after_the_storm)
{
    std::atomic<bool> done{false};
    std::thread pacing([&] {
        while (!done.load()) {
            follow_lock_keys();
        }
    });
    for (int i = 0; i < 5000; ++i) {
        on_special(key_left_shift, 1);
        on_special(key_left_ctrl, 1);
        on_special(key_left_shift, 0);
        on_special(key_left_ctrl, 0);
        clear_key_buffers(0, 0);
    }
    done.store(true);
    pacing.join();
    // Each change recomputed the flags under the lock: the last one stands.
    const std::uint8_t flags_1 = conventional_memory[bios_keyboard_flags_1];
    EXPECT_EQ(flags_1 & 0x0F, 0) << "Shift and Ctrl were let go";
    EXPECT_EQ((flags_1 & 0x40) != 0, is_key_held(key_caps_lock) != 0);
    EXPECT_EQ((flags_1 & 0x10) != 0, is_key_held(key_scroll_lock_state) != 0);
}

} // namespace
