/*
 * Compares chosen rows of the key table with literal rows at compile time, so a rule change in the
 * header that alters one of them stops the build. Each row check hands a row number and ten
 * expected columns to one comparison, and a final loop covers two state columns across the whole
 * table. Nothing here runs in the program.
 */
#include "runtime/input/key_table.h"

#include <cstddef>

// Spot checks of the generated table against the PC keyboard's known values.
namespace {

// The literal lists row number, scan code, then the states plain, Shift, Ctrl, Alt, keypad digit,
// two unused ones and shifted keypad digit. An r outside the table is no constant expression, so
// it fails to compile.
constexpr bool row_is(std::int32_t r, key_row expected)
{
    return key_table[static_cast<std::size_t>(r)] == expected;
}

// Characters: a, A, 2, @, Tab, Backspace, Enter, Escape, Space, / and an
// undefined control code.
static_assert(row_is('a', {'a', 0x1E, 'a', 'a', 1, 0x1E00, 0, 0, 0, 0}));
static_assert(row_is('A', {'A', 0x1E, 'A', 'A', 1, 0x1E00, 0, 0, 0, 0}));
// '2' has index 2 in number_row: scan code 0x02 + 2 / 2 = 0x03, Alt value (0x03 + 0x76) * 256 =
// 0x7900.
static_assert(row_is('2', {'2', 0x03, '2', '2', 0x0300, 0x7900, 0, 0, 0, 0}));
static_assert(row_is('@', {'@', 0x03, '@', '@', 0x0300, 0x7900, 0, 0, 0, 0}));
static_assert(row_is('=', {'=', 0x0D, '=', '=', 0, 0x8300, 0, 0, 0, 0}));
static_assert(row_is(9, {9, 0x0F, 9, 0x0F00, 0x9400, 0, 0, 0, 0, 0}));
static_assert(row_is(8, {8, 0x0E, 8, 8, 127, 0x0E00, 0, 0, 0, 0}));
static_assert(row_is(13, {13, 0x1C, 13, 13, 10, 0, 0, 0, 0, 0}));
static_assert(row_is(27, {27, 0x01, 27, 27, 27, 0, 0, 0, 0, 0}));
static_assert(row_is(32, {32, 0x39, 32, 32, 32, 0, 0, 0, 0, 0}));
static_assert(row_is('/', {'/', 0x35, '/', '/', 0, 0x3500, 0, 0, 0, 0}));
static_assert(row_is('~', {'~', 0x29, '~', '~', 0, 0x2900, 0, 0, 0, 0}));
static_assert(row_is('_', {'_', 0x0C, '_', '_', 31, 0x8200, 0, 0, 0, 0}));
static_assert(row_is(1, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
static_assert(row_is(127, {127, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
static_assert(row_is(200, {200, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

// Extended keys: F1, F10, Home, Delete, F11, F12 and an undefined one.
static_assert(row_is(256 + 0x3B, {256 + 0x3B, 0x3B, 0x3B00, 0x5400, 0x5E00, 0x6800, 0, 0, 0, 0}));
static_assert(row_is(256 + 0x44, {256 + 0x44, 0x44, 0x4400, 0x5D00, 0x6700, 0x7100, 0, 0, 0, 0}));
static_assert(row_is(256 + 0x47, {256 + 0x47, 0x47, 0x4700, 0x4700, 0x7700, 0x9700, 0, 0, 0, 0}));
static_assert(row_is(256 + 0x53, {256 + 0x53, 0x53, 0x5300, 0x5300, 0x9300, 0xA300, 0, 0, 0, 0}));
// Row and scan code differ for F11: row 256 + 0x85 yields value 0x8500 but scan code 0x57.
static_assert(row_is(256 + 0x85, {256 + 0x85, 0x57, 0x8500, 0x8500, 0x8900, 0x8B00, 0, 0, 0, 0}));
static_assert(row_is(256 + 0x86, {256 + 0x86, 0x58, 0x8600, 0x8600, 0x8A00, 0x8C00, 0, 0, 0, 0}));
static_assert(row_is(256 + 0x4C, {256 + 0x4C, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

// Keypad: 0, 5, period, slash, asterisk, Enter.
static_assert(row_is(512, {512, 0x52, 0x5200, 48, 0x9200, 0, 48, 0, 0, 0x5200}));
// The Ctrl value comes from the special case in keypad_ctrl_value, as navigation_keys has no 0x4C.
static_assert(row_is(517, {517, 0x4C, 0x4C00, 53, 0x8F00, 0, 53, 0, 0, 0x4C00}));
static_assert(row_is(522, {522, 0x53, 0x5300, 46, 0x9300, 0, 46, 0, 0, 0x5300}));
static_assert(row_is(523, {523, 0x35, 47, 47, 0x9500, 0xA400, 47, 0, 0, 47}));
static_assert(row_is(524, {524, 0x37, 42, 42, 0x9600, 0x3700, 42, 0, 0, 42}));
static_assert(row_is(527, {527, 0x1C, 13, 13, 10, 0xA600, 13, 0, 0, 13}));

// Columns 5 and 6 are empty everywhere.
constexpr bool unused_states_empty()
{
    for (const auto& row : key_table) {
        if (row[key_column_state + 5] != 0 || row[key_column_state + 6] != 0) {
            return false;
        }
    }
    return true;
}
static_assert(unused_states_empty());

} // namespace
