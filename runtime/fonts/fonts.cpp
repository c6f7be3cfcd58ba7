/*
 * Fills the size and flag tables for six built-in fonts, expands packed glyph rows to one byte per
 * pixel, and gives out pointers into the expanded tables. Metrics and pixels are separate globals
 * with separate init functions, which do not depend on each other. A glyph lookup takes its row
 * count and pixel repeat from its own switch, so it does not need the metrics, but its pixels are
 * all 0 until the glyph tables have been filled.
 */
#include "runtime/fonts/fonts.h"

#include "runtime/fonts/glyph_data.h"

#include <cstddef>

font_metrics_record font_metrics;

std::array<std::uint8_t, 256 * 64> font_8x8_pixels;
std::array<std::uint8_t, 256 * 128> font_8x16_pixels;

namespace {

struct builtin_font_row {
    std::int32_t font;
    std::int32_t width;
    std::int32_t height;
};

constexpr auto builtin_fonts = std::to_array<builtin_font_row>({
    {font_8x8, 8, 8},
    {font_16x8, 16, 8},
    {font_8x14, 8, 14},
    {font_16x14, 16, 14},
    {font_8x16, 8, 16},
    {font_16x16, 16, 16},
});
static_assert(builtin_fonts.size() == 6);

// Glyph row bytes (leftmost pixel in the top bit) into 8 pixel bytes each.
void expand_rows(const std::uint8_t* rows, std::size_t row_count, std::uint8_t* pixels)
{
    for (std::size_t row = 0; row < row_count; ++row) {
        for (std::size_t bit = 0; bit < 8; ++bit) {
            // Bit 0 of the loop tests 0x80, the leftmost pixel, so a row byte of 0xA0 becomes 255,
            // 0, 255 and then five zeros.
            const bool set = (rows[row] & (0x80U >> bit)) != 0;
            pixels[row * 8 + bit] = set ? 255 : 0;
        }
    }
}

} // namespace

void init_font_metrics()
{
    auto& m = font_metrics;
    for (const auto& row : builtin_fonts) {
        const auto n = static_cast<std::size_t>(row.font);
        m.font_width_table[n] = row.width;
        m.font_height_table[n] = row.height;
        m.font_flags_table[n] = font_flag_text_page;
    }
}

void init_glyph_tables()
{
    static_assert(glyph_rows_8x8.size() * 8 == font_8x8_pixels.size());
    static_assert(glyph_rows_8x16.size() * 8 == font_8x16_pixels.size());
    expand_rows(glyph_rows_8x8.data(), glyph_rows_8x8.size(), font_8x8_pixels.data());
    expand_rows(glyph_rows_8x16.data(), glyph_rows_8x16.size(), font_8x16_pixels.data());
}

void reset_font_metrics()
{
    // The pixel tables are left as they are.
    font_metrics = font_metrics_record{};
}

bool is_builtin_font(std::int32_t font)
{
    for (const auto& row : builtin_fonts) {
        if (row.font == font) {
            return true;
        }
    }
    return false;
}

glyph_source builtin_glyph(std::int32_t font, std::uint8_t code)
{
    const std::size_t c = code;
    switch (font) {
    case font_8x8:
    case font_16x8:
        // A glyph takes 8 rows of 8 bytes, so code 65 starts at byte 4160.
        return {&font_8x8_pixels[c * 64], 8, font == font_16x8 ? 2 : 1};
    case font_8x14:
    case font_16x14:
        // Rows 1 to 14 of the 8x16 glyph.
        return {&font_8x16_pixels[c * 128 + 8], 14, font == font_16x14 ? 2 : 1};
    case font_8x16:
    case font_16x16:
        return {&font_8x16_pixels[c * 128], 16, font == font_16x16 ? 2 : 1};
    default:
        return {nullptr, 0, 0};
    }
}
