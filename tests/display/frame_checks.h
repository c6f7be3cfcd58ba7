// Reading frames back in the display tests: the newest frame's cells, and
// the pixels a cell should have, rendered pixel by pixel from the font tables
// and a palette.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct frame_slot;

// The newest ready or shown frame; fails the test when there is none.
const frame_slot& newest_frame();

// The pixels of cell (column, row), 0-based, of a frame drawn with font.
std::vector<std::uint32_t> frame_cell(const frame_slot& frame, std::int32_t font, std::int32_t column,
                                      std::int32_t row);

// Glyph code of font in fg on bg, from the font tables.
std::vector<std::uint32_t> rendered_glyph(std::int32_t font, std::uint8_t code, std::uint32_t fg, std::uint32_t bg);

// The same with the cursor rows first_row .. first_row + row_count - 1 in
// cursor_colour on top.
std::vector<std::uint32_t> rendered_glyph_with_cursor(std::int32_t font, std::uint8_t code, std::uint32_t fg,
                                                      std::uint32_t bg, std::int32_t first_row, std::int32_t row_count,
                                                      std::uint32_t cursor_colour);

// Rows of a cell that differ from expected, for the failure message.
std::string cell_difference(const std::vector<std::uint32_t>& actual, const std::vector<std::uint32_t>& expected,
                            std::int32_t cell_width);

// Writes marker over the first pixel of cell (column, row) of every frame
// slot, so a later frame shows which cells it redrew: copied cells keep it.
void mark_cell_in_all_slots(std::int32_t font, std::int32_t column, std::int32_t row, std::uint32_t marker);
bool cell_has_marker(const frame_slot& frame, std::int32_t font, std::int32_t column, std::int32_t row,
                     std::uint32_t marker);
