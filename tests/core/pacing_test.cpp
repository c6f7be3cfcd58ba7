#include "runtime/core/base/conventional_memory.h"
#include "runtime/core/bios_ticks.h"

#include <gtest/gtest.h>

#include <cstdint>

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

}  // namespace
