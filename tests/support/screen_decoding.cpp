/*
 * Turns the pixels of a text screen back into characters by packing each cell into 16 row bytes
 * and looking them up in a map made from the glyph table. A frame inside a larger picture goes
 * through sample_frame first, whose result has the exact size decode_screen demands; ink_of can
 * sharpen smoothed samples in between. Colours are compared without their top byte, and
 * palette_rgb fills the shared palette on first use, so no caller has to set it up.
 */
#include "tests/support/screen_decoding.h"

#include "runtime/fonts/glyph_data.h"
#include "runtime/fonts/palettes.h"

#include <algorithm>
#include <cstddef>
#include <map>

namespace {

using glyph_pattern = std::array<std::uint8_t, 16>;

// Glyph rows to character code; printable ASCII wins where glyphs repeat.
// With cursor_row set, row 14 reads as full, as in the cell under the text
// cursor.
std::map<glyph_pattern, char> glyph_code_map(bool cursor_row)
{
    std::map<glyph_pattern, char> m;
    auto add = [&m, cursor_row](int code) {
        glyph_pattern p{};
        for (int r = 0; r < 16; ++r) {
            p[static_cast<std::size_t>(r)] = glyph_rows_8x16[static_cast<std::size_t>(code * 16 + r)];
        }
        if (cursor_row) {
            p[14] = 0xFF;
        }
        // Codes 0 and 255 are stored as a space, so such a cell adds no NUL or odd byte to the
        // text.
        const bool blank = code == 0 || code == 255;
        m.emplace(p, blank ? ' ' : static_cast<char>(code));
    };
    // The order of the two loops matters: emplace keeps the first entry for a pattern, so the
    // second pass only adds patterns that printable ASCII has not taken.
    for (int code = 32; code < 127; ++code) {
        add(code);
    }
    for (int code = 0; code < 256; ++code) {
        add(code);
    }
    return m;
}

char decode_cell(const std::vector<std::uint32_t>& pixels, int column, int row)
{
    // Both maps are built once, on the first cell decoded, and reused after that.
    static const std::map<glyph_pattern, char> plain = glyph_code_map(false);
    static const std::map<glyph_pattern, char> under_cursor = glyph_code_map(true);
    const std::uint32_t black = palette_rgb(0);
    glyph_pattern p{};
    for (int y = 0; y < 16; ++y) {
        std::uint8_t bits = 0;
        for (int x = 0; x < 8; ++x) {
            const std::uint32_t pixel = pixels[static_cast<std::size_t>((row * 16 + y) * 640 + column * 8 + x)];
            if ((pixel & 0xFFFFFFU) != black) {
                // The leftmost pixel is the high bit: ink at x 0 and 7 alone gives 0x81.
                bits = static_cast<std::uint8_t>(bits | 0x80U >> x);
            }
        }
        p[static_cast<std::size_t>(y)] = bits;
    }
    // The plain map goes first, because with row 14 forced full, glyphs that differ only there
    // share one pattern and the exact character is lost.
    if (auto it = plain.find(p); it != plain.end()) {
        return it->second;
    }
    if (auto it = under_cursor.find(p); it != under_cursor.end()) {
        return it->second;
    }
    return '?';
}

} // namespace

std::array<std::string, screen_rows> decode_screen(const std::vector<std::uint32_t>& pixels)
{
    std::array<std::string, screen_rows> rows{};
    // A frame of another size gives 25 empty strings, not rows of spaces, and keeps decode_cell's
    // unchecked indexing in range.
    if (pixels.size() != 640U * 400U) {
        return rows;
    }
    for (int row = 0; row < screen_rows; ++row) {
        std::string& text = rows[static_cast<std::size_t>(row)];
        for (int column = 0; column < screen_columns; ++column) {
            text += decode_cell(pixels, column, row);
        }
    }
    return rows;
}

std::vector<std::uint32_t> sample_frame(const std::vector<std::uint32_t>& picture, int picture_width,
                                        frame_placement placement)
{
    std::vector<std::uint32_t> frame(640U * 400U);
    const int picture_height = picture_width > 0 ? static_cast<int>(picture.size()) / picture_width : 0;
    for (int y = 0; y < 400; ++y) {
        // The half aims at the centre of the scaled area: at height 800, frame row 0 reads picture
        // row 1 and row 1 reads row 3, both counted from top.
        const int py = placement.top + static_cast<int>((y + 0.5) * placement.height / 400.0);
        for (int x = 0; x < 640; ++x) {
            const int px = placement.left + static_cast<int>((x + 0.5) * placement.width / 640.0);
            const bool inside = px >= 0 && px < picture_width && py >= 0 && py < picture_height;
            // Samples beyond the picture become magenta, which decode_cell takes as ink, so a
            // misplaced frame does not pass for blank.
            frame[static_cast<std::size_t>(y * 640 + x)] =
                inside ? picture[static_cast<std::size_t>(py * picture_width + px)] & 0xFFFFFFU : 0xFF00FFU;
        }
    }
    return frame;
}

std::vector<std::uint32_t> ink_of(const std::vector<std::uint32_t>& pixels)
{
    // Half the brightest channel of the text colour.
    const std::uint32_t text = palette_rgb(7);
    const std::uint32_t half = std::max({text >> 16 & 0xFFU, text >> 8 & 0xFFU, text & 0xFFU}) / 2;
    std::vector<std::uint32_t> ink(pixels.size());
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const std::uint32_t p = pixels[i];
        // Taking the brightest channel lets a strongly coloured pixel count as ink too. With a
        // text grey of 170 per channel, half is 85: a pixel at 85 turns black, one at 86 grey.
        const std::uint32_t brightest = std::max({p >> 16 & 0xFFU, p >> 8 & 0xFFU, p & 0xFFU});
        ink[i] = brightest > half ? text : palette_rgb(0);
    }
    return ink;
}

int blended_pixels(const std::vector<std::uint32_t>& picture)
{
    const std::uint32_t background = palette_rgb(0);
    const std::uint32_t text = palette_rgb(7);
    int blended = 0;
    for (const std::uint32_t p : picture) {
        blended += (p & 0xFFFFFFU) != background && (p & 0xFFFFFFU) != text ? 1 : 0;
    }
    return blended;
}

int lit_outside(const std::vector<std::uint32_t>& picture, int width, frame_placement placement)
{
    int lit = 0;
    for (std::size_t i = 0; i < picture.size(); ++i) {
        // The width must be positive for a picture with pixels, since it divides the index into
        // column and row.
        const int x = static_cast<int>(i % static_cast<std::size_t>(width));
        const int y = static_cast<int>(i / static_cast<std::size_t>(width));
        const bool inside = x >= placement.left && x < placement.left + placement.width && y >= placement.top &&
                            y < placement.top + placement.height;
        lit += !inside && (picture[i] & 0xFFFFFFU) != 0 ? 1 : 0;
    }
    return lit;
}

std::uint32_t palette_rgb(int index)
{
    // The static's initialiser runs init_palettes once, before the first read below; index must
    // lie within palette_256.
    static const bool filled = [] {
        init_palettes();
        return true;
    }();
    static_cast<void>(filled);
    return palettes.palette_256[static_cast<std::size_t>(index)] & 0xFFFFFFU;
}

std::string right_trimmed(const std::string& s)
{
    // Only spaces are cut; an empty or all-space string finds no position and gives an empty one.
    const std::size_t end = s.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}
