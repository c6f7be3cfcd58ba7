// The destination page seen as a grid of character cells: shared by the text
// output routines of this folder.
#pragma once

#include "runtime/screen/images.h"

#include <cstddef>
#include <cstdint>

struct text_area {
    image_record* record = nullptr;
    std::int32_t columns = 0;
    std::int32_t rows = 0;
    // Pixels of one character on a graphics image; 1 x 1 on a text page.
    std::int32_t cell_width = 1;
    std::int32_t cell_height = 1;
    // Bytes of one row of characters in the buffer.
    std::size_t row_bytes = 0;
};

// The destination page as a character grid; false when there is none with
// a buffer, or when its font is not one of the fixed-width built-in fonts
// (proportional and loaded fonts are drawn elsewhere).
bool destination_area(text_area& area);

// new_line on the area: cursor to column 1 of the next row, scrolling the
// view region by one row when that row is below it.
void break_line(const text_area& area);

// Character rows top + 1 to bottom move up to top to bottom - 1, as one
// overlapping move.
void move_rows_up(const text_area& area, std::int32_t top, std::int32_t bottom);

// Rows first to last (1-based) become blank: on a text page character 32
// with the page's attribute for background fill, on a graphics image pixels
// of colour fill.
void fill_rows(const text_area& area, std::int32_t first, std::int32_t last, std::uint32_t fill);

// The character code at the cursor: one cell, or a glyph blit on a graphics
// image. A cursor outside the page writes nothing.
void write_character(const text_area& area, std::uint8_t code);

// Pixels x1..x2, y1..y2 (inclusive, clipped to the image) of a graphics
// image take colour.
void fill_pixel_box(const image_record& record, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                    std::uint32_t colour);
