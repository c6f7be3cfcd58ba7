// Built-in fonts: glyph tables and font metrics by font number.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Font numbers of the built-in fonts.
constexpr std::int32_t font_8x8 = 8;
constexpr std::int32_t font_16x8 = 9;
constexpr std::int32_t font_8x14 = 14;
constexpr std::int32_t font_16x14 = 15;
constexpr std::int32_t font_8x16 = 16;
constexpr std::int32_t font_16x16 = 17;
// The double-width twin of a narrow built-in font (8, 14 and 16).
constexpr std::int32_t double_width_font(std::int32_t font)
{
    return font + 1;
}
static_assert(double_width_font(font_8x8) == font_16x8 && double_width_font(font_8x14) == font_16x14 &&
              double_width_font(font_8x16) == font_16x16);
// Numbers 0-31 are reserved for built-in fonts, 32 and up are loaded fonts.
constexpr std::int32_t first_loaded_font = 32;
constexpr std::int32_t font_table_size = 49;

// font_flags_table bits.
constexpr std::int32_t font_flag_text_page = 0x10;
constexpr std::int32_t font_flag_wide_codes = 0x20;

struct font_metrics_record {
    std::array<std::int32_t, font_table_size> font_handle_table{};
    std::array<std::int32_t, font_table_size> font_height_table{};
    std::array<std::int32_t, font_table_size> font_width_table{};
    std::array<std::int32_t, font_table_size> font_flags_table{};
};

// Filled once by start-up, read-only afterwards (any thread).
extern font_metrics_record font_metrics;

// Working glyph tables, one byte per pixel (0 background, 255 foreground),
// glyph c at c * 64 (8x8) or c * 128 (8x16). Filled once by start-up.
extern std::array<std::uint8_t, 256 * 64> font_8x8_pixels;
extern std::array<std::uint8_t, 256 * 128> font_8x16_pixels;

// Start-up: metrics of fonts 8, 9, 14, 15, 16 and 17.
void init_font_metrics();
// Start-up: the working glyph tables from the constant glyph rows.
void init_glyph_tables();
// All metrics back to 0 (tests).
void reset_font_metrics();

inline std::int32_t font_width(std::int32_t font)
{
    return font >= 0 && font < font_table_size ? font_metrics.font_width_table[static_cast<std::size_t>(font)] : 0;
}
inline std::int32_t font_height(std::int32_t font)
{
    return font >= 0 && font < font_table_size ? font_metrics.font_height_table[static_cast<std::size_t>(font)] : 0;
}
inline std::int32_t font_flags(std::int32_t font)
{
    return font >= 0 && font < font_table_size ? font_metrics.font_flags_table[static_cast<std::size_t>(font)] : 0;
}

// True for 8, 9, 14, 15, 16 and 17.
bool is_builtin_font(std::int32_t font);

struct glyph_source {
    // First source row of the glyph, 8 bytes per row, one byte per pixel.
    const std::uint8_t* first_row;
    std::int32_t rows;
    // 2 for the double-width fonts, whose pixels the caller doubles.
    std::int32_t pixel_repeat;
};

// The glyph of code in a built-in font; first_row is null for other fonts.
glyph_source builtin_glyph(std::int32_t font, std::uint8_t code);
