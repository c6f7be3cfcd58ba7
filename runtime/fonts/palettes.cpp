#include "runtime/fonts/palettes.h"

#include <array>
#include <cstddef>

palettes_record palettes;

namespace {

constexpr std::uint32_t opaque = 0xFF000000U;

// A 6-bit VGA level scaled to 8 bits, rounded half up.
constexpr std::uint32_t level_8bit(std::uint32_t v)
{
    return (v * 255U * 2U + 63U) / 126U;
}

constexpr std::uint32_t rgb_levels(std::uint32_t r, std::uint32_t g, std::uint32_t b)
{
    return level_8bit(r) << 16 | level_8bit(g) << 8 | level_8bit(b);
}

// The 16 text colours as 6-bit levels (42 gives AA, 21 gives 55).
constexpr std::array<std::array<std::uint32_t, 3>, 16> text_colour_levels = {{
    {0, 0, 0},
    {0, 0, 42},
    {0, 42, 0},
    {0, 42, 42}, // black, blue, green, cyan
    {42, 0, 0},
    {42, 0, 42},
    {42, 21, 0},
    {42, 42, 42}, // red, magenta, brown, light grey
    {21, 21, 21},
    {21, 21, 63},
    {21, 63, 21},
    {21, 63, 63}, // dark grey, light blue, light green, light cyan
    {63, 21, 21},
    {63, 21, 63},
    {63, 63, 21},
    {63, 63, 63}, // light red, light magenta, yellow, white
}};

constexpr std::array<std::uint32_t, 16> grey_ramp_levels = {0,  5,  8,  11, 14, 17, 20, 24,
                                                            28, 32, 36, 40, 45, 50, 56, 63};

// Nine groups of 24 hues; each group's levels are lo, a, b, c, hi.
constexpr std::array<std::array<std::uint32_t, 5>, 9> hue_group_levels = {{
    {0, 16, 31, 47, 63},
    {31, 39, 47, 55, 63},
    {45, 49, 54, 58, 63},
    {0, 7, 14, 21, 28},
    {14, 17, 21, 24, 28},
    {20, 22, 24, 26, 28},
    {0, 4, 8, 12, 16},
    {8, 10, 12, 14, 16},
    {11, 12, 13, 15, 16},
}};

// The 24 (red, green, blue) steps of a hue group as positions into its
// levels: blue to magenta to red to yellow to green to cyan and back.
constexpr std::array<std::array<std::uint8_t, 3>, 24> hue_steps = {{
    {0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3}, {4, 0, 2}, {4, 0, 1},
    {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0}, {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0},
    {0, 4, 0}, {0, 4, 1}, {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4},
}};

constexpr std::array<std::uint32_t, 256> make_palette_256()
{
    std::array<std::uint32_t, 256> p{};
    for (std::size_t i = 0; i < 16; ++i) {
        p[i] = rgb_levels(text_colour_levels[i][0], text_colour_levels[i][1], text_colour_levels[i][2]);
        p[16 + i] = rgb_levels(grey_ramp_levels[i], grey_ramp_levels[i], grey_ramp_levels[i]);
    }
    for (std::size_t group = 0; group < 9; ++group) {
        const auto& levels = hue_group_levels[group];
        for (std::size_t step = 0; step < 24; ++step) {
            const auto& s = hue_steps[step];
            p[32 + group * 24 + step] = rgb_levels(levels[s[0]], levels[s[1]], levels[s[2]]);
        }
    }
    // Entries 248-255 stay black.
    return p;
}

// EGA colour numbers: bits 0-2 add AA to blue, green, red; bits 3-5 add 55.
constexpr std::array<std::uint32_t, 64> make_palette_64()
{
    std::array<std::uint32_t, 64> p{};
    for (std::uint32_t i = 0; i < 64; ++i) {
        const std::uint32_t blue = ((i & 1U) != 0 ? 0xAAU : 0U) + ((i & 8U) != 0 ? 0x55U : 0U);
        const std::uint32_t green = ((i & 2U) != 0 ? 0xAAU : 0U) + ((i & 16U) != 0 ? 0x55U : 0U);
        const std::uint32_t red = ((i & 4U) != 0 ? 0xAAU : 0U) + ((i & 32U) != 0 ? 0x55U : 0U);
        p[i] = red << 16 | green << 8 | blue;
    }
    return p;
}

static_assert(text_colour_levels.size() == 16 && grey_ramp_levels.size() == 16);
static_assert(hue_group_levels.size() == 9 && hue_steps.size() == 24);

constexpr auto constant_palette_256 = make_palette_256();
constexpr auto constant_palette_64 = make_palette_64();
static_assert(constant_palette_256.size() == 256);
static_assert(constant_palette_64.size() == 64);
static_assert(constant_palette_256[7] == 0xAAAAAA && constant_palette_256[33] == 0x4100FF);
static_assert(constant_palette_256[247] == 0x2D3141 && constant_palette_64[20] == 0xAA5500);

// Mode 10's levels: black, grey 80 and white.
constexpr std::array<std::uint32_t, 3> mode10_levels = {0x000000, 0x808080, 0xFFFFFF};

// Mode 9's sixteen colours as EGA colour numbers.
constexpr std::array<std::uint8_t, 16> mode9_colour_numbers = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};

static_assert(mode10_levels.size() == 3 && mode9_colour_numbers.size() == 16);

// Mode 1's four colours from the text colours.
constexpr std::array<std::uint8_t, 4> mode1_colours = {0, 3, 5, 7};

// Mode 10's entries 4-7: indexes into mode10_colours.
constexpr std::array<std::uint32_t, 4> mode10_entries = {0, 4, 6, 8};
static_assert(mode1_colours.size() == 4 && mode10_entries.size() == 4);

} // namespace

void init_palettes()
{
    auto& p = palettes;
    for (std::size_t i = 0; i < p.palette_256.size(); ++i) {
        p.palette_256[i] = constant_palette_256[i] | opaque;
    }
    for (std::size_t i = 0; i < p.palette_64.size(); ++i) {
        p.palette_64[i] = constant_palette_64[i] | opaque;
    }
    // Row 0 holds level v / 3, row 1 level v mod 3; both keep alpha 0.
    for (std::size_t v = 0; v < 9; ++v) {
        p.mode10_colours[v] = mode10_levels[v / 3];
        p.mode10_colours[9 + v] = mode10_levels[v % 3];
    }
}

void reset_palettes()
{
    palettes = palettes_record{};
}

void apply_default_palette(std::uint32_t* palette, std::int32_t mode)
{
    const auto& p = palettes;
    switch (mode) {
    case 1:
        for (std::size_t i = 0; i < 4; ++i) {
            palette[i] = p.palette_256[mode1_colours[i]];
        }
        break;
    case 2:
    case 11:
        // Black and white with alpha 0.
        palette[0] = 0x000000;
        palette[1] = 0xFFFFFF;
        break;
    case 9:
        for (std::size_t i = 0; i < 16; ++i) {
            palette[i] = p.palette_64[mode9_colour_numbers[i]];
        }
        break;
    case 10:
        for (std::size_t i = 0; i < 4; ++i) {
            palette[4 + i] = mode10_entries[i];
        }
        break;
    case 13:
    case 256:
        for (std::size_t i = 0; i < 256; ++i) {
            palette[i] = p.palette_256[i];
        }
        break;
    case 32:
        break;
    default:
        for (std::size_t i = 0; i < 16; ++i) {
            palette[i] = p.palette_256[i];
        }
        break;
    }
}
