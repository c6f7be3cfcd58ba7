// Screen modes, page switches and font changes.
#include "runtime/base/conventional_memory.h"
#include "runtime/base/runtime_flags.h"
#include "runtime/screen/frame_hold.h"
#include "runtime/screen/images.h"
#include "tests/support/screen_fixture.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

using screen_mode_test = screen_test;

// Zero means that no runtime error is waiting. An ASSERT on it right after a screen call ends the
// test before the page table is read as if the call had worked.
std::uint32_t pending()
{
    return runtime_flags.pending_error.load();
}

// Goes through the page table at each call, since a mode change can put another record there. Do
// not keep the reference across a call that may add an image: the records move when the table
// grows.
const image_record& screen_image()
{
    return image_at(images.page_table[0]);
}

// The three references are separate indexes and can point at different pages, so each is compared
// by itself. The visible page is loaded atomically because the frame producer reads it on its own
// thread.
void expect_all_references(std::int32_t index)
{
    EXPECT_EQ(images.destination_page, index);
    EXPECT_EQ(images.source_page, index);
    EXPECT_EQ(images.visible_page.load(), index);
}

// The font number is here also the height of a character in pixel rows: 200 / 8 and 350 / 14 give
// 25 text rows, 480 / 16 gives 30.
struct graphics_case {
    std::int32_t mode;
    std::int32_t width;
    std::int32_t height;
    std::int32_t font;
};

// The cases run without a rebuild in between, so each pass also has to replace the screen that the
// previous mode left behind.
TEST_F(screen_mode_test, each_graphics_mode_builds_one_screen_image_of_its_size)
{
    // clang-format off
    const graphics_case cases[] = {
        {1, 320, 200, 8},
        {2, 640, 200, 8},
        {7, 320, 200, 8},
        {8, 640, 200, 8},
        {9, 640, 350, 14},
        {10, 640, 350, 14},
        {11, 640, 480, 16},
        {12, 640, 480, 16},
        {13, 320, 200, 8},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        // Later compared for a difference and not for a step of one, so the test does not fix how
        // many changes a mode switch counts.
        const std::uint32_t changes_before = screen_frames.page_changes.load();
        set_screen_mode(c.mode, 0, 0, 0, 0, 1);
        ASSERT_EQ(pending(), 0U);
        ASSERT_EQ(images.page_count, 1);
        const image_record& s = screen_image();
        EXPECT_EQ(s.mode, c.mode);
        EXPECT_EQ(s.width, c.width);
        EXPECT_EQ(s.height, c.height);
        EXPECT_EQ(s.font, c.font);
        EXPECT_EQ(s.is_text, 0);
        EXPECT_NE(s.flags & image_screen_page, 0U);
        expect_all_references(images.page_table[0]);
        EXPECT_EQ(images.default_screen, 0);
        EXPECT_EQ(images.last_active_page, 0);
        EXPECT_NE(screen_frames.page_changes.load(), changes_before);
        // Earlier screens went back to the free stack, so slots are reused.
        EXPECT_LE(images.image_count, 11);
    }
}

TEST_F(screen_mode_test, mode_13_lies_over_conventional_memory_and_clears_it)
{
    // A non-zero fill, so that the zeros found afterwards show that the mode switch did the
    // clearing.
    std::memset(conventional_address(mode13_pixels_offset), 0x55, mode13_pixels_size);
    set_screen_mode(13, 0, 0, 0, 0, 1);
    const image_record& s = screen_image();
    EXPECT_EQ(s.pixels, conventional_address(mode13_pixels_offset));
    // The record borrows a fixed block of conventional memory and must not be marked as its owner.
    EXPECT_EQ(s.flags & image_owns_pixels, 0U);
    for (std::uint32_t i = 0; i < mode13_pixels_size; ++i) {
        ASSERT_EQ(s.pixels[i], 0) << i;
    }
    // The text pages of the test screen sit in records 2 to 9. All of them must be released, but
    // the new screen may have taken one of the freed slots, whichever it is.
    for (std::int32_t index = 2; index <= 9; ++index) {
        EXPECT_EQ(image_at(index).in_use, index == images.page_table[0] ? 1 : 0) << index;
    }
}

// Mode 13 has 320 / 8 = 40 columns, and the next text screen keeps that width with font 17. A page
// then needs 40 * 25 * 2 = 2000 bytes, and pages start 2048 bytes apart in the video window.
TEST_F(screen_mode_test, text_mode_after_a_40_column_screen_keeps_40_columns)
{
    set_screen_mode(13, 0, 0, 0, 0, 1);
    set_screen_mode(0, 0, 0, 0, 0, 1);
    const image_record& s = screen_image();
    EXPECT_EQ(s.width, 40);
    EXPECT_EQ(s.height, 25);
    EXPECT_EQ(s.font, 17);
    // Stops the test before the loop reads page table entries that were never filled.
    ASSERT_GE(images.page_count, 8);
    for (std::int32_t p = 0; p < 8; ++p) {
        EXPECT_EQ(image_at(images.page_table[p]).pixels,
                  conventional_address(text_video_window + 2048U * static_cast<std::uint32_t>(p)));
    }
}

// The first three numbers are the pending values, with -1 for one that is not set. pages_in_window
// counts, from page 0, how many of the first eight pages lie in the video window; the others have
// pixels of their own.
struct geometry_case {
    const char* name;
    std::int32_t columns;
    std::int32_t rows;
    std::int32_t font;
    std::int32_t want_columns;
    std::int32_t want_rows;
    std::int32_t want_font;
    std::int32_t pages_in_window;
};

// Values that are not set follow from the one that is: 40 columns bring 25 rows and font 17, 43
// rows bring 80 columns and font 14, 50 rows bring font 8. A full request can be overruled too: 80
// by 25 gets font 16 although 8 was asked for.
TEST_F(screen_mode_test, pending_text_geometry_decides_the_next_text_screen)
{
    // clang-format off
    const geometry_case cases[] = {
        {"all three", 80, 50, 8, 80, 50, 8, 8},
        {"columns 40", 40, -1, -1, 40, 25, 17, 8},
        {"rows 43", -1, 43, -1, 80, 43, 14, 8},
        {"rows 50", -1, 50, -1, 80, 50, 8, 8},
        {"132 by 60", 132, 60, 8, 132, 60, 8, 4},
        {"80 by 25 forces font 16", 80, 25, 8, 80, 25, 16, 8},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs the 80-column screen to start from. The "columns 40" case leaves a
        // 40-column screen, and "rows 43" right after it expects 80.
        build_test_screen();
        images.pending_text_columns = c.columns;
        images.pending_text_rows = c.rows;
        images.pending_text_font = c.font;
        // The screen is in mode 0 already. The pending geometry is what makes this call rebuild
        // it; with nothing pending the same call leaves the screen as it is.
        set_screen_mode(0, 0, 0, 0, 0, 1);
        ASSERT_EQ(pending(), 0U);
        // One switch uses the pending values up, so they cannot shape a later text screen.
        EXPECT_EQ(images.pending_text_columns, -1);
        EXPECT_EQ(images.pending_text_rows, -1);
        EXPECT_EQ(images.pending_text_font, -1);
        EXPECT_EQ(images.default_screen, 1);
        std::uint32_t page_size = static_cast<std::uint32_t>(c.want_columns * c.want_rows * 2);
        // Pages of 4000 bytes (80 x 25) are placed 4096 apart and pages of 2000 bytes (40 x 25)
        // 2048 apart. Other sizes follow each other without a gap: page 1 of an 80 x 50 screen
        // starts at 8000.
        if (page_size == 4000 || page_size == 2000) {
            page_size = page_size == 4000 ? 4096 : 2048;
        }
        for (std::int32_t p = 0; p < 8; ++p) {
            const image_record& r = image_at(images.page_table[p]);
            EXPECT_EQ(r.width, c.want_columns);
            EXPECT_EQ(r.height, c.want_rows);
            EXPECT_EQ(r.font, c.want_font);
            EXPECT_EQ(r.view_bottom, c.want_rows - 1);
            const bool in_window = p < c.pages_in_window;
            // A page of 132 x 60 takes 15840 bytes. Pages 0 to 3 end at 63360 and stay in the
            // window; page 4 would end at 79200 and is placed elsewhere.
            EXPECT_EQ(r.pixels == conventional_address(text_video_window + page_size * static_cast<std::uint32_t>(p)),
                      in_window)
                << "page " << p;
            // Ownership has to be the exact opposite of lying in the window: window pages borrow
            // their memory, the pages past it hold their own.
            EXPECT_EQ((r.flags & image_owns_pixels) != 0, !in_window) << "page " << p;
        }
    }
}

TEST_F(screen_mode_test, tall_text_screens_keep_the_8_row_font_in_graphics_modes)
{
    images.pending_text_columns = 80;
    images.pending_text_rows = 60;
    images.pending_text_font = 8;
    set_screen_mode(0, 0, 0, 0, 0, 1);
    // 60 rows of 8 pixels fill the 480 of mode 12 exactly, so font 8 stays in place of the usual
    // 16, and the view ends on row 59.
    set_screen_mode(12, 0, 0, 0, 0, 1);
    EXPECT_EQ(screen_image().font, 8);
    EXPECT_EQ(screen_image().view_bottom, 59);
    images.pending_text_columns = 80;
    images.pending_text_rows = 43;
    images.pending_text_font = 8;
    set_screen_mode(0, 0, 0, 0, 0, 1);
    // 43 rows of 8 pixels take 344 of the 350 in mode 9, so font 8 is kept here as well instead of
    // 14.
    set_screen_mode(9, 0, 0, 0, 0, 1);
    EXPECT_EQ(screen_image().font, 8);
    // Mode 9 with the 8-row font is 80 x 43 characters again.
    set_screen_mode(10, 0, 0, 0, 0, 1);
    EXPECT_EQ(screen_image().font, 8);
    // Mode 13 has 25 text rows, which ends the tall layout. Mode 10 after it is back at font 14.
    set_screen_mode(13, 0, 0, 0, 0, 1);
    set_screen_mode(10, 0, 0, 0, 0, 1);
    EXPECT_EQ(screen_image().font, 14);
}

TEST_F(screen_mode_test, the_same_mode_again_changes_nothing)
{
    const std::uint32_t changes_before = screen_frames.page_changes.load();
    const std::int32_t count = images.image_count;
    // A mark in page 0. A rebuild that ended with the same record numbers and counts would still
    // be noticed if it blanked the page.
    image_at(2).pixels[0] = 'K';
    set_screen_mode(0, 0, 0, 0, 0, 1);
    EXPECT_EQ(images.image_count, count);
    EXPECT_EQ(images.page_table[0], 2);
    EXPECT_EQ(image_at(2).pixels[0], 'K');
    EXPECT_EQ(screen_frames.page_changes.load(), changes_before);
    EXPECT_EQ(images.default_screen, 1);
}

// A handle is the negated record index, hence -handle throughout. The image serves as page 0 while
// it is the screen, but it remains the program's: the next mode takes the role away without
// freeing the record.
TEST_F(screen_mode_test, a_program_image_becomes_the_screen_and_survives_the_next_mode)
{
    const std::int32_t handle = new_image(320, 200, 13, 1);
    set_screen_mode(handle, 0, 0, 0, 0, 1);
    ASSERT_EQ(pending(), 0U);
    EXPECT_EQ(images.page_table[0], -handle);
    EXPECT_EQ(images.screen_is_program_image, 1);
    expect_all_references(-handle);
    for (std::int32_t index = 2; index <= 9; ++index) {
        EXPECT_EQ(image_at(index).in_use, 0) << index;
    }
    set_screen_mode(0, 0, 0, 0, 0, 1);
    EXPECT_EQ(images.screen_is_program_image, 0);
    EXPECT_TRUE(image_in_use(-handle));
    EXPECT_EQ(image_at(-handle).flags & image_screen_page, 0U);
    EXPECT_NE(images.page_table[0], -handle);
    // Freeing has to work without an error, which shows that the mode switch did not release the
    // record already.
    free_image(handle, 1);
    EXPECT_EQ(pending(), 0U);
}

// The last argument tells which of the others count: 1 the mode, 4 the active page, 8 the visual
// page. An argument whose bit is missing is ignored, so the zeros passed for the mode here do not
// ask for mode 0.
TEST_F(screen_mode_test, an_active_page_becomes_destination_source_and_visible_page)
{
    image_record& page1 = image_at(3);
    // Values that differ from the defaults, so that the reset done by the switch can be seen.
    page1.foreground = 14;
    page1.view_top = 5;
    page1.view_bottom = 10;
    const std::uint32_t changes_before = screen_frames.page_changes.load();
    set_screen_mode(0, 0, 1, 0, 0, 4);
    // With only the active page given, the visible page follows it. Page 1 is record 3, because
    // page 0 is record 2.
    expect_all_references(3);
    EXPECT_EQ(images.last_active_page, 1);
    EXPECT_EQ(page1.foreground, 7U);
    EXPECT_EQ(page1.view_top, 1);
    EXPECT_EQ(page1.view_bottom, 24);
    EXPECT_NE(screen_frames.page_changes.load(), changes_before);
    // With both bits set the pages part: drawing goes to page 2, record 4, while page 0, record 2,
    // is shown.
    set_screen_mode(0, 0, 2, 0, 0, 4 | 8);
    EXPECT_EQ(images.destination_page, 4);
    EXPECT_EQ(images.source_page, 4);
    EXPECT_EQ(images.visible_page.load(), 2);
    EXPECT_EQ(images.last_active_page, 2);
    // Page 12 is looked up in the page table and not by a fixed record number. Only the visible
    // page moves; the destination remains page 2. The page1 reference is not used from here on, so
    // it does not matter if records move.
    set_screen_mode(0, 0, 0, 12, 0, 8);
    EXPECT_EQ(images.visible_page.load(), images.page_table[12]);
    EXPECT_EQ(images.destination_page, 4);
    EXPECT_EQ(pending(), 0U);
}

// Every mode of the mode table with the colours a page switch gives its
// pages, and the character rows of the screen each case builds.
struct page_colour_case {
    std::int32_t mode;
    std::uint32_t foreground;
    std::uint32_t background;
    // The last row stays outside the default view, so the expected view_bottom is rows - 1.
    std::int32_t rows;
};

// Has to name exactly the modes that find_screen_mode knows; the colour table test fails on a
// missing entry as well as on a surplus one.
constexpr page_colour_case page_colour_cases[] = {
    {0, 7, 0, 25},
    {1, 3, 0, 25},
    {2, 1, 0, 25},
    {7, 15, 0, 25},
    {8, 15, 0, 25},
    {9, 15, 0, 25},
    {10, 3, 0, 25},
    {11, 1, 0, 30},
    {12, 15, 0, 30},
    {13, 15, 0, 25},
    {32, 0xFFFFFFFFU, 0xFF000000U, 25},
    {256, 15, 0, 25},
};

// Size of the program image that becomes the screen for the image-only
// modes: 25 rows of the 16-row font.
constexpr std::int32_t image_screen_width = 320;
constexpr std::int32_t image_screen_height = 400;

// The tests get a screen of these modes by making a program image the screen, not by passing the
// mode number to set_screen_mode.
bool is_image_only_mode(std::int32_t mode)
{
    return mode == 32 || mode == 256;
}

// A screen of the case's mode: the mode itself, or a program image of it.
void build_screen_of_mode(std::int32_t mode)
{
    // Starts over from the mode 0 test screen, which is why mode 0 itself needs no further call
    // below.
    build_test_screen();
    if (is_image_only_mode(mode)) {
        const std::int32_t handle = new_image(image_screen_width, image_screen_height, mode, 1);
        // A failed ASSERT returns from this helper only. Callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop as well.
        ASSERT_LT(handle, -1);
        set_screen_mode(handle, 0, 0, 0, 0, 1);
    } else if (mode != 0) {
        set_screen_mode(mode, 0, 0, 0, 0, 1);
    }
    ASSERT_EQ(pending(), 0U);
    ASSERT_EQ(screen_image().mode, mode);
}

// Colours and view no mode starts with, so that a reset shows in each field.
void spoil_colours_and_view(image_record& r)
{
    r.foreground = 0x5A5A5A5AU;
    r.background = 0x3C3C3C3CU;
    r.draw_colour = 0x69696969U;
    // The top lies below the bottom, and the cursor row is off the page: a state that no switch
    // would leave behind.
    r.view_top = 4;
    r.view_bottom = 3;
    r.cursor_row = 99;
}

// The drawing colour is expected to restart at the foreground colour, and the cursor at the first
// row of the view.
void expect_mode_defaults(const image_record& r, const page_colour_case& c)
{
    EXPECT_EQ(r.foreground, c.foreground);
    EXPECT_EQ(r.background, c.background);
    EXPECT_EQ(r.draw_colour, c.foreground);
    EXPECT_EQ(r.view_top, 1);
    EXPECT_EQ(r.view_bottom, c.rows - 1);
    EXPECT_EQ(r.cursor_row.load(), 1);
}

TEST_F(screen_mode_test, the_colour_table_covers_every_mode_with_its_defaults)
{
    // Runs past both ends of the listed modes, so an unlisted number that the lookup accepts is
    // caught too.
    for (std::int32_t mode = -1; mode <= 300; ++mode) {
        const screen_mode_row* row = find_screen_mode(mode);
        const page_colour_case* listed = nullptr;
        for (const auto& c : page_colour_cases) {
            if (c.mode == mode) {
                listed = &c;
            }
        }
        // After this check a found row also means a listed case, so both pointers can be used
        // below.
        ASSERT_EQ(row != nullptr, listed != nullptr) << "mode " << mode;
        if (row != nullptr) {
            EXPECT_EQ(row->foreground, listed->foreground) << "mode " << mode;
            EXPECT_EQ(row->background, listed->background) << "mode " << mode;
        }
    }
}

TEST_F(screen_mode_test, an_active_page_switch_gives_the_page_its_modes_colours_and_view)
{
    for (const auto& c : page_colour_cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        ASSERT_NO_FATAL_FAILURE(build_screen_of_mode(c.mode));
        // A new graphics screen has one page, so asking for page 1 has to create it. That happens
        // before the record is spoiled, so the reset seen later comes from the switch and not from
        // the creation.
        const std::int32_t page1 = page_image(1);
        ASSERT_NE(page1, 0);
        spoil_colours_and_view(image_at(page1));
        const std::int32_t visible = images.visible_page.load();
        // The visual page stays where it is: only the active switch resets.
        set_screen_mode(0, 0, 1, 0, 0, 4 | 8);
        ASSERT_EQ(pending(), 0U);
        ASSERT_EQ(images.destination_page, page1);
        ASSERT_EQ(images.visible_page.load(), visible);
        expect_mode_defaults(image_at(page1), c);
    }
}

TEST_F(screen_mode_test, a_visual_page_switch_gives_the_destination_its_modes_colours_and_view)
{
    for (const auto& c : page_colour_cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        ASSERT_NO_FATAL_FAILURE(build_screen_of_mode(c.mode));
        const std::int32_t page0 = images.destination_page;
        // Page 0 is both destination and visible page here. The visual switch moves the visible
        // page away, and the reset is still expected on the destination.
        spoil_colours_and_view(image_at(page0));
        set_screen_mode(0, 0, 0, 1, 0, 8);
        ASSERT_EQ(pending(), 0U);
        ASSERT_EQ(images.visible_page.load(), page_image(1));
        ASSERT_EQ(images.destination_page, page0);
        expect_mode_defaults(image_at(page0), c);
    }
}

TEST_F(screen_mode_test, a_new_graphics_page_takes_the_graphics_state_of_the_last_active_one)
{
    set_screen_mode(13, 0, 0, 0, 0, 1);
    image_record& page0 = image_at(images.page_table[0]);
    page0.last_x = 7.0F;
    page0.window_scale_x = 3.0F;
    set_screen_mode(13, 0, 1, 0, 0, 4);
    ASSERT_EQ(pending(), 0U);
    // Both records are looked up again after the switch, because creating page 1 may have moved
    // the table and left page0 dangling.
    const image_record& page1 = image_at(images.page_table[1]);
    EXPECT_EQ(images.destination_page, images.page_table[1]);
    EXPECT_EQ(page1.last_x, 7.0F);
    EXPECT_EQ(page1.window_scale_x, 3.0F);
    EXPECT_EQ(page1.palette, image_at(images.page_table[0]).palette);
    EXPECT_EQ(images.last_active_page, 1);
}

TEST_F(screen_mode_test, set_font_on_the_screen_changes_every_page_and_keeps_cursors)
{
    // Each page gets a cursor of its own, so a font change that copied one page's state to the
    // others would show.
    for (std::int32_t p = 0; p < 8; ++p) {
        image_record& r = image_at(2 + p);
        r.cursor_column = static_cast<std::int16_t>(3 + p);
        r.cursor_row = static_cast<std::int16_t>(5 + p);
        r.view_top = 2;
        r.view_bottom = 20;
    }
    const std::uint32_t changes_before = screen_frames.page_changes.load();
    // The last argument 0 says that no image was given, so the font goes to the screen.
    set_font(8, 0, 0);
    ASSERT_EQ(pending(), 0U);
    for (std::int32_t p = 0; p < 8; ++p) {
        SCOPED_TRACE("page " + std::to_string(p));
        const image_record& r = image_at(2 + p);
        EXPECT_EQ(r.font, 8);
        EXPECT_EQ(r.cursor_column.load(), 3 + p);
        EXPECT_EQ(r.cursor_row.load(), 5 + p);
        EXPECT_EQ(r.view_top, 2);
        EXPECT_EQ(r.view_bottom, 20);
    }
    EXPECT_NE(screen_frames.page_changes.load(), changes_before);
    // Naming one page of the screen changes them all: record 9 is page 7, so it is neither page 5
    // nor record 5.
    set_font(14, 5, 1);
    EXPECT_EQ(image_at(9).font, 14);
}

// Unlike screen pages, a program image loses its cursor position and view when its font changes.
TEST_F(screen_mode_test, set_font_on_an_image_resets_its_cursor_and_view)
{
    const std::int32_t graphics = new_image(320, 200, 13, 1);
    const std::int32_t text = new_image(40, 20, 0, 1);
    for (const std::int32_t handle : {graphics, text}) {
        image_record& r = image_at(-handle);
        r.cursor_column = 5;
        r.cursor_row = 6;
    }
    set_font(9, graphics, 1);
    set_font(8, text, 1);
    ASSERT_EQ(pending(), 0U);
    EXPECT_EQ(image_at(-graphics).font, 9);
    // Font 9 still leaves 25 text rows on 200 pixels, so the view ends on row 24.
    EXPECT_EQ(image_at(-graphics).view_bottom, 24);
    EXPECT_EQ(image_at(-text).font, 8);
    for (const std::int32_t handle : {graphics, text}) {
        EXPECT_EQ(image_at(-handle).cursor_column.load(), 1);
        EXPECT_EQ(image_at(-handle).cursor_row.load(), 1);
    }
    // The screen's own page keeps its font when only program images are changed.
    EXPECT_EQ(image_at(2).font, 16);
}

} // namespace
