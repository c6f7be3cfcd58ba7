// The program's icon as a person sees it: in the menu's files (share/icons)
// the program's screen, a typed year and an age in the program's own VGA
// font, read back with the glyph table; crisp at every size; and the
// window's two icons the same pictures as the menu's at 16 and 32 pixels.
#include "runtime/core/window_icon_art.h"
#include "runtime/fonts/glyph_data.h"
#include "tests/support/png_file.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace {

std::string icon_file(int size)
{
    return std::string(AGE_ICON_DIR) + "/" + std::to_string(size) + "x" + std::to_string(size) +
           "/apps/age-calculator.png";
}

png_picture icon_of_size(int size)
{
    png_picture picture;
    std::string why;
    EXPECT_TRUE(read_png(icon_file(size), picture, why)) << why;
    EXPECT_EQ(picture.width, size);
    EXPECT_EQ(picture.height, size);
    return picture;
}

// The monitor's screen: the rectangle its black pixels span.
struct screen_box {
    int left = 0;
    int top = 0;
    int right = -1;
    int bottom = -1;

    bool holds(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
};

screen_box black_screen(const png_picture& p)
{
    screen_box box{p.width, p.height, -1, -1};
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            if (p.pixels[static_cast<std::size_t>(y * p.width + x)] == 0xFF000000U) {
                box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x), std::max(box.bottom, y)};
            }
        }
    }
    return box;
}

// The character whose 8x16 glyph the cell at left, top shows on the screen
// with each glyph pixel as scale x scale pixels of ink (any other colour is
// background), or 0 when none does. The part of a cell beyond the screen
// must be blank in the glyph.
char glyph_at(const png_picture& p, const screen_box& screen, int left, int top, int scale, std::uint32_t ink)
{
    for (int code = 32; code < 127; ++code) {
        bool same = true;
        for (int gy = 0; gy < 16 && same; ++gy) {
            const std::uint8_t bits = glyph_rows_8x16[static_cast<std::size_t>(code * 16 + gy)];
            for (int gx = 0; gx < 8 && same; ++gx) {
                const bool set = (bits & (0x80 >> gx)) != 0;
                for (int d = 0; d < scale * scale && same; ++d) {
                    const int x = left + gx * scale + d % scale;
                    const int y = top + gy * scale + d / scale;
                    if (!screen.holds(x, y)) {
                        same = !set;
                    } else {
                        same = set == (p.pixels[static_cast<std::size_t>(y * p.width + x)] == ink);
                    }
                }
            }
        }
        if (same) {
            return static_cast<char>(code);
        }
    }
    return 0;
}

struct icon_text {
    int size;
    int scale;
    std::vector<std::string> lines;
};

constexpr std::uint32_t light_grey = 0xFFAAAAAAU;
constexpr std::uint32_t white = 0xFFFFFFFFU;

// The first line in the text's light grey, the age in white (a one-line
// text is the age alone).
const icon_text icon_texts[] = {
    {256, 4, {"? 1990", " 24"}},
    {128, 2, {"? 1990", " 24"}},
    {64, 1, {"? 1990", " 24"}},
    {48, 1, {"1990", " 24"}},
    {32, 1, {"24"}},
};

// Whether the lines stand cell after cell, row under row, from left, top.
bool text_at(const png_picture& p, const screen_box& screen, const icon_text& t, int left, int top)
{
    for (std::size_t row = 0; row < t.lines.size(); ++row) {
        const std::uint32_t ink = row + 1 == t.lines.size() ? white : light_grey;
        const std::string& line = t.lines[row];
        for (std::size_t column = 0; column < line.size(); ++column) {
            const int x = left + static_cast<int>(column) * 8 * t.scale;
            const int y = top + static_cast<int>(row) * 16 * t.scale;
            if (glyph_at(p, screen, x, y, t.scale, ink) != line[column]) {
                return false;
            }
        }
    }
    return true;
}

TEST(window_icons, each_icon_shows_a_typed_year_and_an_age_in_the_programs_font)
{
    for (const auto& t : icon_texts) {
        const png_picture p = icon_of_size(t.size);
        const screen_box screen = black_screen(p);
        bool found = false;
        for (int top = -2 * t.scale; top < t.size && !found; ++top) {
            for (int left = 0; left < t.size && !found; ++left) {
                found = text_at(p, screen, t, left, top);
            }
        }
        std::string text;
        for (const auto& line : t.lines) {
            text += (text.empty() ? "\"" : " / \"") + line + "\"";
        }
        EXPECT_TRUE(found) << t.size << " pixels: the screen does not read " << text;
    }
}

// Crisp: only the palette's colours, every pixel opaque or clear, none
// blended between them.
TEST(window_icons, every_size_is_drawn_in_whole_pixels_of_the_palette)
{
    std::set<std::uint32_t> palette;
    for (const auto& colour : window_icon_palette) {
        palette.insert(colour.argb);
    }
    for (const int size : {16, 32, 48, 64, 128, 256}) {
        const png_picture p = icon_of_size(size);
        int others = 0;
        for (const std::uint32_t pixel : p.pixels) {
            others += palette.count(pixel) == 0 ? 1 : 0;
        }
        EXPECT_EQ(others, 0) << size << " pixels";
    }
}

TEST(window_icons, the_windows_icons_are_the_menus_icon_at_16_and_32_pixels)
{
    ASSERT_EQ(window_icon_art[0].size, 16);
    ASSERT_EQ(window_icon_art[1].size, 32);
    for (const auto& art : window_icon_art) {
        const png_picture p = icon_of_size(art.size);
        int differing = 0;
        for (int i = 0; i < art.size * art.size && static_cast<std::size_t>(i) < p.pixels.size(); ++i) {
            std::uint32_t colour = 0x12345678U;
            for (const auto& entry : window_icon_palette) {
                colour = entry.letter == art.letters[i] ? entry.argb : colour;
            }
            differing += colour != p.pixels[static_cast<std::size_t>(i)] ? 1 : 0;
        }
        EXPECT_EQ(differing, 0) << art.size << " pixels";
    }
}

} // namespace
