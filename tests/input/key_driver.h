// Test driver at the keyboard seam: plays window events into the keyboard
// translation and reads the key stores back without consuming them.
#pragma once

#include "runtime/display/window_keys.h"

#include <cstdint>
#include <string>
#include <vector>

// hook: a Pause or Break key event; ctrl_enter: Enter with Ctrl held, as
// the window system hands it on apart from its character.
enum class key_event_kind : std::uint8_t {
    press,
    release,
    char_down,
    char_up,
    special_down,
    special_up,
    hook,
    ctrl_enter
};

struct key_event {
    key_event_kind kind = key_event_kind::press;
    // Runtime code, character, freeglut key or hook code (hook: +1 down, -1 up in modifiers).
    std::int32_t code = 0;
    // Modifier bits of a character event; the direction of a hook or
    // ctrl_enter event.
    std::int32_t modifiers = 0;
};

using key_events = std::vector<key_event>;

void play(const key_events& events);

// Character key typed and released with the given modifier bits.
key_events typed(std::int32_t character, std::int32_t modifiers = 0);
// Special key (a freeglut number, glut_key_*) down, then events, then the
// special key up.
key_events holding(std::int32_t glut_key, const key_events& events);
// Enter pressed and released with Ctrl held, as the window system reports
// it (the Ctrl key itself is not in it).
key_events ctrl_enter();
// Runtime code pressed and released.
key_events pressed(std::int32_t code);
key_events operator+(key_events a, const key_events& b);

// Types every byte of text as a character key (Enter as 13), pressing and
// releasing each, as the window would.
void type_keys(const std::string& text);

struct bios_entry {
    std::uint8_t character = 0;
    std::uint8_t scan = 0;
    bool operator==(const bios_entry&) const = default;
};

struct key_hit_entry {
    std::int32_t code = 0;
    std::int32_t keypad = 0;
    bool operator==(const key_hit_entry&) const = default;
};

// BIOS ring entries from head to tail.
std::vector<bios_entry> bios_entries();
// Key-hit queue entries from read to write.
std::vector<key_hit_entry> key_hit_entries();
std::vector<std::uint8_t> scan_bytes();
std::vector<std::int32_t> held_codes();

struct keyboard_flag_bytes {
    std::uint8_t flags_1 = 0;
    std::uint8_t flags_2 = 0;
    std::uint8_t flags_3 = 0x10;
    bool operator==(const keyboard_flag_bytes&) const = default;
};
keyboard_flag_bytes flag_bytes();

std::string describe(const std::vector<bios_entry>& entries);
std::string describe(const std::vector<key_hit_entry>& entries);
