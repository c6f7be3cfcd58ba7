/*
 * Draws and clears characters in image buffers, which hold either two-byte text cells or pixels of
 * one or more bytes. destination_area measures the destination page once, and the other character
 * routines work from the text_area it fills. The area points at the live record, so cursor and
 * colour changes are seen at once, but its sizes are copies and must be fetched again after a
 * change of font or page. Nothing here moves the cursor; that is left to the callers.
 */
#include "runtime/screen/text_area.h"

#include "runtime/fonts/fonts.h"

#include <cstddef>

namespace {

// One pixel of a graphics image; 32-bit pixels are stored little-endian.
void store_pixel(const image_record& r, std::uint8_t* at, std::uint32_t colour)
{
    // The lowest byte goes first: 0x11223344 is stored as 44 33 22 11.
    if (r.bytes_per_pixel == 4) {
        for (std::uint32_t byte = 0; byte < 4; ++byte) {
            shared_store_u8(at + byte, static_cast<std::uint8_t>(colour >> (8 * byte)));
        }
        return;
    }
    shared_store_u8(at, static_cast<std::uint8_t>(colour & r.colour_mask));
}

void fill_pixels(const image_record& r, std::uint8_t* at, std::size_t count, std::uint32_t colour)
{
    // One-byte pixels can be filled in a single call. The count is in pixels, not bytes.
    if (r.bytes_per_pixel == 1) {
        shared_fill_bytes(at, static_cast<std::uint8_t>(colour & r.colour_mask), count);
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        store_pixel(r, at + i * r.bytes_per_pixel, colour);
    }
}

// glyph_draw_mode bit 0 draws the glyph's pixels, bit 1 its background.
void blit_glyph(const text_area& a, std::int32_t column, std::int32_t row, std::uint8_t code)
{
    // Does no clipping of its own and relies on write_character having checked the cursor against
    // the grid.
    const image_record& r = *a.record;
    const glyph_source g = builtin_glyph(r.font, code);
    if (g.first_row == nullptr) {
        return;
    }
    // Cursor positions start at 1 and pixels at 0. With 8 by 16 cells, column 3 of row 2 starts at
    // x 16, y 16.
    const std::size_t x0 = static_cast<std::size_t>(column - 1) * static_cast<std::size_t>(a.cell_width);
    const std::size_t y0 = static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(a.cell_height);
    const std::size_t stride = static_cast<std::size_t>(r.width) * r.bytes_per_pixel;
    for (std::int32_t y = 0; y < g.rows; ++y) {
        std::uint8_t* line = r.pixels + (y0 + static_cast<std::size_t>(y)) * stride + x0 * r.bytes_per_pixel;
        for (std::int32_t x = 0; x < a.cell_width; ++x) {
            // Glyph data has 8 bytes per row, one per pixel. With a pixel_repeat of 2, x from 0 to
            // 15 reads bytes 0 to 7 twice each.
            const bool ink = g.first_row[y * 8 + x / g.pixel_repeat] != 0;
            // A pixel whose bit is off keeps what the image already shows there.
            if (ink ? (r.glyph_draw_mode & 1) != 0 : (r.glyph_draw_mode & 2) != 0) {
                store_pixel(r, line + static_cast<std::size_t>(x) * r.bytes_per_pixel,
                            ink ? r.foreground : r.background);
            }
        }
    }
}

} // namespace

// May return false with the area partly filled in, so the result has to be checked before the area
// is used.
bool destination_area(text_area& area)
{
    const auto& t = images;
    if (!image_in_use(t.destination_page)) {
        return false;
    }
    image_record& r = image_at(t.destination_page);
    if (r.pixels == nullptr) {
        return false;
    }
    area.record = &r;
    area.columns = text_columns_of(r);
    area.rows = text_rows_of(r);
    if (r.is_text != 0) {
        area.cell_width = 1;
        area.cell_height = 1;
        area.row_bytes = static_cast<std::size_t>(r.width) * 2;
        return true;
    }
    if (!is_builtin_font(r.font)) {
        return false;
    }
    area.cell_width = font_width(r.font);
    area.cell_height = font_height(r.font);
    // A 320-pixel image with one byte per pixel and 8-pixel characters has 2560 bytes in each
    // character row.
    area.row_bytes = static_cast<std::size_t>(r.width) * r.bytes_per_pixel * static_cast<std::size_t>(area.cell_height);
    return area.columns > 0 && area.rows > 0;
}

void move_rows_up(const text_area& area, std::int32_t top, std::int32_t bottom)
{
    if (bottom <= top) {
        return;
    }
    std::uint8_t* first = area.record->pixels + static_cast<std::size_t>(top - 1) * area.row_bytes;
    // For rows 1 to 24 this moves 23 rows. Row 24 keeps its old content until the caller blanks
    // it.
    shared_move(first, first + area.row_bytes, static_cast<std::size_t>(bottom - top) * area.row_bytes);
}

void fill_rows(const text_area& area, std::int32_t first, std::int32_t last, std::uint32_t fill)
{
    if (last < first) {
        return;
    }
    const image_record& r = *area.record;
    std::uint8_t* start = r.pixels + static_cast<std::size_t>(first - 1) * area.row_bytes;
    const std::size_t rows = static_cast<std::size_t>(last - first) + 1;
    if (r.is_text != 0) {
        const std::uint8_t attribute = text_attribute(r.foreground, fill);
        // The character sits in the low byte of a cell and the attribute in the high byte.
        const auto cell = static_cast<std::uint16_t>(' ' | attribute << 8);
        shared_fill_cells(start, cell, rows * r.width);
        return;
    }
    // Turns the byte size of the rows back into the pixel count that fill_pixels expects.
    fill_pixels(r, start, rows * area.row_bytes / r.bytes_per_pixel, fill);
}

void write_character(const text_area& area, std::uint8_t code)
{
    const image_record& r = *area.record;
    const std::int32_t column = r.cursor_column;
    const std::int32_t row = r.cursor_row;
    if (column < 1 || column > area.columns || row < 1 || row > area.rows) {
        return;
    }
    if (r.is_text == 0) {
        blit_glyph(area, column, row, code);
        return;
    }
    // On an 80-column page, row 2 column 1 is cell 80, at byte 160.
    const std::size_t cell = static_cast<std::size_t>(row - 1) * r.width + static_cast<std::size_t>(column - 1);
    shared_store_cell(r.pixels + cell * 2, code, text_attribute(r.foreground, r.background));
}

void fill_pixel_box(const image_record& record, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                    std::uint32_t colour)
{
    // Clips each side by itself. A box wholly outside the image, or given with its corners
    // reversed, ends up with right below left or bottom below top and draws nothing.
    const std::int32_t left = x1 > 0 ? x1 : 0;
    const std::int32_t top = y1 > 0 ? y1 : 0;
    const std::int32_t right = x2 < record.width - 1 ? x2 : record.width - 1;
    const std::int32_t bottom = y2 < record.height - 1 ? y2 : record.height - 1;
    if (right < left || bottom < top) {
        return;
    }
    const std::size_t stride = static_cast<std::size_t>(record.width) * record.bytes_per_pixel;
    for (std::int32_t y = top; y <= bottom; ++y) {
        std::uint8_t* at = record.pixels + static_cast<std::size_t>(y) * stride +
                           static_cast<std::size_t>(left) * record.bytes_per_pixel;
        fill_pixels(record, at, static_cast<std::size_t>(right - left) + 1, colour);
    }
}
