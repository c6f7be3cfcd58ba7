// The pictures of the window's two default icons, 16 x 16 and 32 x 32: the
// menu's icon at those sizes (tools/generate_icons.py makes both from one
// drawing).
#pragma once

#include <cstdint>

// What a letter of a picture stands for: 0xAARRGGBB.
struct window_icon_colour {
    char letter;
    std::uint32_t argb;
};

// A square picture of size x size letters, row by row from the top.
struct window_icon_picture {
    std::int32_t size;
    const char* letters;
};

constexpr std::int32_t window_icon_palette_size = 5;
constexpr std::int32_t window_icon_art_count = 2;

extern const window_icon_colour window_icon_palette[window_icon_palette_size];
// 16 x 16, then 32 x 32.
extern const window_icon_picture window_icon_art[window_icon_art_count];
