// Key traps and macros: keys that run a handler of the program or type a text.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

struct rt_string;

struct key_trap {
    // Non-null when the program has set a trap routine for the key.
    void (*handler)() = nullptr;
    // 0 inactive; 1 active, each trapped press adds 1 to pending; any other
    // value: a trapped press sets pending to 1.
    std::uint8_t state = 0;
    // Trapped presses not yet handled (wraps at 256).
    std::uint8_t pending = 0;
    // Key-hit code that the trap matches.
    std::int32_t code = 0;
    // Runtime code that the trap also matches.
    std::int32_t alt_code = 0;
    // Scan code of a user-defined trap, 0 for none.
    std::uint8_t scan_code = 0;
    // Modifier requirements of a user-defined trap: bits 0-1 Shift, bit 2
    // Ctrl, bit 3 Alt, bit 5 Num Lock, bit 6 Caps Lock, bit 7 extended key.
    std::uint8_t shift_flags = 0;
    // Text typed when the key is pressed; null for none.
    rt_string* macro = nullptr;
};

constexpr std::size_t key_trap_count = 32;

// Written by start-up and by the trap statements (program thread); read by
// key_press under the key-store lock, which also counts a trapped press into
// pending, and by the event dispatch (program thread), which counts it
// down.
extern std::array<key_trap, key_trap_count> key_traps;

void reset_key_traps();

// A press of key c (reported as the key hit hit_code) that an active trap
// takes: it goes to the program's handler only, and its release is
// swallowed. Key-store lock held.
bool take_by_trap(std::int32_t c, std::int32_t hit_code);
// A press of a key with a macro types the macro's text instead. The text is
// typed as plain keys: a macro byte never starts another macro, so a macro
// that contains its own key cannot recurse without end.
bool take_by_macro(std::int32_t c, std::int32_t hit_code);
