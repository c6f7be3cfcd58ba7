/*
 * Sorts key codes by numeric range and by a small table of modifier keys, and turns them into
 * key-table rows or key-hit reports. The held tests look up the left and the right key in the key
 * stores; the rest depend on the code alone.
 */
#include "runtime/input/key_kinds.h"

#include "runtime/base/key_codes.h"
#include "runtime/input/key_stores.h"
#include "runtime/input/key_table.h"

namespace {

// Scan codes of the modifier and lock keys, with their groups.
constexpr std::array<modifier_key, 9> modifier_keys{{
    {key_left_shift, 42, modifier_group::shift},
    {key_right_shift, 54, modifier_group::shift},
    {key_left_alt, 56, modifier_group::alt},
    {key_right_alt, 56, modifier_group::alt},
    {key_left_ctrl, 29, modifier_group::ctrl},
    {key_right_ctrl, 29, modifier_group::ctrl},
    {key_num_lock, 69, modifier_group::num_lock},
    {key_caps_lock, 58, modifier_group::caps_lock},
    {key_scroll_lock, 70, modifier_group::none},
}};
static_assert(modifier_keys.size() == 9);

} // namespace

bool shift_held()
{
    return held_exactly(key_right_shift) || held_exactly(key_left_shift);
}

bool ctrl_held()
{
    return held_exactly(key_right_ctrl) || held_exactly(key_left_ctrl);
}

bool alt_held()
{
    return held_exactly(key_right_alt) || held_exactly(key_left_alt);
}

bool is_extended(std::int32_t c)
{
    return c >= 256 && c <= 0xFFFF;
}

bool is_keypad(std::int32_t c)
{
    return (c >= key_keypad_first && c <= key_keypad_last) || (c >= key_keypad_off_first && c <= key_keypad_off_last);
}

bool is_character(std::int32_t c)
{
    return (c >= 1 && c <= 255) || c == key_character_zero;
}

// The key-table row of a character, extended or keypad code.
std::int32_t key_row_of(std::int32_t c)
{
    if (c == key_character_zero) {
        return 0;
    }
    if (c <= 255) {
        return c;
    }
    if (is_extended(c)) {
        // The scan code is the high byte: 0x4800 gives row key_table_extended_first + 72.
        return key_table_extended_first + (c >> 8);
    }
    // Only the upper end is tested, so the caller must pass a code that is_character, is_extended
    // or is_keypad accepts. Both keypad ranges lead to the same rows.
    if (c <= key_keypad_last) {
        return key_table_keypad_first + (c - key_keypad_first);
    }
    return key_table_keypad_first + (c - key_keypad_off_first);
}

const modifier_key* modifier_of(std::int32_t c)
{
    // The pointer leads into the constant table, so it stays valid and is not to be freed.
    for (const auto& key : modifier_keys) {
        if (key.code == c) {
            return &key;
        }
    }
    return nullptr;
}

key_hit key_hit_of(std::int32_t c)
{
    if (c >= key_keypad_first && c <= key_keypad_last) {
        return {key_table_rules::keypad_characters[c - key_keypad_first], 1};
    }
    // A Num Lock off keypad key is reported as the extended code of its row's scan code, still
    // marked as keypad.
    if (c >= key_keypad_off_first && c <= key_keypad_off_last) {
        return {extended_key(key_scan_of(key_table_keypad_first + c - key_keypad_off_first)), 1};
    }
    return {c, 0};
}
