// Runtime key codes: the characters 1-255, 256 x scan code for the extended
// keys (IBM PC scan code set 1), the 100000 range for modifiers, locks and
// keypad keys, the 200000 range for lock states. Every layer that names a key
// takes its code from here.
#pragma once

#include <cstdint>

// Characters with a key of their own.
constexpr std::int32_t key_bell = 7;
constexpr std::int32_t key_backspace = 8;
constexpr std::int32_t key_tab = 9;
constexpr std::int32_t key_line_feed = 10; // what the window reports for Ctrl+Enter
constexpr std::int32_t key_enter = 13;
constexpr std::int32_t key_delete_character = 127; // what the window reports for Delete

// Extended keys, 256 x scan code.
constexpr std::int32_t extended_key(std::int32_t scan)
{
    return scan * 256;
}
// F1 to F10 have the scan codes 0x3B to 0x44.
constexpr std::int32_t key_function(std::int32_t n)
{
    return extended_key(0x3B + n - 1);
}
constexpr std::int32_t key_f11 = 0x8500;
constexpr std::int32_t key_f12 = 0x8600;
constexpr std::int32_t key_home = 0x4700;
constexpr std::int32_t key_up = 0x4800;
constexpr std::int32_t key_page_up = 0x4900;
constexpr std::int32_t key_left = 0x4B00;
constexpr std::int32_t key_right = 0x4D00;
constexpr std::int32_t key_end = 0x4F00;
constexpr std::int32_t key_down = 0x5000;
constexpr std::int32_t key_page_down = 0x5100;
constexpr std::int32_t key_insert = 0x5200;
constexpr std::int32_t key_delete = 0x5300;
static_assert(key_function(1) == 0x3B00 && key_function(10) == 0x4400);
static_assert(key_up == extended_key(0x48) && key_delete == extended_key(0x53));

constexpr std::int32_t key_character_zero = 200013; // the character 0
constexpr std::int32_t key_pause = 100019;
// Keypad 0-9 with Num Lock on, then period, slash, asterisk, minus, plus and
// Enter.
constexpr std::int32_t key_keypad_first = 100256;
constexpr std::int32_t key_keypad_last = 100271;
constexpr std::int32_t keypad_key(std::int32_t i)
{
    return key_keypad_first + i;
}
constexpr std::int32_t key_ctrl_break_alias = 100296; // Break when Ctrl is held
constexpr std::int32_t key_num_lock = 100300;         // held while the lock is on
constexpr std::int32_t key_caps_lock = 100301;        // held while the lock is on
constexpr std::int32_t key_scroll_lock = 100302;      // the key itself
constexpr std::int32_t key_right_shift = 100303;
constexpr std::int32_t key_left_shift = 100304;
constexpr std::int32_t key_right_ctrl = 100305;
constexpr std::int32_t key_left_ctrl = 100306;
constexpr std::int32_t key_right_alt = 100307;
constexpr std::int32_t key_left_alt = 100308;
constexpr std::int32_t key_flag_2_bit_2 = 100317;
constexpr std::int32_t key_break = 100318;
// Keypad Insert, End, Down, Page Down, Left, centre, Right, Home, Up, Page Up
// and Delete with Num Lock off.
constexpr std::int32_t key_keypad_off_first = 200000;
constexpr std::int32_t key_keypad_off_last = 200010;
constexpr std::int32_t key_scroll_lock_state = 200011; // held while Scroll Lock is on
constexpr std::int32_t key_insert_state = 200012;      // held while insert mode is on
