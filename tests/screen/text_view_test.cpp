// Clearing, the view region, the cursor statement, print zones, and text on
// graphics images.
#include "runtime/base/conventional_memory.h"
#include "runtime/base/runtime_flags.h"
#include "runtime/fonts/fonts.h"
#include "runtime/screen/images.h"
#include "runtime/screen/text_output.h"
#include "tests/support/screen_fixture.h"

#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace {

using text_view_test = screen_test;

// The code of the pending runtime error, 0 for none. The refused calls in these tests all give 5.
std::uint32_t pending()
{
    return runtime_flags.pending_error.load();
}

// Needed between refused calls: an error left standing would pass for the next call's error and
// would keep text from printing.
void clear_error()
{
    runtime_flags.pending_error.store(0);
    runtime_flags.checkpoint_requested.store(0);
}

void print(const std::string& text, std::int32_t newline)
{
    print_string(test_string(text), newline);
}

// Rows 1 to 25 hold 'a' to 'y' in column 1.
void letter_rows()
{
    image_record& page = destination_record();
    for (std::int32_t row = 1; row <= 25; ++row) {
        // Writes character bytes only, two bytes apart per cell; the attributes keep the value the
        // fresh page gave them.
        page.pixels[(row - 1) * 160] = static_cast<std::uint8_t>('a' + row - 1);
    }
}

struct clear_case {
    const char* name;
    std::int32_t area;
    std::int32_t colour;
    // Which arguments the call passes: 1 for the area, 2 for the colour. An argument whose bit is
    // missing counts as left out, which for the area is not the same as 0.
    std::int32_t given;
    std::set<std::int32_t> cleared;
    std::uint8_t attribute;
};

TEST_F(text_view_test, clear_screen_clears_the_rows_of_its_area_and_homes_the_cursor)
{
    std::set<std::int32_t> all;
    for (std::int32_t row = 1; row <= 25; ++row) {
        all.insert(row);
    }
    // The view is rows 5 to 10. Without an area, the view and row 25 are cleared; area 0 clears
    // the whole page, 2 the view alone, and 1 nothing on a text page. Colour 1 becomes the
    // background under foreground 7, giving 0x17.
    const clear_case cases[] = {
        {"no area", 0, 0, 0, {5, 6, 7, 8, 9, 10, 25}, 0x07},
        {"area 0", 0, 0, 1, all, 0x07},
        {"area 1", 1, 0, 1, {}, 0x07},
        {"area 2", 2, 0, 1, {5, 6, 7, 8, 9, 10}, 0x07},
        {"colour 1", 0, 1, 2, {5, 6, 7, 8, 9, 10, 25}, 0x17},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        build_test_screen();
        letter_rows();
        image_record& page = destination_record();
        page.view_top = 5;
        page.view_bottom = 10;
        // Cursor, deferred break and draw scale all start away from their reset values, so that a
        // reset that did not happen is noticed.
        page.cursor_column = 7;
        page.cursor_row = 8;
        page.pending_newline = 1;
        page.draw_scale = 4.0;
        clear_screen(c.area, c.colour, c.given);
        ASSERT_EQ(pending(), 0U);
        for (std::int32_t row = 1; row <= 25; ++row) {
            const bool cleared = c.cleared.count(row) != 0;
            EXPECT_EQ(cell_character(2, 1, row), cleared ? ' ' : 'a' + row - 1) << "row " << row;
            // Column 80 is checked as well as column 1, to show that a row is blanked over its
            // full width.
            EXPECT_EQ(cell_attribute(2, 80, row), cleared ? c.attribute : 0x07) << "row " << row;
        }
        // The cursor goes to the top row of the view, not to row 1, even for area 1, which clears
        // no text.
        EXPECT_EQ(page.cursor_row.load(), 5);
        EXPECT_EQ(page.cursor_column.load(), 1);
        EXPECT_EQ(page.pending_newline.load(), 0);
        EXPECT_EQ(page.draw_scale, 1.0);
    }
}

// The form feed acts like a clear without an area: the x on row 1 goes, row 25 outside the view is
// blanked too, and y is printed at the home position.
TEST_F(text_view_test, a_form_feed_clears_the_view_and_the_last_row)
{
    letter_rows();
    print("x\x0cy", 0);
    EXPECT_EQ(page_row(2, 1), "y");
    EXPECT_EQ(page_row(2, 24), "");
    EXPECT_EQ(page_row(2, 25), "");
}

TEST_F(text_view_test, bad_clear_arguments_change_nothing)
{
    image_record& page = destination_record();
    page.cursor_row = 8;
    clear_screen(3, 0, 1);
    EXPECT_EQ(pending(), 5U);
    // Without this the second check would pass on the error left by the first call.
    clear_error();
    clear_screen(0, 0x10000, 2);
    EXPECT_EQ(pending(), 5U);
    EXPECT_EQ(page.cursor_row.load(), 8);
}

TEST_F(text_view_test, set_view_print_sets_the_region_and_homes_the_cursor)
{
    image_record& page = destination_record();
    page.cursor_column = 9;
    page.cursor_row = 9;
    page.pending_newline = 1;
    set_view_print(3, 7, 1);
    EXPECT_EQ(page.view_top, 3);
    EXPECT_EQ(page.view_bottom, 7);
    EXPECT_EQ(page.cursor_row.load(), 3);
    EXPECT_EQ(page.cursor_column.load(), 1);
    EXPECT_EQ(page.pending_newline.load(), 0);
    // With no range given the view covers all 25 rows, one more than the view of a fresh page,
    // which ends at row 24.
    set_view_print(0, 0, 0);
    EXPECT_EQ(page.view_top, 1);
    EXPECT_EQ(page.view_bottom, 25);
    EXPECT_EQ(page.cursor_row.load(), 1);
    struct bad_range {
        std::int32_t top;
        std::int32_t bottom;
    };
    // A top below 1, a bottom above the top, and a bottom past the last row.
    for (const bad_range b : {bad_range{0, 5}, bad_range{5, 4}, bad_range{1, 26}}) {
        // Row 6 is not the top of the view, so a refused call that still homed the cursor would be
        // caught.
        page.cursor_row = 6;
        set_view_print(b.top, b.bottom, 1);
        EXPECT_EQ(pending(), 5U) << b.top << " to " << b.bottom;
        EXPECT_EQ(page.view_bottom, 25);
        EXPECT_EQ(page.cursor_row.load(), 6);
        clear_error();
    }
}

struct locate_case {
    const char* name;
    std::int32_t row;
    std::int32_t column;
    std::int32_t visible;
    std::int32_t start;
    std::int32_t stop;
    // One bit for each argument passed: 1 row, 2 column, 4 visible, 8 start, 16 stop. Values
    // without their bit are ignored, which is why the table can leave them at 0.
    std::int32_t given;
    std::uint32_t error;
    std::int32_t want_row;
    std::int32_t want_column;
    std::uint8_t want_pending;
};

TEST_F(text_view_test, locate_cursor_cases)
{
    // Every case starts at row 7, column 5 with a deferred break. Moving by row or column drops
    // the break and keeps the coordinate that was not given. With neither given the position stays
    // and the mark turns from 1 to 2. A refused call leaves cursor and mark as they were. Row 25
    // is accepted although the view ends above it.
    const locate_case cases[] = {
        {"row and column", 10, 20, 0, 0, 0, 3, 0, 10, 20, 0},
        {"row 25 below the view", 25, 0, 0, 0, 0, 1, 0, 25, 5, 0},
        {"column alone", 0, 80, 0, 0, 0, 2, 0, 7, 80, 0},
        {"neither shows the deferred break on the next row", 0, 0, 1, 0, 0, 4, 0, 7, 5, 2},
        {"row 0", 0, 0, 0, 0, 0, 1, 5, 7, 5, 1},
        {"column 81", 0, 81, 0, 0, 0, 2, 5, 7, 5, 1},
        {"column 0", 0, 0, 0, 0, 0, 2, 5, 7, 5, 1},
        {"visible 2", 0, 0, 2, 0, 0, 4, 5, 7, 5, 1},
        {"start 32", 0, 0, 0, 32, 0, 8, 5, 7, 5, 1},
        {"stop -1", 0, 0, 0, 0, -1, 16, 5, 7, 5, 1},
        {"row above a view from 3", 2, 0, 0, 0, 0, 1, 5, 7, 5, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        build_test_screen();
        images.default_screen = 0;
        image_record& page = destination_record();
        // The view starts at row 2, except in the case that asks for row 2, where it starts at 3
        // so that the request falls just above it.
        page.view_top = static_cast<std::int16_t>(2 + (c.row == 2 ? 1 : 0));
        page.cursor_column = 5;
        page.cursor_row = 7;
        page.pending_newline = 1;
        locate_cursor(c.row, c.column, c.visible, c.start, c.stop, c.given);
        EXPECT_EQ(pending(), c.error);
        EXPECT_EQ(page.cursor_row.load(), c.want_row);
        EXPECT_EQ(page.cursor_column.load(), c.want_column);
        EXPECT_EQ(page.pending_newline.load(), c.want_pending);
        clear_error();
    }
}

TEST_F(text_view_test, cursor_visibility_and_shape_go_to_every_page_of_the_screen)
{
    locate_cursor(0, 0, 1, 6, 7, 4 | 8 | 16);
    // Records 2 to 9 are the pages of the screen, and one call changes them all.
    for (std::int32_t index = 2; index <= 9; ++index) {
        const image_record& r = image_at(index);
        EXPECT_EQ(r.cursor_visible.load(), 1) << index;
        EXPECT_EQ(r.cursor_start.load(), 6) << index;
        EXPECT_EQ(r.cursor_stop.load(), 7) << index;
    }
    const std::int32_t image = new_image(20, 5, 0, 1);
    set_destination(image);
    locate_cursor(0, 0, 0, 2, 0, 4 | 8);
    EXPECT_EQ(image_at(-image).cursor_visible.load(), 0);
    EXPECT_EQ(image_at(-image).cursor_start.load(), 2);
    EXPECT_EQ(image_at(2).cursor_visible.load(), 1);
    EXPECT_EQ(image_at(2).cursor_start.load(), 6);
}

TEST_F(text_view_test, a_row_below_the_default_screen_switches_it_to_50_rows)
{
    print("first row", 1);
    print("second row", 0);
    image_record& old_page = destination_record();
    old_page.foreground = 14;
    old_page.background = 1;
    // Row 30 does not exist on the 25-row page, but while the default screen is untouched the
    // request changes the screen instead of failing. Text and colours are carried over, and
    // default_screen drops to 0.
    locate_cursor(30, 4, 0, 0, 0, 3);
    ASSERT_EQ(pending(), 0U);
    EXPECT_EQ(images.default_screen, 0);
    // Looked up again after the call, since the destination is now the 50-row page. The row checks
    // go through images.destination_page for the same reason.
    const image_record& page = destination_record();
    EXPECT_EQ(page.width, 80);
    EXPECT_EQ(page.height, 50);
    EXPECT_EQ(page.font, 8);
    EXPECT_EQ(page.cursor_row.load(), 30);
    EXPECT_EQ(page.cursor_column.load(), 4);
    EXPECT_EQ(page.foreground, 14U);
    EXPECT_EQ(page.background, 1U);
    EXPECT_EQ(page_row(images.destination_page, 1), "first row");
    EXPECT_EQ(page_row(images.destination_page, 2), "second row");
    for (std::int32_t row = 3; row <= 50; ++row) {
        EXPECT_EQ(page_row(images.destination_page, row), "") << row;
    }
    locate_cursor(60, 0, 0, 0, 0, 1);
    EXPECT_EQ(pending(), 5U);
}

TEST_F(text_view_test, a_row_past_50_or_off_the_default_screen_is_refused)
{
    // Even this refused call sets default_screen to 0. Row 30, which a fresh default screen would
    // answer by switching to 50 rows, is therefore refused right after it.
    locate_cursor(51, 0, 0, 0, 0, 1);
    EXPECT_EQ(pending(), 5U);
    EXPECT_EQ(images.default_screen, 0);
    EXPECT_EQ(destination_record().height, 25);
    clear_error();
    locate_cursor(30, 0, 0, 0, 0, 1);
    EXPECT_EQ(pending(), 5U);
    EXPECT_EQ(destination_record().height, 25);
}

TEST_F(text_view_test, the_50_row_switch_stays_when_a_later_argument_is_refused)
{
    // The switch to 50 rows happens before the column is checked. Column 81 is then refused and
    // the cursor is not moved, so the row stays 1 on a page that is now 50 rows high.
    locate_cursor(30, 81, 0, 0, 0, 3);
    EXPECT_EQ(pending(), 5U);
    EXPECT_EQ(destination_record().height, 50);
    EXPECT_EQ(destination_record().cursor_row.load(), 1);
}

TEST_F(text_view_test, print_zone_moves_to_the_next_14_column_zone)
{
    // Zones start at columns 1, 15, 29 and so on. From 60 the start at 71 is passed over and the
    // cursor ends at 80. From 80 the break is deferred, and with a break already deferred the move
    // takes it and stops at column 1 of row 2.
    struct zone_case {
        std::int16_t column;
        std::uint8_t pending;
        std::int32_t want_column;
        std::int32_t want_row;
        std::uint8_t want_pending;
    };
    // clang-format off
    const zone_case cases[] = {
        {1, 0, 15, 1, 0},
        {14, 0, 15, 1, 0},
        {15, 0, 29, 1, 0},
        {60, 0, 80, 1, 0},
        {80, 0, 80, 1, 1},
        {80, 1, 1, 2, 0},
    };
    // clang-format on
    for (const auto& c : cases) {
        build_test_screen();
        make_one_space_string();
        image_record& page = destination_record();
        page.cursor_column = c.column;
        page.pending_newline = c.pending;
        print_zone();
        EXPECT_EQ(page.cursor_column.load(), c.want_column) << "from column " << c.column;
        EXPECT_EQ(page.cursor_row.load(), c.want_row) << "from column " << c.column;
        EXPECT_EQ(page.pending_newline.load(), c.want_pending) << "from column " << c.column;
    }
}

// --- text on graphics images, with the built-in fonts ---

class graphics_text_test : public screen_test {
  protected:
    // An image of 64 by 32 pixels with 8 by 8 characters, which gives 8 columns and 4 rows.
    void SetUp() override
    {
        screen_test::SetUp();
        handle = new_image(64, 32, 13, 1);
        set_destination(handle);
    }
    image_record& image() { return image_at(-handle); }
    // Holds for the 64-pixel wide image with one byte per pixel; the 32-bit image is read through
    // its own pointer.
    std::uint8_t pixel(std::int32_t x, std::int32_t y) { return image().pixels[y * 64 + x]; }
    // Expects the glyph of code at the character cell's pixels.
    void expect_glyph(std::int32_t column, std::int32_t row, std::uint8_t code, std::uint8_t ink, std::uint8_t paper)
    {
        // Cells count from 1, so column 8 of row 1 starts at pixel x 56. A nonzero glyph byte is
        // an ink pixel.
        const glyph_source g = builtin_glyph(8, code);
        for (std::int32_t y = 0; y < 8; ++y) {
            for (std::int32_t x = 0; x < 8; ++x) {
                const bool set = g.first_row[y * 8 + x] != 0;
                // A failed ASSERT leaves this helper at the first wrong pixel but does not end the
                // calling test.
                ASSERT_EQ(pixel((column - 1) * 8 + x, (row - 1) * 8 + y), set ? ink : paper)
                    << "code " << static_cast<int>(code) << " at " << x << "," << y;
            }
        }
    }
    std::int32_t handle = 0;
};

TEST_F(graphics_text_test, characters_are_glyph_blits_at_the_cursor)
{
    // As on the text page, the last of the rows lies outside the initial view.
    EXPECT_EQ(image().view_bottom, 3);
    image().foreground = 12;
    image().background = 3;
    print("A", 0);
    expect_glyph(1, 1, 'A', 12, 3);
    EXPECT_EQ(image().cursor_column.load(), 2);
    print("BCDEFGHI", 0);
    expect_glyph(8, 1, 'H', 12, 3);
    expect_glyph(1, 2, 'I', 12, 3);
    EXPECT_EQ(image().cursor_column.load(), 2);
    EXPECT_EQ(image().cursor_row.load(), 2);
}

TEST_F(graphics_text_test, the_glyph_draw_mode_picks_ink_background_or_both)
{
    struct draw_case {
        std::uint8_t mode;
        std::uint8_t ink;
        std::uint8_t paper;
    };
    for (const draw_case c : {draw_case{1, 12, 9}, draw_case{2, 9, 3}, draw_case{3, 12, 3}}) {
        // The fill value 9 is neither ink nor background, so pixels that a mode leaves alone can
        // be recognised. Mode 1 draws the ink alone, 2 the background alone, 3 both.
        std::memset(image().pixels, 9, 64 * 32);
        image().cursor_column = 1;
        image().foreground = 12;
        image().background = 3;
        image().glyph_draw_mode = c.mode;
        put_character('g');
        expect_glyph(1, 1, 'g', c.ink, c.paper);
    }
}

TEST_F(graphics_text_test, a_break_on_the_last_view_row_scrolls_pixel_rows)
{
    image().background = 5;
    print("a", 1);
    print("b", 1);
    print("c", 0);
    EXPECT_EQ(image().cursor_row.load(), 3);
    // The cursor is on row 3, the last of the view, so everything moves up 8 pixel rows. Pixel
    // rows 16 to 23, which are row 3, are filled with background 5.
    print("", 1);
    expect_glyph(1, 1, 'b', 15, 5);
    expect_glyph(1, 2, 'c', 15, 5);
    for (std::int32_t y = 16; y < 24; ++y) {
        for (std::int32_t x = 0; x < 64; ++x) {
            ASSERT_EQ(pixel(x, y), 5) << x << "," << y;
        }
    }
    EXPECT_EQ(image().cursor_row.load(), 3);
}

TEST_F(graphics_text_test, fitting_and_the_view_count_character_cells)
{
    image().cursor_column = 5;
    // Four characters from column 5 end at column 8, the last one; five would not fit and cause
    // the break.
    fit_line(test_string("abcd"));
    EXPECT_EQ(image().cursor_row.load(), 1);
    fit_line(test_string("abcde"));
    EXPECT_EQ(image().cursor_row.load(), 2);
    set_view_print(1, 4, 1);
    EXPECT_EQ(pending(), 0U);
    set_view_print(1, 5, 1);
    EXPECT_EQ(pending(), 5U);
}

TEST_F(graphics_text_test, double_width_fonts_and_32_bit_images)
{
    set_font(9, handle, 1);
    print("AB", 0);
    const glyph_source g = builtin_glyph(9, 'B');
    for (std::int32_t y = 0; y < 8; ++y) {
        for (std::int32_t x = 0; x < 16; ++x) {
            // Font 9 doubles each glyph pixel sideways, so B begins at pixel 16 and two
            // neighbouring pixels share one glyph column, found with x / 2.
            ASSERT_EQ(pixel(16 + x, y), g.first_row[y * 8 + x / 2] != 0 ? 15 : 0) << x << "," << y;
        }
    }
    const std::int32_t wide = new_image(16, 16, 32, 1);
    set_destination(wide);
    print("A", 0);
    const auto* pixels = reinterpret_cast<const std::uint32_t*>(image_at(-wide).pixels);
    const glyph_source a = builtin_glyph(16, 'A');
    for (std::int32_t i = 0; i < 128; ++i) {
        // The glyph is 8 pixels wide and the image 16, so glyph pixel i lies at row i / 8, column
        // i % 8. Ink is opaque white and the background opaque black.
        ASSERT_EQ(pixels[(i / 8) * 16 + i % 8], a.first_row[i] != 0 ? 0xFFFFFFFFU : 0xFF000000U) << i;
    }
    // The first pixel to the right of the glyph keeps the 0 of a new image, so the background is
    // painted within the cell only.
    EXPECT_EQ(pixels[8], 0U);
}

} // namespace
