// Image records: creation for a screen mode, fonts, pages and colours.
#include "runtime/screen/images.h"

#include "runtime/base/errors.h"
#include "runtime/base/runtime_alloc.h"
#include "runtime/fonts/fonts.h"
#include "runtime/fonts/palettes.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace {

// Turns a mode number into a ready image record and keeps the page table filled with such records.
// A mode's row supplies the defaults, init_for_mode writes them into a slot, and then a palette
// and pixels are attached, with flags recording which of them the record owns. create_image works
// over pixels the caller supplies, create_image_buffer adds a buffer of its own, and page_image
// uses that to build missing pages in the likeness of page 0. An index of 0 means failure
// throughout. Creating an image can move the record table, so references taken before it must be
// fetched again.
constexpr auto screen_modes = std::to_array<screen_mode_row>({
    // mode, text, bits, bytes, font, foreground, background, screen size
    {0, 1, 16, 2, font_8x16, 7, 0, 0, 0},
    {1, 0, 2, 1, font_8x8, 3, 0, 320, 200},
    {2, 0, 1, 1, font_8x8, 1, 0, 640, 200},
    {7, 0, 4, 1, font_8x8, 15, 0, 320, 200},
    {8, 0, 4, 1, font_8x8, 15, 0, 640, 200},
    {9, 0, 4, 1, font_8x14, 15, 0, 640, 350},
    {10, 0, 2, 1, font_8x14, 3, 0, 640, 350},
    {11, 0, 1, 1, font_8x16, 1, 0, 640, 480},
    {12, 0, 4, 1, font_8x16, 15, 0, 640, 480},
    {13, 0, 8, 1, font_8x8, 15, 0, 320, 200},
    {32, 0, 32, 4, font_8x16, 0xFFFFFFFFU, 0xFF000000U, 0, 0},
    {256, 0, 8, 1, font_8x16, 15, 0, 0, 0},
});
static_assert(screen_modes.size() == 12);

constexpr std::int32_t text_cursor_scan_line = 4;

std::uint32_t colour_mask_of(std::uint8_t bits_per_pixel)
{
    // A 32-bit value cannot be shifted by 32, so that depth gets its mask directly; 4 bits give (1
    // << 4) - 1 = 15.
    return bits_per_pixel > 31 ? 0xFFFFFFFFU : (1U << bits_per_pixel) - 1U;
}

// Cursor home, scroll region of all rows but the last (at least one row).
void home_text_view(image_record& r)
{
    r.cursor_column = 1;
    r.cursor_row = 1;
    r.view_top = 1;
    // The row count can depend on the record's font and height, so both must be set by now; 25
    // rows give a scroll region of 1 to 24.
    const std::int32_t rows = text_rows_of(r);
    r.view_bottom = static_cast<std::int16_t>(rows - 1 > 1 ? rows - 1 : 1);
}

void reset_graphics_state(image_record& r)
{
    r.view_x1 = 0;
    r.view_y1 = 0;
    // The far corners are inclusive: a width of 320 ends at 319.
    r.view_x2 = r.width - 1;
    r.view_y2 = r.height - 1;
    r.view_origin_x = 0;
    r.view_origin_y = 0;
    r.last_x = static_cast<float>(r.width) / 2.0F;
    r.last_y = static_cast<float>(r.height) / 2.0F;
    r.coordinate_state = 0;
    // Scale 1 and offset 0 go with a window equal to the pixel area, so window and pixel
    // coordinates start out the same.
    r.window_scale_x = 1.0F;
    r.window_scale_y = 1.0F;
    r.window_offset_x = 0.0F;
    r.window_offset_y = 0.0F;
    r.window_x1 = 0.0F;
    r.window_y1 = 0.0F;
    r.window_x2 = static_cast<float>(r.width - 1);
    r.window_y2 = static_cast<float>(r.height - 1);
}

// Everything of a record that its mode decides, apart from buffers.
void init_for_mode(image_record& r, const screen_mode_row& row)
{
    // Width and height must already be in the record, because the graphics state and the scroll
    // region are worked out from them at the end.
    r.mode = static_cast<std::uint16_t>(row.mode);
    r.is_text = row.is_text;
    r.bits_per_pixel = row.bits_per_pixel;
    r.bytes_per_pixel = row.bytes_per_pixel;
    r.colour_mask = colour_mask_of(row.bits_per_pixel);
    r.font = row.font;
    r.foreground = row.foreground;
    r.background = row.background;
    r.draw_colour = r.foreground;
    r.glyph_draw_mode = 3;
    r.draw_angle = 0.0;
    r.draw_scale = 1.0;
    r.transparent_colour = -1;
    r.pending_newline = 0;
    if (row.is_text != 0) {
        r.cursor_visible = 0;
        r.cursor_start = text_cursor_scan_line;
        r.cursor_stop = text_cursor_scan_line;
    } else {
        reset_graphics_state(r);
    }
    home_text_view(r);
}

// Blank cells on a text page, zeroes elsewhere.
void clear_buffer(image_record& r)
{
    if (r.is_text != 0) {
        // Width and height count cells here: 80 x 25 is 2000 cells, or 4000 bytes.
        shared_fill_cells(r.pixels, blank_cell, static_cast<std::size_t>(r.width) * r.height);
    } else {
        shared_fill_bytes(r.pixels, 0, image_buffer_bytes(r));
    }
}

} // namespace

bool reserve_page_table(std::int32_t count)
{
    auto& t = images;
    if (t.page_count >= count) {
        return true;
    }
    auto* table = static_cast<std::int32_t*>(
        runtime_realloc(t.page_table, static_cast<std::size_t>(count) * sizeof(std::int32_t)));
    // A failed realloc leaves the old block alive, so the table pointer is replaced only after
    // this check.
    if (table == nullptr) {
        return false;
    }
    // release_screen_pages cuts page_count to 1 without clearing the entries above it, so this
    // loop also wipes stale indices when the table grows back.
    for (std::int32_t p = t.page_count; p < count; ++p) {
        table[p] = 0;
    }
    t.page_table = table;
    t.page_count = count;
    return true;
}

const screen_mode_row* find_screen_mode(std::int32_t mode)
{
    for (const auto& row : screen_modes) {
        if (row.mode == mode) {
            return &row;
        }
    }
    return nullptr;
}

std::int32_t create_image(std::uint8_t* pixels, std::int32_t width, std::int32_t height, std::int32_t mode)
{
    const screen_mode_row* row = find_screen_mode(mode);
    // Both sizes are stored in 16 bits, hence the upper bound; checking before a slot is taken
    // leaves nothing to undo.
    if (width < 1 || height < 1 || width > 0xFFFF || height > 0xFFFF || row == nullptr) {
        return 0;
    }
    const std::int32_t index = allocate_image_slot();
    if (index == 0) {
        return 0;
    }
    image_record& r = image_at(index);
    r.pixels = pixels;
    r.width = static_cast<std::uint16_t>(width);
    r.height = static_cast<std::uint16_t>(height);
    init_for_mode(r, *row);
    if (mode != 32) {
        // The palette has 256 entries whatever the depth of the mode; mode 32 goes without one.
        r.palette = static_cast<std::uint32_t*>(runtime_calloc(256, sizeof(std::uint32_t)));
        if (r.palette == nullptr) {
            // The record owns no buffer yet and the pixels are the caller's, so giving back the
            // slot is enough.
            release_image_slot(index);
            return 0;
        }
        r.flags |= image_owns_palette;
        apply_default_palette(r.palette, mode);
    }
    return index;
}

std::int32_t create_image_buffer(std::int32_t width, std::int32_t height, std::int32_t mode)
{
    const std::int32_t index = create_image(nullptr, width, height, mode);
    if (index == 0) {
        return 0;
    }
    image_record& r = image_at(index);
    // The byte count needs the size and bytes per pixel that create_image has just stored: 640 x
    // 350 in mode 9 takes 224000 bytes.
    r.pixels = static_cast<std::uint8_t*>(runtime_malloc(image_buffer_bytes(r)));
    if (r.pixels == nullptr) {
        // By now the record may own a palette, so it is discarded as a whole instead of just
        // releasing its slot.
        discard_image(index);
        return 0;
    }
    r.flags |= image_owns_pixels;
    clear_buffer(r);
    return index;
}

std::int32_t apply_font(std::int32_t font, image_record& record)
{
    // The font number is taken as given; set_font checks it before coming here.
    record.font = font;
    home_text_view(record);
    return 1;
}

void reset_image(std::int32_t index)
{
    if (!image_in_use(index)) {
        return;
    }
    image_record& r = image_at(index);
    const screen_mode_row* row = find_screen_mode(r.mode);
    if (row == nullptr) {
        return;
    }
    // Size, buffers and ownership flags survive a reset, while font, colours, cursor position and
    // graphics state return to the mode's defaults.
    init_for_mode(r, *row);
    // A palette borrowed from the screen image is left alone, since rewriting it would recolour
    // the other pages that share it.
    if (r.palette != nullptr && (r.flags & image_owns_palette) != 0) {
        apply_default_palette(r.palette, r.mode);
    }
    if (r.pixels != nullptr) {
        clear_buffer(r);
    }
}

std::int32_t page_image(std::int32_t page)
{
    auto& t = images;
    // INT32_MAX is refused because page + 1 would overflow.
    if (page < 0 || page == INT32_MAX) {
        return 0;
    }
    if (!reserve_page_table(page + 1)) {
        return 0;
    }
    if (t.page_table[page] != 0) {
        return t.page_table[page];
    }
    const std::int32_t screen = t.page_table[0];
    if (!image_in_use(screen)) {
        return 0;
    }
    const image_record& s = image_at(screen);
    // Size and mode are passed by value, so growth inside the call cannot disturb them, but s must
    // not be used afterwards.
    const std::int32_t index = create_image_buffer(s.width, s.height, s.mode);
    if (index == 0) {
        return 0;
    }
    // The table may have grown: take the screen's record afresh.
    const image_record& screen_record = image_at(screen);
    image_record& r = image_at(index);
    if (r.mode != 32) {
        // The new page gives up its own palette and borrows the screen's; clearing the flag keeps
        // a later discard of this page from freeing the shared one.
        runtime_free(r.palette);
        r.flags &= ~image_owns_palette;
        r.palette = screen_record.palette;
    }
    r.flags |= image_screen_page;
    // The page follows the screen's current font, which may differ from the mode's default.
    apply_font(screen_record.font, r);
    // The entry is filled in last, so a failed attempt leaves it 0 and a later call tries again.
    t.page_table[page] = index;
    return index;
}

void reset_page_colours()
{
    if (!image_in_use(images.destination_page)) {
        return;
    }
    image_record& r = destination_record();
    const screen_mode_row* row = find_screen_mode(r.mode);
    // A mode without a row falls back to colour 15 on 0.
    r.foreground = row != nullptr ? row->foreground : 15;
    r.background = row != nullptr ? row->background : 0;
    r.draw_colour = r.foreground;
}
