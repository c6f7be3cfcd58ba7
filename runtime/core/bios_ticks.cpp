/*
 * Turns a millisecond clock reading into a tick count since midnight and stores its low 24 bits in
 * BIOS memory, lowest byte first.
 */
#include "runtime/core/bios_ticks.h"

#include "runtime/base/conventional_memory.h"
#include "runtime/base/shared_memory.h"

namespace {

constexpr std::uint32_t ms_per_day = 86400000;

} // namespace

std::uint32_t bios_ticks_at(std::int64_t now_ms, std::int32_t start_ms, std::int32_t midnight_ms)
{
    // Unsigned 32-bit arithmetic: the low half of the clock may wrap.
    const std::uint32_t t = (static_cast<std::uint32_t>(now_ms) - static_cast<std::uint32_t>(start_ms) +
                             static_cast<std::uint32_t>(midnight_ms)) %
                            ms_per_day;
    // The cast drops the fraction: 1000 ms past midnight gives 18.2, stored as 18.
    return static_cast<std::uint32_t>(static_cast<double>(t) * 0.0182);
}

void store_bios_ticks(std::uint32_t ticks)
{
    for (std::uint32_t i = 0; i < 3; ++i) {
        shared_store_u8(conventional_address(bios_tick_count + i), static_cast<std::uint8_t>(ticks >> (8 * i)));
    }
}
