// Built-in fonts (working glyph tables and metrics) and palettes.
#include "runtime/fonts/fonts.h"
#include "runtime/fonts/fonts_reset.h"
#include "runtime/fonts/glyph_data.h"
#include "runtime/fonts/palettes.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Tests the built-in bitmap fonts, the code page table, the palettes and the text attribute
// decoder against fixed expected values. The tables are globals, so the fixture resets and refills
// them before each test, and the tests then read them directly or through the lookup functions.
// Glyph tests mostly pack the expanded pixels back into one byte per row, so that expected shapes
// can be written as short hex lists. Palette tests check the stored colours first, then how a page
// palette is filled for a mode and how an attribute picks its two colours from such a palette.
class fonts_palettes_test : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // The tables outlive the fixture object, so whatever an earlier test left in them is reset
        // before the three init calls fill them again.
        reset_fonts_layer();
        init_font_metrics();
        init_palettes();
        init_glyph_tables();
    }
};

// Row bytes of a glyph, leftmost pixel in the top bit, read back from the
// one-byte-per-pixel tables.
std::vector<std::uint8_t> glyph_rows(std::int32_t font, std::uint8_t code)
{
    // The font must be a built-in one: first_row is read below without a null check, and
    // builtin_glyph gives a null first_row for other numbers.
    const glyph_source g = builtin_glyph(font, code);
    std::vector<std::uint8_t> rows;
    for (std::int32_t y = 0; y < g.rows; ++y) {
        std::uint8_t bits = 0;
        for (std::int32_t x = 0; x < 8; ++x) {
            // Any non-zero pixel counts as set, so this helper does not pin the stored value.
            // Pixel x = 3 gives 0x80 >> 3 = 0x10. The row stride is 8 bytes even for fonts with a
            // pixel_repeat of 2, because the repeat is not applied to the table.
            bits = static_cast<std::uint8_t>(bits | (g.first_row[y * 8 + x] != 0 ? 0x80U >> x : 0U));
        }
        rows.push_back(bits);
    }
    return rows;
}

// The length of rows is part of the expectation: comparing vectors also fails when the font
// returns a different number of rows.
struct telling_glyph {
    const char* name;
    std::int32_t font;
    std::uint8_t code;
    std::vector<std::uint8_t> rows;
};

// Builds 16 rows with a on the even rows and b on the odd ones, which is the pattern of the shade
// glyphs.
std::vector<std::uint8_t> repeated(std::uint8_t a, std::uint8_t b)
{
    std::vector<std::uint8_t> rows;
    for (int i = 0; i < 8; ++i) {
        rows.push_back(a);
        rows.push_back(b);
    }
    return rows;
}

TEST_F(fonts_palettes_test, telling_glyphs_of_both_tables)
{
    const std::vector<std::uint8_t> full_16(16, 0xFF);
    // The half blocks split at row 7, not in the middle: the upper one fills rows 0 to 6 and the
    // lower one rows 7 to 15, so together they cover the cell without overlap.
    std::vector<std::uint8_t> lower_half(7, 0x00);
    lower_half.insert(lower_half.end(), 9, 0xFF);
    std::vector<std::uint8_t> upper_half(7, 0xFF);
    upper_half.insert(upper_half.end(), 9, 0x00);
    const telling_glyph cases[] = {
        {"A 8x16", 16, 65, {0x00, 0x00, 0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xFE, 0xC6, 0xC6, 0xC6, 0xC6, 0, 0, 0, 0}},
        {"A 8x8", 8, 65, {0x30, 0x78, 0xCC, 0xCC, 0xFC, 0xCC, 0xCC, 0x00}},
        {"g 8x16", 16, 103, {0, 0, 0, 0, 0, 0x76, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0x7C, 0x0C, 0xCC, 0x78, 0}},
        {"g 8x8", 8, 103, {0x00, 0x00, 0x76, 0xCC, 0xCC, 0x7C, 0x0C, 0xF8}},
        {"_ 8x16", 16, 95, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0}},
        {"smiling face 8x16", 16, 1, {0, 0, 0x7E, 0x81, 0xA5, 0x81, 0x81, 0xBD, 0x99, 0x81, 0x81, 0x7E, 0, 0, 0, 0}},
        {"smiling face 8x8", 8, 1, {0x7E, 0x81, 0xA5, 0x81, 0xBD, 0x99, 0x81, 0x7E}},
        {"light shade", 16, 176, repeated(0x11, 0x44)},
        {"medium shade", 16, 177, repeated(0x55, 0xAA)},
        {"dark shade", 16, 178, repeated(0xDD, 0x77)},
        {"full block 8x16", 16, 219, full_16},
        {"full block 8x8", 8, 219, std::vector<std::uint8_t>(8, 0xFF)},
        {"lower half block", 16, 220, lower_half},
        {"upper half block", 16, 223, upper_half},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(glyph_rows(c.font, c.code), c.rows) << c.name;
    }
}

TEST_F(fonts_palettes_test, blank_codes_and_the_letter_rows)
{
    for (const std::uint8_t code : {std::uint8_t{0}, std::uint8_t{32}, std::uint8_t{255}}) {
        for (const std::int32_t font : {8, 16}) {
            const std::vector<std::uint8_t> rows = glyph_rows(font, code);
            EXPECT_EQ(rows, std::vector<std::uint8_t>(rows.size(), 0)) << "code " << int{code} << " font " << font;
        }
    }
    for (std::uint8_t code = 'A'; code <= 'z'; ++code) {
        // Skips the six punctuation codes that lie between Z and a.
        if (code > 'Z' && code < 'a') {
            continue;
        }
        const std::vector<std::uint8_t> rows = glyph_rows(16, code);
        // The OR is zero only if all three rows are blank. Row 14 is left out because descenders
        // reach it, as the last 0x78 of the 8x16 g does.
        EXPECT_EQ(rows[0] | rows[1] | rows[15], 0) << "letter " << static_cast<char>(code);
    }
    for (const std::uint8_t code : {std::uint8_t{176}, std::uint8_t{177}, std::uint8_t{178}, std::uint8_t{219}}) {
        const std::vector<std::uint8_t> rows = glyph_rows(16, code);
        // Shades and the full block must touch the first and last row, or cells stacked above each
        // other would show a gap.
        EXPECT_NE(rows[0], 0) << int{code};
        EXPECT_NE(rows[15], 0) << int{code};
    }
}

TEST_F(fonts_palettes_test, the_tables_hold_one_byte_per_pixel_expanded_from_the_rows)
{
    for (std::size_t i = 0; i < font_8x16_pixels.size(); ++i) {
        // i / 8 picks the row byte and i % 8 the pixel from the left. Byte 8339 is in row byte
        // 1042 = 65 * 16 + 2, row 2 of A, and pixel 3 tests 0x10, which is set there, so 255 is
        // expected.
        const bool set = (glyph_rows_8x16[i / 8] & (0x80U >> (i % 8))) != 0;
        ASSERT_EQ(font_8x16_pixels[i], set ? 255 : 0) << "byte " << i;
    }
    for (std::size_t i = 0; i < font_8x8_pixels.size(); ++i) {
        const bool set = (glyph_rows_8x8[i / 8] & (0x80U >> (i % 8))) != 0;
        ASSERT_EQ(font_8x8_pixels[i], set ? 255 : 0) << "byte " << i;
    }
}

TEST_F(fonts_palettes_test, the_14_row_font_is_rows_1_to_14_of_the_16_row_glyph)
{
    std::vector<std::uint8_t> underscore(14, 0);
    // Row 12 here is row 13 of the 16-row glyph, since the 14-row font drops row 0.
    underscore[12] = 0xFF;
    EXPECT_EQ(glyph_rows(14, 95), underscore);
    EXPECT_EQ(glyph_rows(14, 219), std::vector<std::uint8_t>(14, 0xFF));
    // A 16-row glyph takes 16 * 8 = 128 bytes, and the extra 8 skip its first row. The 14-row font
    // therefore points into the 8x16 table and has no pixels of its own.
    EXPECT_EQ(builtin_glyph(14, 65).first_row, font_8x16_pixels.data() + 65 * 128 + 8);
}

// Code 1 is used because its offset shows the glyph size: 64 bytes for 8 rows, 128 for 16, and 128
// + 8 for the 14-row view. Code 0 would hide a wrong size.
struct glyph_source_case {
    std::int32_t font;
    std::int32_t rows;
    std::int32_t repeat;
    const std::uint8_t* first_row_of_code_1;
};

TEST_F(fonts_palettes_test, glyph_sources_and_metrics_by_font_number)
{
    // clang-format off
    const glyph_source_case cases[] = {
        {8, 8, 1, font_8x8_pixels.data() + 64},
        {9, 8, 2, font_8x8_pixels.data() + 64},
        {14, 14, 1, font_8x16_pixels.data() + 136},
        {15, 14, 2, font_8x16_pixels.data() + 136},
        {16, 16, 1, font_8x16_pixels.data() + 128},
        {17, 16, 2, font_8x16_pixels.data() + 128},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE("font " + std::to_string(c.font));
        const glyph_source g = builtin_glyph(c.font, 1);
        EXPECT_EQ(g.first_row, c.first_row_of_code_1);
        EXPECT_EQ(g.rows, c.rows);
        EXPECT_EQ(g.pixel_repeat, c.repeat);
        // The repeat widens a glyph but does not make it taller: font 9 is 16 pixels wide and
        // still 8 rows high.
        EXPECT_EQ(font_width(c.font), 8 * c.repeat);
        EXPECT_EQ(font_height(c.font), c.rows);
        EXPECT_EQ(font_flags(c.font), font_flag_text_page);
        EXPECT_TRUE(is_builtin_font(c.font));
    }
    std::int32_t filled = 0;
    for (std::int32_t font = 0; font < font_table_size; ++font) {
        filled += font_height(font) != 0 ? 1 : 0;
        EXPECT_EQ(font_metrics.font_handle_table[static_cast<std::size_t>(font)], 0);
    }
    // The six fonts above have a height, so a count of six proves that no other table entry has
    // one.
    EXPECT_EQ(filled, 6);
    // Numbers between, above and below the built-in ones, including a negative one, must give a
    // null glyph instead of a neighbouring font.
    for (const std::int32_t font : {0, 7, 10, 18, 32, 48, 49, -1}) {
        EXPECT_EQ(builtin_glyph(font, 65).first_row, nullptr) << font;
        EXPECT_FALSE(is_builtin_font(font)) << font;
    }
    EXPECT_EQ(font_height(49), 0);
}

TEST_F(fonts_palettes_test, code_page_to_unicode)
{
    const std::uint16_t symbols[31] = {0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8,
                                       0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA,
                                       0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, 0x2191,
                                       0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
    for (std::size_t c = 1; c <= 31; ++c) {
        // symbols starts at code 1, hence c - 1.
        EXPECT_EQ(codepage_to_unicode[c], symbols[c - 1]) << c;
    }
    // Codes 0 and 255 map to a space, in line with their blank glyphs.
    EXPECT_EQ(codepage_to_unicode[0], 0x20);
    EXPECT_EQ(codepage_to_unicode[255], 0x20);
    EXPECT_EQ(codepage_to_unicode[127], 0x2302);
    for (std::size_t c = 32; c <= 126; ++c) {
        EXPECT_EQ(codepage_to_unicode[c], c) << c;
    }
    EXPECT_EQ(codepage_to_unicode[128], 0x00C7);
    EXPECT_EQ(codepage_to_unicode[176], 0x2591);
    EXPECT_EQ(codepage_to_unicode[219], 0x2588);
    EXPECT_EQ(codepage_to_unicode[225], 0x00DF);
    EXPECT_EQ(codepage_to_unicode[254], 0x25A0);
}

struct colour_case {
    std::size_t entry;
    std::uint32_t colour;
};

TEST_F(fonts_palettes_test, palette_256_examples)
{
    // clang-format off
    const colour_case cases[] = {
        {0, 0xFF000000},
        {1, 0xFF0000AA},
        {6, 0xFFAA5500},
        {7, 0xFFAAAAAA},
        {8, 0xFF555555},
        {9, 0xFF5555FF},
        {14, 0xFFFFFF55},
        {15, 0xFFFFFFFF},
        {16, 0xFF000000},
        {17, 0xFF141414},
        {31, 0xFFFFFFFF},
        {32, 0xFF0000FF},
        {33, 0xFF4100FF},
        {56, 0xFF7D7DFF},
        {104, 0xFF000071},
        {128, 0xFF393971},
        {247, 0xFF2D3141},
    };
    // clang-format on
    for (const auto& c : cases) {
        EXPECT_EQ(palettes.palette_256[c.entry], c.colour) << "entry " << c.entry;
    }
    for (std::size_t entry = 248; entry < 256; ++entry) {
        EXPECT_EQ(palettes.palette_256[entry], 0xFF000000U) << "entry " << entry;
    }
    for (const std::uint32_t colour : palettes.palette_256) {
        // Every entry carries 0xFF in its top byte, the unused black ones at the end included.
        ASSERT_EQ(colour >> 24, 0xFFU);
    }
}

TEST_F(fonts_palettes_test, palette_64_and_the_mode_10_colours)
{
    // clang-format off
    const colour_case cases[] = {
        {0, 0xFF000000},
        {6, 0xFFAAAA00},
        {20, 0xFFAA5500},
        {56, 0xFF555555},
        {63, 0xFFFFFFFF},
    };
    // clang-format on
    for (const auto& c : cases) {
        // The expected colours follow the EGA bit layout: bits 0 to 2 add 0xAA to blue, green and
        // red, bits 3 to 5 add 0x55. Entry 20 has bits 2 and 4, so red is 0xAA and green 0x55.
        EXPECT_EQ(palettes.palette_64[c.entry], c.colour) << "entry " << c.entry;
    }
    const std::uint32_t levels[3] = {0x000000, 0x808080, 0xFFFFFF};
    for (std::size_t v = 0; v < 9; ++v) {
        // The 18 entries are two runs of nine over the pairs of three levels: the first run holds
        // v / 3, the second v % 3. For v = 5, entry 5 is 0x808080 and entry 14 is 0xFFFFFF. These
        // values have a zero top byte, unlike those of palette_256.
        EXPECT_EQ(palettes.mode10_colours[v], levels[v / 3]) << v;
        EXPECT_EQ(palettes.mode10_colours[9 + v], levels[v % 3]) << v;
    }
}

struct default_palette_case {
    std::int32_t mode;
    // Entries the mode sets, with their values.
    std::vector<std::pair<std::size_t, std::uint32_t>> entries;
};

TEST_F(fonts_palettes_test, default_page_palettes_by_mode)
{
    const auto& p = palettes;
    std::vector<std::pair<std::size_t, std::uint32_t>> sixteen;
    std::vector<std::pair<std::size_t, std::uint32_t>> all;
    for (std::size_t i = 0; i < 256; ++i) {
        (i < 16 ? sixteen : all).push_back({i, p.palette_256[i]});
    }
    // The loop put only entries 16 to 255 into all, so the first sixteen are added in front here.
    all.insert(all.begin(), sixteen.begin(), sixteen.end());
    std::vector<std::pair<std::size_t, std::uint32_t>> mode9;
    // Entry 6 takes colour 20, brown, instead of the 0xFFAAAA00 at number 6, and entries 8 to 15
    // take the bright numbers 56 to 63.
    const std::size_t mode9_numbers[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
    for (std::size_t i = 0; i < 16; ++i) {
        mode9.push_back({i, p.palette_64[mode9_numbers[i]]});
    }
    const default_palette_case cases[] = {
        {0, sixteen},
        {7, sixteen},
        {8, sixteen},
        {12, sixteen},
        {1, {{0, p.palette_256[0]}, {1, p.palette_256[3]}, {2, p.palette_256[5]}, {3, p.palette_256[7]}}},
        {2, {{0, 0x000000}, {1, 0xFFFFFF}}},
        {11, {{0, 0x000000}, {1, 0xFFFFFF}}},
        {9, mode9},
        {10, {{4, 0}, {5, 4}, {6, 6}, {7, 8}}},
        {13, all},
        {256, all},
        {32, {}},
    };
    // Entries that a mode does not set must keep this value, so comparing the whole palette also
    // catches stray writes. Mode 10 may change entries 4 to 7 only, and mode 32 nothing.
    constexpr std::uint32_t untouched = 0x12345678;
    for (const auto& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        std::vector<std::uint32_t> palette(256, untouched);
        apply_default_palette(palette.data(), c.mode);
        std::vector<std::uint32_t> expected(256, untouched);
        for (const auto& [entry, colour] : c.entries) {
            expected[entry] = colour;
        }
        EXPECT_EQ(palette, expected);
    }
}

// The low four bits of an attribute choose the foreground, bits 4 to 6 the background, and bit 7
// makes the text blink. 0x1F is colour 15 on colour 1.
struct attribute_case {
    std::uint8_t attribute;
    std::int32_t blink_phase;
    std::uint32_t foreground;
    std::uint32_t background;
};

TEST_F(fonts_palettes_test, attributes_to_colours)
{
    // clang-format off
    const attribute_case cases[] = {
        {0x07, 0, 0xFFAAAAAA, 0xFF000000},
        {0x07, 1, 0xFFAAAAAA, 0xFF000000},
        {0x1F, 0, 0xFFFFFFFF, 0xFF0000AA},
        {0x70, 0, 0xFF000000, 0xFFAAAAAA},
        {0xF0, 0, 0xFF000000, 0xFFAAAAAA},
        {0xF0, 1, 0xFFAAAAAA, 0xFFAAAAAA},
        {0x87, 0, 0xFFAAAAAA, 0xFF000000},
        {0x87, 1, 0xFF000000, 0xFF000000},
    };
    // clang-format on
    for (const auto& c : cases) {
        // In phase 1 a blinking cell draws its foreground in the background colour, so 0xF0
        // becomes grey on grey. Without bit 7 the phase changes nothing, as the two 0x07 cases
        // show.
        const text_colours colours = attribute_colours(c.attribute, c.blink_phase, palettes.palette_256.data());
        EXPECT_EQ(colours.foreground, c.foreground) << std::hex << int{c.attribute} << " phase " << c.blink_phase;
        EXPECT_EQ(colours.background, c.background) << std::hex << int{c.attribute} << " phase " << c.blink_phase;
    }
    // Bit 7 does not count towards the background: 0xF0 gives 7, not 15.
    EXPECT_EQ(attribute_colour_indexes(0xF0, 0).background, 7U);
    std::uint32_t page_palette[256] = {};
    // A colour found nowhere in palette_256 proves that the lookup uses the palette passed in, not
    // the global one.
    page_palette[7] = 0xFF010203;
    EXPECT_EQ(attribute_colours(0x07, 0, page_palette).foreground, 0xFF010203U);
}

} // namespace
