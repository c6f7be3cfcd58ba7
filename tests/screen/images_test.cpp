// Image table, handles, creation, copies and frees.
#include "runtime/base/conventional_memory.h"
#include "runtime/base/errors.h"
#include "runtime/base/runtime_alloc.h"
#include "runtime/base/runtime_flags.h"
#include "runtime/fonts/palettes.h"
#include "runtime/platform/layer_hooks.h"
#include "runtime/screen/images.h"
#include "tests/support/screen_fixture.h"

#include <climits>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Number of the error waiting to be reported, 0 when there is none.
std::uint32_t pending()
{
    return runtime_flags.pending_error.load();
}

// Clears the checkpoint request together with the error, so that neither carries over into the
// next case of a table.
void clear_error()
{
    runtime_flags.pending_error.store(0);
    runtime_flags.checkpoint_requested.store(0);
}

// Runs without the screen fixture, since start-up would already have filled the table. A free_top
// of -1 means an empty free stack, and 0 in page_table means that the page has no image yet.
TEST(image_table, static_initialisation_gives_empty_blocks)
{
    reset_images();
    const auto& t = images;
    EXPECT_EQ(t.capacity, image_block_records);
    EXPECT_EQ(t.free_capacity, image_free_stack_block);
    EXPECT_EQ(t.free_top, -1);
    EXPECT_EQ(t.image_count, 0);
    ASSERT_EQ(t.page_count, 1);
    EXPECT_EQ(t.page_table[0], 0);
    for (std::int32_t i = 0; i < t.capacity; ++i) {
        ASSERT_EQ(t.records[i].in_use, 0) << "record " << i;
        ASSERT_EQ(t.records[i].pixels, nullptr) << "record " << i;
    }
}

using images_test = screen_test;

// A handle is the negated image index, so page 0 is image 2 and handle -2. Indexes 0 and 1 count
// towards image_count but are not in use, which makes it 10 with eight pages.
TEST_F(images_test, start_up_builds_eight_text_pages_in_the_video_window)
{
    const auto& t = images;
    EXPECT_EQ(t.visible_page.load(), 2);
    EXPECT_EQ(get_display(), -2);
    EXPECT_EQ(get_destination(), -2);
    EXPECT_EQ(get_source(), -2);
    EXPECT_EQ(t.default_screen, 1);
    EXPECT_EQ(t.image_count, 10);
    EXPECT_EQ(t.records[0].in_use, 0);
    EXPECT_EQ(t.records[1].in_use, 0);
    ASSERT_GE(t.page_count, text_screen_pages);
    for (std::int32_t p = 0; p < text_screen_pages; ++p) {
        SCOPED_TRACE("page " + std::to_string(p));
        ASSERT_EQ(t.page_table[p], 2 + p);
        const image_record& r = image_at(2 + p);
        // Pages are 4096 bytes apart although 80 * 25 cells of 2 bytes fill only 4000. Page 3, for
        // example, starts 12288 bytes into the window and is image 5.
        EXPECT_EQ(r.pixels, conventional_address(text_video_window + 4096U * static_cast<std::uint32_t>(p)));
        // image_owns_pixels is absent because the cells live in the video window and not in a
        // buffer of the image's own.
        EXPECT_EQ(r.flags, image_screen_page | image_owns_palette);
        EXPECT_EQ(r.width, 80);
        EXPECT_EQ(r.height, 25);
        EXPECT_EQ(r.font, 16);
        EXPECT_EQ(r.is_text, 1);
        EXPECT_EQ(r.mode, 0);
        EXPECT_EQ(r.bytes_per_pixel, 2);
        EXPECT_EQ(r.bits_per_pixel, 16);
        EXPECT_EQ(r.colour_mask, 0xFFFFU);
        EXPECT_EQ(r.cursor_column.load(), 1);
        EXPECT_EQ(r.cursor_row.load(), 1);
        EXPECT_EQ(r.cursor_visible.load(), 0);
        EXPECT_EQ(r.cursor_start.load(), 4);
        EXPECT_EQ(r.cursor_stop.load(), 4);
        EXPECT_EQ(r.view_top, 1);
        // The text view ends one row above the bottom, at height - 1.
        EXPECT_EQ(r.view_bottom, 24);
        EXPECT_EQ(r.foreground, 7U);
        EXPECT_EQ(r.background, 0U);
        EXPECT_EQ(r.draw_colour, 7U);
        EXPECT_EQ(r.transparent_colour, -1);
        for (std::size_t i = 0; i < 16; ++i) {
            EXPECT_EQ(r.palette[i], palettes.palette_256[i]) << "entry " << i;
        }
    }
    const std::uint8_t* window = conventional_address(text_video_window);
    // A cell is a character byte followed by an attribute byte: a space, then 0x07 for colour 7 on
    // 0. The loop covers the whole window, including the gaps between pages.
    for (std::uint32_t i = 0; i < text_video_window_size; i += 2) {
        ASSERT_EQ(window[i], 0x20) << "byte " << i;
        ASSERT_EQ(window[i + 1], 0x07) << "byte " << i + 1;
    }
}

TEST_F(images_test, first_new_image_is_minus_10_and_inherits_the_destination)
{
    image_record& page = destination_record();
    page.foreground = 14;
    page.background = 1;
    page.palette[3] = 0xFF123456U;
    page.transparent_colour = 5;
    page.glyph_draw_mode = 1;
    // The last argument tells whether a mode was given. With 0 the new image takes its mode and
    // settings from the destination, so the page is changed before this call.
    const std::int32_t handle = new_image(80, 25, 0, 0);
    ASSERT_EQ(handle, -10);
    const image_record& r = image_at(10);
    EXPECT_EQ(r.foreground, 14U);
    EXPECT_EQ(r.background, 1U);
    EXPECT_EQ(r.font, 16);
    EXPECT_EQ(r.transparent_colour, 5);
    EXPECT_EQ(r.glyph_draw_mode, 1);
    // The palette is copied, not shared: the pointers differ while the changed entry agrees.
    EXPECT_NE(r.palette, page.palette);
    EXPECT_EQ(r.palette[3], 0xFF123456U);
    EXPECT_EQ(r.flags, image_owns_pixels | image_owns_palette);
    EXPECT_EQ(r.pixels[0], 0x20);
    // The fresh cells hold the default attribute 0x07, not one made from the inherited colours 14
    // and 1.
    EXPECT_EQ(r.pixels[1], 0x07);
}

TEST_F(images_test, new_image_inherits_a_changed_font_and_a_given_mode_inherits_nothing)
{
    set_font(8, 0, 0);
    destination_record().foreground = 14;
    const std::int32_t inherited = new_image(20, 10, 0, 0);
    // The same size and mode number, but passed as a given mode: the image gets the defaults of
    // mode 0, font 16 and colour 7, whatever the destination holds.
    const std::int32_t own = new_image(20, 10, 0, 1);
    ASSERT_EQ(pending(), 0U);
    EXPECT_EQ(image_at(-inherited).font, 8);
    EXPECT_EQ(image_at(-inherited).view_bottom, 9);
    EXPECT_EQ(image_at(-own).font, 16);
    EXPECT_EQ(image_at(-own).foreground, 7U);
}

TEST_F(images_test, freed_slots_are_reused_last_released_first)
{
    const std::int32_t a = new_image(4, 4, 13, 1);
    const std::int32_t b = new_image(4, 4, 13, 1);
    free_image(a, 1);
    EXPECT_EQ(new_image(4, 4, 13, 1), a);
    free_image(a, 1);
    free_image(b, 1);
    // Images 10 and 11 were pushed in that order, so 11 comes back first and then 10. With the
    // stack empty, the next image takes the unused index 12.
    EXPECT_EQ(new_image(4, 4, 13, 1), b);
    EXPECT_EQ(new_image(4, 4, 13, 1), a);
    EXPECT_EQ(new_image(4, 4, 13, 1), -12);
    EXPECT_EQ(pending(), 0U);
}

// One call that must fail, with the error number it raises and the value it returns.
struct refused_call {
    const char* name;
    std::function<std::int32_t()> call;
    std::uint32_t error;
    std::int32_t result;
};

TEST_F(images_test, refused_calls_raise_their_error_and_change_nothing)
{
    // The cases below name these images by number: -10 has 32 bits per pixel, -11 is text, -12 has
    // 8 bits and -13 has 2. That leaves -14 as the first handle without an image.
    ASSERT_EQ(new_image(10, 10, 32, 1), -10);
    ASSERT_EQ(new_image(4, 4, 0, 1), -11);
    ASSERT_EQ(new_image(10, 10, 13, 1), -12);
    ASSERT_EQ(new_image(10, 10, 1, 1), -13);
    // Gives calls without a result the value 0, so that they fit in the same table.
    const auto none = [](auto&& f) {
        return [f]() {
            f();
            return 0;
        };
    };
    // Error 258 answers a handle or font that names nothing, error 5 a bad value or an operation
    // the image does not allow. copy_image_contents gives 5 even for the unused handle -14.
    // INT_MIN is included because its negation does not fit in 32 bits. copy_image returns 0 for a
    // bad handle but -1 for a mode it cannot copy to.
    const std::vector<refused_call> cases = {
        {"free a page handle", none([] { free_image(0, 1); }), 5, 0},
        {"free the visible page", none([] { free_image(-2, 1); }), 5, 0},
        {"free the destination page", none([] { free_image(0, 0); }), 5, 0},
        {"free the reserved slot 1", none([] { free_image(-1, 1); }), 258, 0},
        {"free a slot never used", none([] { free_image(-14, 1); }), 258, 0},
        {"free the lowest handle", none([] { free_image(INT_MIN, 1); }), 258, 0},
        {"destination -14", none([] { set_destination(-14); }), 258, 0},
        {"source -1", none([] { set_source(-1); }), 258, 0},
        {"copy -14", [] { return copy_image(-14, 0, 0); }, 258, 0},
        {"copy a text page as mode 13", [] { return copy_image(-2, 13, 1); }, 5, -1},
        {"copy a text image as mode 33", [] { return copy_image(-11, mode_hardware_image, 1); }, 5, -1},
        {"new width 0", [] { return new_image(0, 5, 0, 1); }, 5, 0},
        {"new height -1", [] { return new_image(5, -1, 0, 1); }, 5, 0},
        {"new width 70000", [] { return new_image(70000, 1, 0, 1); }, 5, 0},
        {"new mode 3", [] { return new_image(5, 5, 3, 1); }, 5, 0},
        {"new mode 33", [] { return new_image(5, 5, 33, 1); }, 5, 0},
        {"screen mode 3", none([] { set_screen_mode(3, 0, 0, 0, 0, 1); }), 5, 0},
        {"screen mode 14", none([] { set_screen_mode(14, 0, 0, 0, 0, 1); }), 5, 0},
        {"screen image -14", none([] { set_screen_mode(-14, 0, 0, 0, 0, 1); }), 258, 0},
        {"screen image page 3", none([] { set_screen_mode(-5, 0, 0, 0, 0, 1); }), 5, 0},
        {"active page -1", none([] { set_screen_mode(0, 0, -1, 0, 0, 4); }), 5, 0},
        {"visual page -1", none([] { set_screen_mode(0, 0, 0, -1, 0, 8); }), 5, 0},
        {"font 7", none([] { set_font(7, 0, 0); }), 258, 0},
        {"font 31", none([] { set_font(31, 0, 0); }), 258, 0},
        {"font 32 not loaded", none([] { set_font(32, 0, 0); }), 258, 0},
        {"font on handle -14", none([] { set_font(16, -14, 1); }), 258, 0},
        {"contents from -14", none([] { copy_image_contents(-14, -2); }), 5, 0},
        {"contents of another size", none([] { copy_image_contents(-2, -11); }), 5, 0},
        {"contents of another depth", none([] { copy_image_contents(-10, -12); }), 5, 0},
        {"contents into fewer colours", none([] { copy_image_contents(-12, -13); }), 5, 0},
    };
    // A reference, not a copy, so the checks after the call read the live table.
    const auto& t = images;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::int32_t count = t.image_count;
        const std::int32_t free_top = t.free_top;
        const std::int32_t destination = t.destination_page;
        const std::int32_t source = t.source_page;
        const std::int32_t visible = t.visible_page.load();
        const std::int32_t screen = t.page_table[0];
        const std::int32_t font = destination_record().font;
        EXPECT_EQ(c.call(), c.result);
        EXPECT_EQ(pending(), c.error);
        EXPECT_EQ(t.image_count, count);
        EXPECT_EQ(t.free_top, free_top);
        EXPECT_EQ(t.destination_page, destination);
        EXPECT_EQ(t.source_page, source);
        EXPECT_EQ(t.visible_page.load(), visible);
        EXPECT_EQ(t.page_table[0], screen);
        EXPECT_EQ(destination_record().font, font);
        // Later cases still need the four images, so no refused call may free one.
        EXPECT_TRUE(image_in_use(10) && image_in_use(11) && image_in_use(12) && image_in_use(13));
        // With an error left pending, the next case would return at once and test nothing.
        clear_error();
    }
}

TEST_F(images_test, operations_return_at_once_while_an_error_is_pending)
{
    raise_error(error_illegal_function_call);
    const std::int32_t count = images.image_count;
    // These calls would succeed without the pending error. They return 0, which is no valid handle
    // for a new image, and leave the first error in place.
    EXPECT_EQ(new_image(10, 10, 0, 1), 0);
    EXPECT_EQ(copy_image(0, 0, 0), 0);
    EXPECT_EQ(get_display(), 0);
    EXPECT_EQ(get_destination(), 0);
    set_screen_mode(13, 0, 0, 0, 0, 1);
    set_font(8, 0, 0);
    EXPECT_EQ(images.image_count, count);
    // Still the start-up page; a screen mode that took effect would have put another image here.
    EXPECT_EQ(images.page_table[0], 2);
    EXPECT_EQ(image_at(2).font, 16);
    EXPECT_EQ(pending(), static_cast<std::uint32_t>(error_illegal_function_call));
}

TEST_F(images_test, hardware_image_handles_lie_below_every_image_index)
{
    struct row {
        std::int32_t handle;
        bool hardware;
    };
    // The rows probe both ends of the range: the base itself is outside, base + 1 is the lowest
    // hardware handle, and -image_index_limit - 1 is the highest. From -image_index_limit upwards,
    // handles belong to ordinary images.
    const row rows[] = {
        {hardware_image_handle_base, false},
        {hardware_image_handle_base + 1, true},
        {-image_index_limit - 1, true},
        {-image_index_limit, false},
        {-10, false},
        {0, false},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(is_hardware_image_handle(r.handle), r.hardware) << r.handle;
    }
    // The hardware image number is the distance from the base, so numbers start at 1.
    EXPECT_EQ(hardware_image_of_handle(hardware_image_handle_base + 7), 7);
}

TEST_F(images_test, copy_image_gives_the_copy_its_own_cells_and_palette)
{
    image_record& page = destination_record();
    page.pixels[0] = 'Q';
    // A made-up lock on the source shows that the copy starts without one; it is taken off again
    // below, as no lock record stands behind it.
    page.lock_id = 77;
    const std::int32_t copy = copy_image(0, 0, 0);
    ASSERT_EQ(copy, -10);
    image_record& r = image_at(10);
    EXPECT_NE(r.pixels, page.pixels);
    EXPECT_NE(r.palette, page.palette);
    // 80 * 25 cells of 2 bytes are 4000 bytes; 256 palette entries of 4 bytes are 1024.
    EXPECT_EQ(std::memcmp(r.pixels, page.pixels, 4000), 0);
    EXPECT_EQ(std::memcmp(r.palette, page.palette, 1024), 0);
    EXPECT_EQ(r.flags, image_owns_pixels | image_owns_palette);
    EXPECT_EQ(r.lock_id, 0U);
    EXPECT_EQ(r.lock_record, nullptr);
    page.lock_id = 0;
    r.pixels[0] = 'Z';
    EXPECT_EQ(page.pixels[0], 'Q');
    // The source comes first, then the target. Sizes and depth agree here, which the call
    // requires.
    copy_image_contents(copy, 0);
    EXPECT_EQ(page.pixels[0], 'Z');
    EXPECT_EQ(pending(), 0U);
}

TEST_F(images_test, freeing_the_destination_or_source_falls_back_to_the_visible_page)
{
    const std::int32_t a = new_image(8, 8, 0, 1);
    const std::int32_t b = new_image(8, 8, 0, 1);
    set_destination(a);
    set_source(b);
    // With 0 as its last argument, the call ignores the handle and frees the current destination,
    // here a. The source is another image and stays.
    free_image(0, 0);
    EXPECT_EQ(images.destination_page, 2);
    EXPECT_EQ(images.source_page, -b);
    free_image(b, 1);
    // destination_page and source_page hold image indexes, not handles, so the fallback is 2, the
    // visible page.
    EXPECT_EQ(images.source_page, 2);
    EXPECT_FALSE(image_in_use(-a));
    EXPECT_FALSE(image_in_use(-b));
    EXPECT_EQ(pending(), 0U);
}

TEST_F(images_test, free_all_images_keeps_the_screen_pages)
{
    const std::int32_t a = new_image(8, 8, 0, 1);
    // Page 9 does not exist after start-up, so asking for it creates an image. It sits between a
    // and b, which shows that the sweep goes by what an image is and not by where its index lies.
    const std::int32_t page9 = page_image(9);
    const std::int32_t b = new_image(8, 8, 13, 1);
    free_all_images();
    EXPECT_FALSE(image_in_use(-a));
    EXPECT_FALSE(image_in_use(-b));
    EXPECT_TRUE(image_in_use(page9));
    for (std::int32_t index = 2; index <= 9; ++index) {
        EXPECT_TRUE(image_in_use(index)) << index;
    }
    EXPECT_EQ(pending(), 0U);
}

// The function takes an index, not a handle, and answers 0 for a negative, zero, out-of-range or
// unused one.
TEST_F(images_test, release_image_slot_refuses_what_is_not_in_use_and_releases_the_lock)
{
    EXPECT_EQ(release_image_slot(-1), 0);
    EXPECT_EQ(release_image_slot(0), 0);
    EXPECT_EQ(release_image_slot(images.capacity), 0);
    EXPECT_EQ(release_image_slot(50), 0);
    // Static because the hook's lambda captures nothing and so cannot reach an ordinary local
    // variable.
    static void* released = nullptr;
    layer_hooks.release_lock = [](void* lock) { released = lock; };
    int lock = 0;
    const std::int32_t index = -new_image(4, 4, 13, 1);
    image_record& r = image_at(index);
    // Releasing a slot gives back the lock and clears the record but does not free the buffers.
    // The caller has to free them first, or their pointers are lost.
    runtime_free(r.pixels);
    runtime_free(r.palette);
    r.lock_record = &lock;
    r.lock_id = 99;
    EXPECT_EQ(release_image_slot(index), 1);
    EXPECT_EQ(released, &lock);
    EXPECT_EQ(r.in_use, 0);
    EXPECT_EQ(r.pixels, nullptr);
    EXPECT_EQ(r.lock_id, 0U);
    EXPECT_EQ(images.free_stack[images.free_top], index);
}

// Defaults that a new image of one mode must have.
struct mode_case {
    std::int32_t mode;
    std::uint8_t is_text;
    std::uint8_t bits;
    std::uint8_t bytes;
    std::int32_t font;
    std::uint32_t foreground;
    std::uint32_t background;
    std::uint32_t colour_mask;
};

TEST_F(images_test, create_image_buffer_follows_the_mode_table)
{
    // colour_mask follows from the bits per pixel as 2^bits - 1: mode 9 has 4 bits and 15, mode 13
    // has 8 bits and 255. Modes with fewer than 8 bits still use a whole byte per pixel. In text
    // mode the 16 bits are one cell, character and attribute together.
    const mode_case cases[] = {
        {0, 1, 16, 2, 16, 7, 0, 0xFFFF},
        {1, 0, 2, 1, 8, 3, 0, 3},
        {2, 0, 1, 1, 8, 1, 0, 1},
        {7, 0, 4, 1, 8, 15, 0, 15},
        {8, 0, 4, 1, 8, 15, 0, 15},
        {9, 0, 4, 1, 14, 15, 0, 15},
        {10, 0, 2, 1, 14, 3, 0, 3},
        {11, 0, 1, 1, 16, 1, 0, 1},
        {12, 0, 4, 1, 16, 15, 0, 15},
        {13, 0, 8, 1, 8, 15, 0, 255},
        {32, 0, 32, 4, 16, 0xFFFFFFFFU, 0xFF000000U, 0xFFFFFFFFU},
        {256, 0, 8, 1, 16, 15, 0, 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        // Returns a positive index rather than a handle, and 0 when the mode or size is refused.
        const std::int32_t index = create_image_buffer(64, 48, c.mode);
        ASSERT_NE(index, 0);
        const image_record& r = image_at(index);
        EXPECT_EQ(r.is_text, c.is_text);
        EXPECT_EQ(r.bits_per_pixel, c.bits);
        EXPECT_EQ(r.bytes_per_pixel, c.bytes);
        EXPECT_EQ(r.font, c.font);
        EXPECT_EQ(r.foreground, c.foreground);
        EXPECT_EQ(r.draw_colour, c.foreground);
        EXPECT_EQ(r.background, c.background);
        EXPECT_EQ(r.colour_mask, c.colour_mask);
        // Only the 32-bit mode goes without a palette, since its pixels hold the colours
        // themselves.
        EXPECT_EQ(r.palette == nullptr, c.mode == 32);
        EXPECT_EQ(r.glyph_draw_mode, 3);
        EXPECT_EQ(r.draw_scale, 1.0);
        // A text image's height is already in rows, so 48 gives a bottom of 47. A graphics image
        // divides by the font height: 48 / 14 is 3 rows in mode 9, and the view ends at 2.
        const std::int32_t rows = c.is_text != 0 ? 48 : 48 / (c.font == 8 ? 8 : c.font);
        EXPECT_EQ(r.view_bottom, rows - 1);
        if (c.is_text == 0) {
            // The last point starts in the middle, 64 / 2 = 32, while the view and window end at
            // size - 1.
            EXPECT_EQ(r.last_x, 32.0F);
            EXPECT_EQ(r.view_y2, 47);
            EXPECT_EQ(r.window_x2, 63.0F);
            // The last byte of the buffer, so a clear that counts pixels instead of bytes is
            // noticed in mode 32.
            EXPECT_EQ(r.pixels[64 * 48 * c.bytes - 1], 0);
        }
        // Frees the image before the next mode, so the cases do not pile up in the table.
        discard_image(index);
    }
    EXPECT_EQ(create_image_buffer(64, 48, 3), 0);
    EXPECT_EQ(create_image_buffer(0, 48, 13), 0);
}

TEST_F(images_test, reset_image_brings_an_image_back_to_its_mode_defaults)
{
    const std::int32_t text = -new_image(10, 4, 0, 1);
    const std::int32_t graphics = -new_image(16, 16, 13, 1);
    for (const std::int32_t index : {text, graphics}) {
        image_record& r = image_at(index);
        r.pixels[0] = 'Z';
        // In the text image this is the attribute of the second cell, in the graphics image simply
        // the fourth pixel; hence the different values expected after the reset.
        r.pixels[3] = 0x4E;
        r.foreground = 2;
        r.background = 5;
        r.cursor_column = 4;
        r.cursor_row = 3;
        r.view_top = 2;
        // Written straight into the record, bypassing set_font, so the reset has to replace it
        // with the mode's own font.
        r.font = 9;
        r.palette[1] = 0x12345678;
        reset_image(index);
        SCOPED_TRACE("mode " + std::to_string(r.mode));
        EXPECT_EQ(r.cursor_column.load(), 1);
        EXPECT_EQ(r.cursor_row.load(), 1);
        EXPECT_EQ(r.view_top, 1);
        EXPECT_EQ(r.background, 0U);
        EXPECT_EQ(r.palette[1], palettes.palette_256[1]);
        // The reset works in place: the image still owns its pixels and palette and must free them
        // later.
        EXPECT_EQ(r.flags, image_owns_pixels | image_owns_palette);
    }
    const image_record& t = image_at(text);
    EXPECT_EQ(t.foreground, 7U);
    EXPECT_EQ(t.font, 16);
    EXPECT_EQ(t.view_bottom, 3);
    EXPECT_EQ(t.pixels[0], 0x20);
    EXPECT_EQ(t.pixels[3], 0x07);
    const image_record& g = image_at(graphics);
    EXPECT_EQ(g.foreground, 15U);
    EXPECT_EQ(g.font, 8);
    EXPECT_EQ(g.pixels[0], 0);
    EXPECT_EQ(g.pixels[3], 0);
}

TEST_F(images_test, page_image_20_grows_the_page_table_and_shares_page_0s_palette)
{
    const std::int32_t index = page_image(20);
    // Pages count from 0, so page 20 needs 21 entries. Pages 8 to 19 get an entry but no image
    // until something asks for them.
    ASSERT_EQ(images.page_count, 21);
    for (std::int32_t p = 8; p < 20; ++p) {
        EXPECT_EQ(images.page_table[p], 0) << p;
    }
    EXPECT_EQ(images.page_table[20], index);
    EXPECT_EQ(index, 10);
    const image_record& r = image_at(index);
    EXPECT_EQ(r.palette, image_at(2).palette);
    // The palette is page 0's, so image_owns_palette must be absent; otherwise freeing this page
    // would free a palette still in use. The cells are its own, because only the start-up pages
    // lie in the video window.
    EXPECT_EQ(r.flags, image_screen_page | image_owns_pixels);
    EXPECT_EQ(r.font, 16);
    EXPECT_EQ(r.width, 80);
    EXPECT_EQ(r.height, 25);
    EXPECT_EQ(r.view_bottom, 24);
    for (std::int32_t cell = 0; cell < 80 * 25; ++cell) {
        ASSERT_EQ(r.pixels[cell * 2], 0x20);
        ASSERT_EQ(r.pixels[cell * 2 + 1], 0x07);
    }
    // Asking again finds the page in the table and creates nothing.
    EXPECT_EQ(page_image(20), index);
    EXPECT_EQ(images.image_count, 11);
}

// Allocations of new_image: the palette, then the buffer.
TEST_F(images_test, failed_allocations_release_the_half_built_image)
{
    const std::int32_t count = images.image_count;
    for (std::int64_t n = 1; n <= 2; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n));
        fail_allocation_after(n);
        // Lack of memory gives -1 with no error pending, whereas a refused argument gives 0 and
        // raises error 5.
        EXPECT_EQ(new_image(16, 16, 13, 1), -1);
        EXPECT_EQ(pending(), 0U);
        EXPECT_EQ(images.free_top, 0);
        // The slot went back on the free stack, so the second round takes the same index 10 and
        // free_top is 0 both times.
        EXPECT_EQ(images.free_stack[0], count);
        EXPECT_EQ(image_at(count).in_use, 0);
    }
    // Switches the forced failure off; the next image then gets the slot that the failed ones
    // released.
    fail_allocation_after(-1);
    EXPECT_EQ(new_image(16, 16, 13, 1), -count);
}

TEST_F(images_test, failed_copies_release_their_slot)
{
    // A copy also makes two allocations, and a failure at either must leave slot 10 free for the
    // copy that succeeds afterwards.
    for (std::int64_t n = 1; n <= 2; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n));
        fail_allocation_after(n);
        EXPECT_EQ(copy_image(0, 0, 0), -1);
        EXPECT_EQ(images.free_top, 0);
        EXPECT_EQ(image_at(10).in_use, 0);
    }
    fail_allocation_after(-1);
    EXPECT_EQ(copy_image(0, 0, 0), -10);
    EXPECT_EQ(pending(), 0U);
}

TEST_F(images_test, a_page_that_cannot_be_made_is_out_of_memory)
{
    fail_allocation_after(1);
    // A number that is not negative names a page, and page 12 has yet to be made. Unlike
    // new_image, the failure is raised as an error, and the old page count and destination stay in
    // force.
    set_destination(12);
    EXPECT_EQ(pending(), static_cast<std::uint32_t>(error_out_of_memory));
    EXPECT_EQ(images.page_count, 8);
    EXPECT_EQ(images.destination_page, 2);
}

TEST_F(images_test, the_table_grows_by_a_block_and_keeps_every_image)
{
    const std::int32_t first_capacity = images.capacity;
    std::vector<std::int32_t> handles;
    // Runs until an image finds the table full and makes it grow, so the last handle is already in
    // the new block.
    while (images.capacity == first_capacity) {
        handles.push_back(new_image(1, 1, 13, 1));
        ASSERT_LT(handles.back(), 0);
    }
    EXPECT_EQ(images.capacity, first_capacity + image_block_records);
    for (std::size_t i = 0; i < handles.size(); ++i) {
        // Handles run on without a gap across the block boundary: i = 5 gives -15.
        ASSERT_EQ(handles[i], -10 - static_cast<std::int32_t>(i));
        ASSERT_TRUE(image_in_use(-handles[i]));
    }
    EXPECT_EQ(image_at(images.visible_page.load()).pixels, conventional_address(text_video_window));
    // The next unused record lies in the added block and must read as not in use, just as in the
    // first block.
    EXPECT_EQ(image_at(images.image_count).in_use, 0);
}

TEST_F(images_test, a_table_that_cannot_grow_is_critical_error_2)
{
    // Bare slots fill the table without pixel buffers. As none is released, the free stack is
    // empty and the next image has to grow the table.
    while (images.image_count < images.capacity) {
        allocate_image_slot();
    }
    // The failing call ends the process, so it runs in a child; the exit code is 0, and only the
    // message tells which table failed.
    EXPECT_EXIT(
        {
            fail_allocation_after(1);
            new_image(1, 1, 13, 1);
        },
        ::testing::ExitedWithCode(0), "\\[Critical Error #2\\] Out of memory");
}

TEST_F(images_test, a_free_stack_that_cannot_grow_is_critical_error_3)
{
    std::vector<std::int32_t> slots;
    const std::int32_t stack_capacity = images.free_capacity;
    // Takes one slot more than the free stack can hold, because the loop includes stack_capacity
    // itself.
    for (std::int32_t i = 0; i <= stack_capacity; ++i) {
        slots.push_back(allocate_image_slot());
    }
    // free_top is the index of the top entry, so free_top + 1 is the number of entries. The loop
    // ends with the stack exactly full and one slot still taken, whose release has to grow the
    // stack.
    while (images.free_top + 1 < images.free_capacity) {
        release_image_slot(slots.back());
        slots.pop_back();
    }
    ASSERT_FALSE(slots.empty());
    EXPECT_EXIT(
        {
            fail_allocation_after(1);
            release_image_slot(slots.back());
        },
        ::testing::ExitedWithCode(0), "\\[Critical Error #3\\] Out of memory");
}

} // namespace
