// What kind of key a runtime key code names (a character, an extended or a
// keypad key, a modifier or lock key), its row of the key table, what its
// press reports as a key hit, and which modifier keys are held: what the
// key translation, the trap matching and the key callbacks share. Callers
// hold the key-store lock.
#pragma once

#include <array>
#include <cstdint>

// The modifier group of a modifier or lock key.
enum class modifier_group : std::uint8_t { none, shift, ctrl, alt, num_lock, caps_lock };

// A press as the key-hit queue reports it: keypad keys as what they type.
struct key_hit {
    std::int32_t code = 0;
    std::int32_t keypad = 0;
};

struct modifier_key {
    std::int32_t code;
    std::int32_t scan;
    modifier_group group;
};

bool shift_held();
bool ctrl_held();
bool alt_held();
bool is_extended(std::int32_t c);
bool is_keypad(std::int32_t c);
bool is_character(std::int32_t c);
// The key-table row of a character, extended or keypad code.
std::int32_t key_row_of(std::int32_t c);
// The modifier or lock key of code c; null for any other key.
const modifier_key* modifier_of(std::int32_t c);
key_hit key_hit_of(std::int32_t c);
