// The BIOS time-of-day count: 18.2 ticks per second since local midnight.
#pragma once

#include <cstdint>

// Ticks for the clock reading now_ms, given the start-up time base; wraps
// at midnight.
std::uint32_t bios_ticks_at(std::int64_t now_ms, std::int32_t start_ms, std::int32_t midnight_ms);

// Writes the low three bytes of ticks to the BIOS tick count.
void store_bios_ticks(std::uint32_t ticks);
