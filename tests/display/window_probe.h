// What the window probe prints, shared with the window test that reads it
// back off the window.
#pragma once

#include <array>
#include <cstdint>

// Lines printed with the page's colours (7 on 0), from row 1.
constexpr std::array<const char*, 3> probe_lines{{
    "window probe 0123456789 !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~",
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz",
    "",
}};
static_assert(probe_lines.size() == 3);

// Cells written on row 4 (0-based row 3) from column 1, with their attributes.
struct probe_cell {
    std::uint8_t code;
    std::uint8_t attribute;
};
constexpr std::array<probe_cell, 8> probe_cells{{
    {'W', 0x1F}, // white on blue
    {'R', 0x4E}, // yellow on red
    {'G', 0x2A}, // light green on green
    {219, 0x0C}, // full block, light red
    {176, 0x70}, // light shade, black on grey
    {1, 0x3B},   // smiling face, light cyan on cyan
    {'g', 0x5D}, // light magenta on magenta
    {'_', 0x6F}, // white on brown
}};
static_assert(probe_cells.size() == 8);
constexpr std::int32_t probe_cell_row = 3;
// Rows of text the test compares (0-based rows 0 to 3).
constexpr std::int32_t probe_rows_compared = 4;
