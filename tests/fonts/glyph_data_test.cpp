#include "runtime/fonts/glyph_data.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Rows of glyph code in a table of rows_per_glyph rows.
template <std::size_t n>
std::vector<std::uint8_t> glyph(const std::array<std::uint8_t, n>& table, int code, int rows_per_glyph)
{
    const auto first = table.begin() + static_cast<std::ptrdiff_t>(code * rows_per_glyph);
    return {first, first + rows_per_glyph};
}

std::vector<std::uint8_t> glyph_8x16(int code)
{
    return glyph(glyph_rows_8x16, code, 16);
}

std::vector<std::uint8_t> glyph_8x8(int code)
{
    return glyph(glyph_rows_8x8, code, 8);
}

std::vector<std::uint8_t> hex_rows(const std::string& text)
{
    std::vector<std::uint8_t> rows;
    std::istringstream in(text);
    unsigned value = 0;
    while (in >> std::hex >> value) {
        rows.push_back(static_cast<std::uint8_t>(value));
    }
    return rows;
}

std::string repeat(const std::string& text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += text;
    }
    return out;
}

struct glyph_case {
    int code;
    int height;
    std::string rows;
};

template <std::size_t n> void expect_glyph_rows(const glyph_case (&cases)[n])
{
    for (const auto& c : cases) {
        const auto actual = c.height == 16 ? glyph_8x16(c.code) : glyph_8x8(c.code);
        const auto wanted = hex_rows(c.rows);
        ASSERT_EQ(wanted.size(), static_cast<std::size_t>(c.height));
        for (std::size_t row = 0; row < wanted.size(); ++row) {
            EXPECT_EQ(actual[row], wanted[row]) << "code " << c.code << ", 8x" << c.height << ", row " << row;
        }
    }
}

TEST(glyph_data, named_glyphs_have_their_exact_rows)
{
    const glyph_case cases[] = {
        {65, 16, "00 00 10 38 6C C6 C6 FE C6 C6 C6 C6 00 00 00 00"},
        {65, 8, "30 78 CC CC FC CC CC 00"},
        {103, 16, "00 00 00 00 00 76 CC CC CC CC CC 7C 0C CC 78 00"},
        {103, 8, "00 00 76 CC CC 7C 0C F8"},
        {95, 16, "00 00 00 00 00 00 00 00 00 00 00 00 00 FF 00 00"},
        {1, 16, "00 00 7E 81 A5 81 81 BD 99 81 81 7E 00 00 00 00"},
        {1, 8, "7E 81 A5 81 BD 99 81 7E"},
        {176, 16, repeat("11 44 ", 8)},
        {177, 16, repeat("55 AA ", 8)},
        {178, 16, repeat("DD 77 ", 8)},
        {219, 16, repeat("FF ", 16)},
        {219, 8, repeat("FF ", 8)},
        {220, 16, repeat("00 ", 7) + repeat("FF ", 9)},
        {223, 16, repeat("FF ", 7) + repeat("00 ", 9)},
    };
    expect_glyph_rows(cases);
}

// Glyphs that VGA-like fonts draw otherwise: the six that the generator
// writes over the console fonts, then letters of the program's own screen.
TEST(glyph_data, glyphs_drawn_as_the_vga_rom_draws_them)
{
    const glyph_case cases[] = {
        {0x2D, 16, "00 00 00 00 00 00 00 FE 00 00 00 00 00 00 00 00"}, // minus
        {0x30, 16, "00 00 3C 66 C3 C3 DB DB C3 C3 66 3C 00 00 00 00"}, // zero
        {0x40, 16, "00 00 00 7C C6 C6 DE DE DE DC C0 7C 00 00 00 00"}, // at sign
        {0xF4, 16, "00 00 0E 1B 1B 18 18 18 18 18 18 18 18 18 18 18"}, // top half integral
        {0xE1, 8, "00 78 CC F8 CC F8 C0 C0"},                          // sharp s
        {0xE2, 8, "00 FC CC C0 C0 C0 C0 00"},                          // capital gamma
        {'m', 16, "00 00 00 00 00 E6 FF DB DB DB DB DB 00 00 00 00"},
        {'v', 16, "00 00 00 00 00 C3 C3 C3 C3 66 3C 18 00 00 00 00"},
        {'M', 16, "00 00 C3 E7 FF FF DB C3 C3 C3 C3 C3 00 00 00 00"},
        {'W', 16, "00 00 C3 C3 C3 C3 C3 DB DB FF 66 66 00 00 00 00"},
        {'|', 16, "00 00 18 18 18 18 00 18 18 18 18 18 00 00 00 00"},
        {'0', 8, "7C C6 CE DE F6 E6 7C 00"},
        {'U', 8, "CC CC CC CC CC CC FC 00"},
    };
    expect_glyph_rows(cases);
}

TEST(glyph_data, blank_codes_are_blank_in_both_tables)
{
    for (int code : {0, 32, 255}) {
        for (auto row : glyph_8x16(code)) {
            EXPECT_EQ(row, 0) << "8x16 code " << code;
        }
        for (auto row : glyph_8x8(code)) {
            EXPECT_EQ(row, 0) << "8x8 code " << code;
        }
    }
}

TEST(glyph_data, every_other_code_draws_something)
{
    for (int code = 1; code < 255; ++code) {
        if (code == 32) {
            continue;
        }
        const auto tall = glyph_8x16(code);
        const auto small = glyph_8x8(code);
        EXPECT_NE(std::vector<std::uint8_t>(16, 0), tall) << "8x16 code " << code << " is blank";
        EXPECT_NE(std::vector<std::uint8_t>(8, 0), small) << "8x8 code " << code << " is blank";
    }
}

// The 14-row font is rows 1-14 of the 8x16 glyph.
TEST(glyph_data, fourteen_row_cells_keep_the_underline_and_the_full_block)
{
    const auto underline = glyph_8x16(95);
    for (std::size_t row = 0; row < 16; ++row) {
        EXPECT_EQ(underline[row], row == 13 ? 0xFF : 0x00) << "row " << row;
    }
    for (auto row : glyph_8x16(219)) {
        EXPECT_EQ(row, 0xFF);
    }
}

TEST(glyph_data, letters_keep_to_rows_two_to_fourteen)
{
    for (int code = 0; code < 256; ++code) {
        const bool letter = (code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z');
        if (!letter) {
            continue;
        }
        const auto rows = glyph_8x16(code);
        EXPECT_EQ(rows[0] | rows[1] | rows[15], 0) << "letter " << static_cast<char>(code);
    }
}

TEST(glyph_data, full_height_glyphs_reach_the_top_and_bottom_rows)
{
    // Inverse bullet and circle, the shades, the full block and the half blocks.
    for (int code : {8, 10, 176, 177, 178, 219, 221, 222}) {
        const auto rows = glyph_8x16(code);
        EXPECT_NE(rows[0], 0) << "code " << code;
        EXPECT_NE(rows[15], 0) << "code " << code;
    }
    EXPECT_NE(glyph_8x16(220)[15], 0);
    EXPECT_NE(glyph_8x16(223)[0], 0);
}

// Arms of a box-drawing piece: 0 none, 1 single line, 2 double line.
struct box_case {
    int code;
    int up;
    int down;
    int left;
    int right;
};

constexpr box_case box_pieces[] = {
    {179, 1, 1, 0, 0}, // light vertical
    {180, 1, 1, 1, 0}, // light vertical and left
    {181, 1, 1, 2, 0}, // vertical single and left double
    {182, 2, 2, 1, 0}, // vertical double and left single
    {183, 0, 2, 1, 0}, // down double and left single
    {184, 0, 1, 2, 0}, // down single and left double
    {185, 2, 2, 2, 0}, // double vertical and left
    {186, 2, 2, 0, 0}, // double vertical
    {187, 0, 2, 2, 0}, // double down and left
    {188, 2, 0, 2, 0}, // double up and left
    {189, 2, 0, 1, 0}, // up double and left single
    {190, 1, 0, 2, 0}, // up single and left double
    {191, 0, 1, 1, 0}, // light down and left
    {192, 1, 0, 0, 1}, // light up and right
    {193, 1, 0, 1, 1}, // light up and horizontal
    {194, 0, 1, 1, 1}, // light down and horizontal
    {195, 1, 1, 0, 1}, // light vertical and right
    {196, 0, 0, 1, 1}, // light horizontal
    {197, 1, 1, 1, 1}, // light vertical and horizontal
    {198, 1, 1, 0, 2}, // vertical single and right double
    {199, 2, 2, 0, 1}, // vertical double and right single
    {200, 2, 0, 0, 2}, // double up and right
    {201, 0, 2, 0, 2}, // double down and right
    {202, 2, 0, 2, 2}, // double up and horizontal
    {203, 0, 2, 2, 2}, // double down and horizontal
    {204, 2, 2, 0, 2}, // double vertical and right
    {205, 0, 0, 2, 2}, // double horizontal
    {206, 2, 2, 2, 2}, // double vertical and horizontal
    {207, 1, 0, 2, 2}, // up single and horizontal double
    {208, 2, 0, 1, 1}, // up double and horizontal single
    {209, 0, 1, 2, 2}, // down single and horizontal double
    {210, 0, 2, 1, 1}, // down double and horizontal single
    {211, 2, 0, 0, 1}, // up double and right single
    {212, 1, 0, 0, 2}, // up single and right double
    {213, 0, 1, 0, 2}, // down single and right double
    {214, 0, 2, 0, 1}, // down double and right single
    {215, 2, 2, 1, 1}, // vertical double and horizontal single
    {216, 1, 1, 2, 2}, // vertical single and horizontal double
    {217, 1, 0, 1, 0}, // light up and left
    {218, 0, 1, 0, 1}, // light down and right
};
static_assert(std::size(box_pieces) == 40);

// Rows (as a bit set) where a glyph has its pixel in the given column bit.
std::uint32_t rows_with(const std::vector<std::uint8_t>& rows, std::uint8_t bit)
{
    std::uint32_t set = 0;
    for (std::size_t row = 0; row < rows.size(); ++row) {
        if (rows[row] & bit) {
            set |= 1U << row;
        }
    }
    return set;
}

// Neighbouring pieces join only when every table crosses the cell edge in
// the same places: vertical lines in columns 3-4 (single) or 2-3 and 5-6
// (double); a single horizontal line on row 7 of 16 (4 of 8), a double one
// on rows 5 and 7 (2 and 4), its lower line level with the single one.
void expect_box_pieces_join(int height)
{
    const std::uint8_t columns[] = {0x00, 0x18, 0x36};
    const std::uint32_t rows_16[] = {0, 1U << 7, (1U << 5) | (1U << 7)};
    const std::uint32_t rows_8[] = {0, 1U << 4, (1U << 2) | (1U << 4)};
    const auto* rows = height == 16 ? rows_16 : rows_8;
    for (const auto& piece : box_pieces) {
        const auto g = height == 16 ? glyph_8x16(piece.code) : glyph_8x8(piece.code);
        EXPECT_EQ(g.front(), columns[piece.up]) << "8x" << height << " code " << piece.code << " top row";
        EXPECT_EQ(g.back(), columns[piece.down]) << "8x" << height << " code " << piece.code << " bottom row";
        EXPECT_EQ(rows_with(g, 0x80), rows[piece.left]) << "8x" << height << " code " << piece.code << " left edge";
        EXPECT_EQ(rows_with(g, 0x01), rows[piece.right]) << "8x" << height << " code " << piece.code << " right edge";
    }
}

TEST(glyph_data, box_pieces_join_their_neighbours)
{
    expect_box_pieces_join(16);
    expect_box_pieces_join(8);
}

TEST(codepage_to_unicode, control_codes_show_their_symbols)
{
    const std::uint16_t symbols[] = {
        0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642,
        0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC,
        0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    };
    static_assert(std::size(symbols) == 31);
    for (std::size_t code = 1; code <= 31; ++code) {
        EXPECT_EQ(codepage_to_unicode[code], symbols[code - 1]) << "code " << code;
    }
}

TEST(codepage_to_unicode, maps_the_other_codes_as_code_page_437)
{
    struct point_case {
        std::size_t code;
        std::uint16_t point;
    };
    // clang-format off
    const point_case cases[] = {
        {0, 0x0020},
        {127, 0x2302},
        {255, 0x0020},
        {128, 0x00C7},
        {129, 0x00FC},
        {155, 0x00A2},
        {158, 0x20A7},
        {169, 0x2310},
        {176, 0x2591},
        {179, 0x2502},
        {205, 0x2550},
        {219, 0x2588},
        {224, 0x03B1},
        {225, 0x00DF},
        {230, 0x00B5},
        {236, 0x221E},
        {249, 0x2219},
        {250, 0x00B7},
        {253, 0x00B2},
        {254, 0x25A0},
    };
    // clang-format on
    for (const auto& c : cases) {
        EXPECT_EQ(codepage_to_unicode[c.code], c.point) << "code " << c.code;
    }
    for (std::size_t code = 32; code <= 126; ++code) {
        EXPECT_EQ(codepage_to_unicode[code], code) << "ASCII code " << code;
    }
}

// The committed model files draw every glyph with '#' and '.': a line
// "glyph CODE U+POINT" and then the glyph's rows.
struct model_glyph {
    int code = -1;
    unsigned point = 0;
    std::vector<std::uint8_t> rows;
};

std::vector<model_glyph> read_model(const std::string& name)
{
    std::ifstream in(std::string(AGE_MODEL_DIR) + "/" + name);
    std::vector<model_glyph> glyphs;
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("glyph ", 0) == 0) {
            model_glyph g;
            std::istringstream header(line.substr(6));
            std::string point;
            header >> g.code >> point;
            g.point = static_cast<unsigned>(std::stoul(point.substr(2), nullptr, 16));
            glyphs.push_back(g);
        } else if (!glyphs.empty() && line.size() == 8 && line.find_first_not_of("#.") == std::string::npos) {
            std::uint8_t row = 0;
            for (char pixel : line) {
                row = static_cast<std::uint8_t>((row << 1) | (pixel == '#' ? 1 : 0));
            }
            glyphs.back().rows.push_back(row);
        }
    }
    return glyphs;
}

void expect_table_matches_model(const std::string& name, int height)
{
    const auto model = read_model(name);
    ASSERT_EQ(model.size(), 256U) << name << " could not be read or is incomplete";
    for (int code = 0; code < 256; ++code) {
        const auto index = static_cast<std::size_t>(code);
        const auto& g = model[index];
        ASSERT_EQ(g.code, code) << name;
        EXPECT_EQ(g.point, codepage_to_unicode[index]) << name << " code " << code;
        ASSERT_EQ(g.rows.size(), static_cast<std::size_t>(height)) << name << " code " << code;
        const auto table = height == 16 ? glyph_8x16(code) : glyph_8x8(code);
        for (std::size_t row = 0; row < g.rows.size(); ++row) {
            EXPECT_EQ(table[row], g.rows[row]) << name << " code " << code << " row " << row;
        }
    }
}

TEST(glyph_data, tables_match_the_model_files)
{
    expect_table_matches_model("glyphs_8x16.txt", 16);
    expect_table_matches_model("glyphs_8x8.txt", 8);
}

} // namespace
