// The BIOS key table: for every runtime key the scan code and the BIOS value
// it gives in each shift state.
//
// Rows 0-255 are characters, rows 256 + s extended keys with scan code s,
// rows 512-527 the keypad (digits 0-9, period, slash, asterisk, minus, plus,
// Enter). A value of 0 gives no BIOS key; below 256 it is a character stored
// with the row's scan code; 256 or more is an extended key, stored as
// character 0 with scan code value >> 8. The table is built at compile time
// from the rules of the PC keyboard below rather than typed out.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Column layout of a row.
constexpr std::size_t key_column_id = 0;    // the row's number; the translation does not use it
constexpr std::size_t key_column_scan = 1;  // scan code (IBM PC set 1)
constexpr std::size_t key_column_state = 2; // first of the eight shift states
constexpr std::size_t key_table_columns = 10;

// Shift states: the column of a row is key_column_state + state.
enum key_shift_state : std::int32_t {
    key_state_plain = 0,
    key_state_shift = 1,
    key_state_ctrl = 2,
    key_state_alt = 3,
    key_state_keypad_digit = 4,   // keypad digit with Num Lock on
    key_state_keypad_shifted = 7, // keypad digit with Num Lock on and Shift held
};

constexpr std::int32_t key_table_rows = 528;
constexpr std::int32_t key_table_extended_first = 256;
constexpr std::int32_t key_table_keypad_first = 512;

using key_row = std::array<std::int32_t, key_table_columns>;
using key_table_type = std::array<key_row, key_table_rows>;

namespace key_table_rules {

// US key positions: the scan code of each printable character and of the
// four control keys that have one.
constexpr std::int32_t character_scan_code(std::int32_t c)
{
    constexpr char number_row[] = "1!2@3#4$5%6^7&8*9(0)-_=+"; // scan 0x02-0x0D, two per key
    constexpr char top_row[] = "qwertyuiop";                  // 0x10-0x19
    constexpr char home_row[] = "asdfghjkl";                  // 0x1E-0x26
    constexpr char bottom_row[] = "zxcvbnm";                  // 0x2C-0x32
    // Punctuation outside the letter runs: character pairs and their scan codes.
    constexpr char punctuation[] = "[{]};:'\"`~\\|,<.>/?";
    constexpr std::int32_t punctuation_scan[] = {0x1A, 0x1B, 0x27, 0x28, 0x29, 0x2B, 0x33, 0x34, 0x35};
    switch (c) {
    case 8:
        return 0x0E;
    case 9:
        return 0x0F;
    case 13:
        return 0x1C;
    case 27:
        return 0x01;
    case 32:
        return 0x39;
    default:
        break;
    }
    const std::int32_t lower = (c >= 'A' && c <= 'Z') ? c + 32 : c;
    for (std::int32_t i = 0; i < 24; ++i) {
        if (number_row[i] == c) {
            return 0x02 + i / 2;
        }
    }
    for (std::int32_t i = 0; i < 10; ++i) {
        if (top_row[i] == lower) {
            return 0x10 + i;
        }
    }
    for (std::int32_t i = 0; i < 9; ++i) {
        if (home_row[i] == lower) {
            return 0x1E + i;
        }
    }
    for (std::int32_t i = 0; i < 7; ++i) {
        if (bottom_row[i] == lower) {
            return 0x2C + i;
        }
    }
    for (std::int32_t i = 0; i < 18; ++i) {
        if (punctuation[i] == c) {
            return punctuation_scan[i / 2];
        }
    }
    return 0;
}

constexpr bool is_letter(std::int32_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Ctrl with a character key: letters give 1-26, a few punctuation keys the
// control codes 27-31, Ctrl+2 the extended key 3.
constexpr std::int32_t character_ctrl_value(std::int32_t c)
{
    if (is_letter(c)) {
        return (c | 32) - 'a' + 1;
    }
    switch (c) {
    case '[':
    case '{':
        return 27;
    case '\\':
    case '|':
        return 28;
    case ']':
    case '}':
        return 29;
    case '6':
    case '^':
        return 30;
    case '-':
    case '_':
        return 31;
    case '2':
    case '@':
        return 0x0300;
    case 8:
        return 127;
    case 9:
        return 0x9400;
    case 13:
        return 10;
    case 27:
        return 27;
    case 32:
        return 32;
    default:
        return 0;
    }
}

// Alt with a character key: the number row gives 0x7800-0x8300, other keys
// their scan code as an extended key; Tab, Enter, Escape and Space nothing.
constexpr std::int32_t character_alt_value(std::int32_t c, std::int32_t scan)
{
    if (c == 8) {
        return 0x0E00;
    }
    if (c == 9 || c == 13 || c == 27 || c == 32) {
        return 0;
    }
    if (scan >= 0x02 && scan <= 0x0D) {
        return (scan + 0x76) * 256;
    }
    return scan * 256;
}

constexpr key_row character_row(std::int32_t c)
{
    key_row row{};
    row[key_column_id] = c;
    const std::int32_t scan = character_scan_code(c);
    if (scan == 0) {
        return row;
    }
    row[key_column_scan] = scan;
    row[key_column_state + key_state_plain] = c;
    row[key_column_state + key_state_shift] = c == 9 ? 0x0F00 : c;
    row[key_column_state + key_state_ctrl] = character_ctrl_value(c);
    row[key_column_state + key_state_alt] = character_alt_value(c, scan);
    return row;
}

// Navigation keys: scan code, then the Ctrl and Alt values (plain and Shift
// give the key itself).
struct navigation_key {
    std::int32_t scan;
    std::int32_t ctrl;
    std::int32_t alt;
};
constexpr std::array<navigation_key, 10> navigation_keys{{
    {0x47, 0x7700, 0x9700}, // Home
    {0x48, 0x8D00, 0x9800}, // Up
    {0x49, 0x8400, 0x9900}, // Page Up
    {0x4B, 0x7300, 0x9B00}, // Left
    {0x4D, 0x7400, 0x9D00}, // Right
    {0x4F, 0x7500, 0x9F00}, // End
    {0x50, 0x9100, 0xA000}, // Down
    {0x51, 0x7600, 0xA100}, // Page Down
    {0x52, 0x9200, 0xA200}, // Insert
    {0x53, 0x9300, 0xA300}, // Delete
}};
static_assert(navigation_keys.size() == 10);

constexpr key_row extended_row(std::int32_t s)
{
    key_row row{};
    row[key_column_id] = key_table_extended_first + s;
    auto fill = [&row](std::int32_t scan, std::int32_t plain, std::int32_t shift, std::int32_t ctrl, std::int32_t alt) {
        row[key_column_scan] = scan;
        row[key_column_state + key_state_plain] = plain;
        row[key_column_state + key_state_shift] = shift;
        row[key_column_state + key_state_ctrl] = ctrl;
        row[key_column_state + key_state_alt] = alt;
    };
    if (s >= 0x3B && s <= 0x44) { // F1-F10
        fill(s, s * 256, (s + 0x19) * 256, (s + 0x23) * 256, (s + 0x2D) * 256);
    } else if (s == 0x85 || s == 0x86) { // F11, F12: the later keyboards' codes
        const std::int32_t k = s - 0x85;
        fill(0x57 + k, s * 256, s * 256, (0x89 + k) * 256, (0x8B + k) * 256);
    }
    for (const auto& key : navigation_keys) {
        if (key.scan == s) {
            fill(s, s * 256, s * 256, key.ctrl, key.alt);
        }
    }
    return row;
}

// Keypad keys 0-9 and period are the navigation keys (and the centre key
// 5) when Num Lock is off; the operators and Enter type their character.
constexpr std::array<std::int32_t, 11> keypad_navigation_scan{0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C,
                                                              0x4D, 0x47, 0x48, 0x49, 0x53};
static_assert(keypad_navigation_scan.size() == 11);
// Slash, asterisk, minus, plus, Enter: character, scan code, Ctrl, Alt.
constexpr std::array<navigation_key, 5> keypad_operator_keys{{
    {0x35, 0x9500, 0xA400},
    {0x37, 0x9600, 0x3700},
    {0x4A, 0x8E00, 0x4A00},
    {0x4E, 0x9000, 0x4E00},
    {0x1C, 10, 0xA600},
}};
static_assert(keypad_operator_keys.size() == 5);
constexpr char keypad_characters[] = "0123456789./*-+\r";

constexpr std::int32_t keypad_ctrl_value(std::int32_t scan)
{
    if (scan == 0x4C) {
        return 0x8F00; // the centre key has no navigation twin
    }
    for (const auto& key : navigation_keys) {
        if (key.scan == scan) {
            return key.ctrl;
        }
    }
    return 0;
}

constexpr key_row keypad_row(std::int32_t i)
{
    key_row row{};
    row[key_column_id] = key_table_keypad_first + i;
    const std::int32_t character = static_cast<std::uint8_t>(keypad_characters[i]);
    std::int32_t scan = 0;
    std::int32_t plain = character;
    std::int32_t ctrl = 0;
    std::int32_t alt = 0;
    std::int32_t shifted = character;
    if (i <= 10) {
        scan = keypad_navigation_scan[static_cast<std::size_t>(i)];
        plain = scan * 256;
        shifted = scan * 256;
        ctrl = keypad_ctrl_value(scan);
    } else {
        const auto& key = keypad_operator_keys[static_cast<std::size_t>(i - 11)];
        scan = key.scan;
        ctrl = key.ctrl;
        alt = key.alt;
    }
    row[key_column_scan] = scan;
    row[key_column_state + key_state_plain] = plain;
    row[key_column_state + key_state_shift] = character;
    row[key_column_state + key_state_ctrl] = ctrl;
    row[key_column_state + key_state_alt] = alt;
    row[key_column_state + key_state_keypad_digit] = character;
    row[key_column_state + key_state_keypad_shifted] = shifted;
    return row;
}

constexpr key_table_type build_key_table()
{
    key_table_type table{};
    for (std::int32_t r = 0; r < key_table_rows; ++r) {
        if (r < key_table_extended_first) {
            table[static_cast<std::size_t>(r)] = character_row(r);
        } else if (r < key_table_keypad_first) {
            table[static_cast<std::size_t>(r)] = extended_row(r - key_table_extended_first);
        } else {
            table[static_cast<std::size_t>(r)] = keypad_row(r - key_table_keypad_first);
        }
    }
    return table;
}

} // namespace key_table_rules

inline constexpr key_table_type key_table = key_table_rules::build_key_table();
static_assert(key_table.size() == 528);
static_assert(key_table[0].size() == 10);

inline constexpr std::int32_t key_scan_of(std::int32_t row)
{
    return key_table[static_cast<std::size_t>(row)][key_column_scan];
}

inline constexpr std::int32_t key_value(std::int32_t row, std::int32_t state)
{
    return key_table[static_cast<std::size_t>(row)][key_column_state + static_cast<std::size_t>(state)];
}
