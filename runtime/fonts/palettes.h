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

// Palette indexes of a text cell's attribute: foreground bits 0-3,
// background bits 4-6 (so only colours 0-7), and bit 7 blinks by showing
// the background in place of the glyph while the blink phase is 1.
struct text_colour_indexes {
    std::uint32_t foreground;
    std::uint32_t background;
};

inline text_colour_indexes attribute_colour_indexes(std::uint8_t attribute, std::int32_t blink_phase)
{
    const std::uint32_t background = (attribute >> 4) & 7U;
    const bool hidden = (attribute & 0x80U) != 0 && blink_phase == 1;
    return {hidden ? background : attribute & 15U, background};
}

// The colours of an attribute from a page's palette (not palette_256, so a
// changed page palette changes them).
struct text_colours {
    std::uint32_t foreground;
    std::uint32_t background;
};

inline text_colours attribute_colours(std::uint8_t attribute, std::int32_t blink_phase, const std::uint32_t* palette)
{
    const text_colour_indexes i = attribute_colour_indexes(attribute, blink_phase);
    return {palette[i.foreground], palette[i.background]};
}
