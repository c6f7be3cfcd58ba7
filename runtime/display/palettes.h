// Built-in palettes and the default page palettes of the screen modes.
//
// Colours are 0xAARRGGBB; working entries carry alpha 255 (mode10_colours
// alpha 0). Filled once by start-up, read-only afterwards.
#pragma once

#include <array>
#include <cstdint>

struct palettes_record {
    std::array<std::uint32_t, 256> palette_256{};
    std::array<std::uint32_t, 64> palette_64{};
    // Two rows of nine pseudo-colours of screen mode 10.
    std::array<std::uint32_t, 18> mode10_colours{};
};

extern palettes_record palettes;

// Start-up: working palettes from the constant tables, and mode10_colours.
void init_palettes();
void reset_palettes();

// Writes the default colours of mode into a page's 256-entry palette;
// entries the mode does not name keep their values.
void apply_default_palette(std::uint32_t* palette, std::int32_t mode);
