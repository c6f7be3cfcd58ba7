// The emulated PC memory and every offset in it that the runtime uses.
#pragma once

#include <cstdint>

// 1 MB plus the 64 KB high memory area, less the 13 bytes a real-mode
// segment:offset cannot reach (0xFFFF:0xFFFF is the last byte, 0x10FFEF).
constexpr std::uint32_t conventional_memory_size = 1114099;

// Keyboard flag bytes of the BIOS data area.
constexpr std::uint32_t bios_keyboard_flags_1 = 0x417;
constexpr std::uint32_t bios_keyboard_flags_2 = 0x418;
constexpr std::uint32_t bios_keyboard_flags_3 = 0x496;
// Head and tail words of the BIOS keyboard ring; they hold offsets from 0x400.
constexpr std::uint32_t bios_key_head = 0x41A;
constexpr std::uint32_t bios_key_tail = 0x41C;
// The ring itself: 16 two-byte slots (character, scan code).
constexpr std::uint32_t bios_key_ring = 0x41E;
constexpr std::uint32_t bios_key_ring_end = 0x43E;
// Ring positions as the head and tail bytes hold them.
constexpr std::uint8_t bios_key_ring_first = 0x1E;
constexpr std::uint8_t bios_key_ring_past = 0x3E;
// Timer ticks since local midnight, low byte first (three bytes used).
constexpr std::uint32_t bios_tick_count = 0x46C;
// The 64 KB string space of conventional-memory strings.
constexpr std::uint32_t lowmem_string_space_offset = 0x500;
constexpr std::uint32_t lowmem_string_space_size = 65536;
// Pixels of the mode-13 screen: 320 x 200 bytes.
constexpr std::uint32_t mode13_pixels_offset = 0xA0000;
constexpr std::uint32_t mode13_pixels_size = 64000;
// Text pages of the mode-0 screen; page p starts at text_video_window + page size * p.
constexpr std::uint32_t text_video_window = 0xB8000;
constexpr std::uint32_t text_video_window_size = 65536;

// Zero-filled at process start. Single owner: this file.
alignas(64) extern std::uint8_t conventional_memory[conventional_memory_size];

// Zeroes all of conventional_memory.
void reset_conventional_memory();

inline std::uint8_t* conventional_address(std::uint32_t offset)
{
    return conventional_memory + offset;
}
