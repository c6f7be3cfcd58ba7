/*
 * Turns frames back into cells that can be compared with computed ones. Pixels read through
 * newest_frame and frame_cell come out in the same row-by-row order that rendered_glyph builds, so
 * whole vectors compare directly and cell_difference can recover a position from an index. The
 * marker functions work through the same cell addressing, writing into the shared frame_producer
 * slots and later testing the newest frame for what was written.
 */
#include "tests/display/frame_checks.h"

#include "runtime/display/frame_producer.h"
#include "runtime/fonts/fonts.h"

#include <cstdio>
#include <gtest/gtest.h>

namespace {

// The frame's width is its row stride. In a 640-wide frame with 8 x 16 cells, pixel (3, 4) of cell
// (2, 1) is px 19, py 20, index 20 * 640 + 19 = 12819. Nothing is clipped, so the cell must lie
// inside the frame.
std::size_t pixel_at(const frame_slot& frame, std::int32_t font, std::int32_t column, std::int32_t row, std::int32_t x,
                     std::int32_t y)
{
    const std::int32_t px = column * font_width(font) + x;
    const std::int32_t py = row * font_height(font) + y;
    return static_cast<std::size_t>(py) * static_cast<std::size_t>(frame.width) + static_cast<std::size_t>(px);
}

} // namespace

const frame_slot& newest_frame()
{
    const std::int32_t slot = newest_frame_slot();
    EXPECT_GE(slot, 0) << "no frame has been published";
    // EXPECT_GE records the failure but does not return, so slot 0 stands in for a negative index.
    // The reference is to the live slot, whose contents a later run may replace.
    return frame_producer.slots[slot < 0 ? 0 : slot];
}

std::vector<std::uint32_t> frame_cell(const frame_slot& frame, std::int32_t font, std::int32_t column, std::int32_t row)
{
    std::vector<std::uint32_t> cell;
    for (std::int32_t y = 0; y < font_height(font); ++y) {
        for (std::int32_t x = 0; x < font_width(font); ++x) {
            cell.push_back(frame.pixels[pixel_at(frame, font, column, row, x, y)]);
        }
    }
    return cell;
}

std::vector<std::uint32_t> rendered_glyph(std::int32_t font, std::uint8_t code, std::uint32_t fg, std::uint32_t bg)
{
    const glyph_source glyph = builtin_glyph(font, code);
    std::vector<std::uint32_t> cell;
    for (std::int32_t y = 0; y < font_height(font); ++y) {
        for (std::int32_t x = 0; x < font_width(font); ++x) {
            // A glyph row is 8 entries, one byte per pixel. With a pixel_repeat of 2, x 6 and 7
            // both read entry 3.
            const std::uint8_t pixel = glyph.first_row[y * 8 + x / glyph.pixel_repeat];
            cell.push_back(pixel != 0 ? fg : bg);
        }
    }
    return cell;
}

std::vector<std::uint32_t> rendered_glyph_with_cursor(std::int32_t font, std::uint8_t code, std::uint32_t fg,
                                                      std::uint32_t bg, std::int32_t first_row, std::int32_t row_count,
                                                      std::uint32_t cursor_colour)
{
    std::vector<std::uint32_t> cell = rendered_glyph(font, code, fg, bg);
    const std::int32_t width = font_width(font);
    // A row_count of 0 leaves the plain glyph. The rows are not clipped and must fit in the cell.
    for (std::int32_t y = first_row; y < first_row + row_count; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            cell[static_cast<std::size_t>(y * width + x)] = cursor_colour;
        }
    }
    return cell;
}

std::string cell_difference(const std::vector<std::uint32_t>& actual, const std::vector<std::uint32_t>& expected,
                            std::int32_t cell_width)
{
    std::string text;
    if (actual.size() != expected.size()) {
        return "cell sizes differ";
    }
    char line[64];
    for (std::size_t i = 0; i < actual.size(); ++i) {
        if (actual[i] != expected[i]) {
            // The index is split back into a position: 19 in a cell 8 wide is row 2, x 3.
            std::snprintf(line, sizeof line, "row %d x %d: %08X, expected %08X\n",
                          static_cast<int>(i / static_cast<std::size_t>(cell_width)),
                          static_cast<int>(i % static_cast<std::size_t>(cell_width)), actual[i], expected[i]);
            text += line;
        }
    }
    return text;
}

void mark_cell_in_all_slots(std::int32_t font, std::int32_t column, std::int32_t row, std::uint32_t marker)
{
    for (auto& slot : frame_producer.slots) {
        // Slots without a buffer or a width are passed over, so marking before the first frame is
        // allowed.
        if (slot.pixels != nullptr && slot.width > 0) {
            slot.pixels[pixel_at(slot, font, column, row, 0, 0)] = marker;
        }
    }
}

bool cell_has_marker(const frame_slot& frame, std::int32_t font, std::int32_t column, std::int32_t row,
                     std::uint32_t marker)
{
    return frame.pixels[pixel_at(frame, font, column, row, 0, 0)] == marker;
}
