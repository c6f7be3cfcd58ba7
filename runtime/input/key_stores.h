// The store primitives behind key_press and key_release. Callers hold the
// key-store lock, except for the BIOS ring, whose producer side
// (bios_store) runs under the lock and whose consumer side is
// read_key_string on the program thread.
#pragma once

#include <cstdint>

// True when code is in held_keys itself (no keypad twin).
bool held_exactly(std::int32_t code);
// Adds code when absent, removes it when present.
void toggle_held_key(std::int32_t code);

// Appends (code, keypad) to key_hit_queue, dropping the oldest when full.
void push_key_hit(std::int32_t code, std::int32_t keypad);
// Appends byte to scan_queue unless it equals the last byte; a full queue
// drops its oldest byte first.
void push_scan_byte(std::int32_t byte);

// Stores (character, scan code) at the tail of the BIOS ring; dropped when
// the ring holds 15 keys.
void bios_store(std::uint8_t character, std::uint8_t scan);
// Keys waiting in the BIOS ring (0-15).
std::int32_t bios_key_count();

// Records code in trapped_keys when there is room.
void record_trapped_key(std::int32_t code);
// Clears code's slot in trapped_keys; false when it is not there.
bool take_trapped_key(std::int32_t code);
