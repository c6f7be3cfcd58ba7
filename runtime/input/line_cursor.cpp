#include "runtime/input/line_cursor.h"

#include "runtime/base/shared_memory.h"
#include "runtime/fonts/fonts.h"
#include "runtime/input/line_input.h"
#include "runtime/platform/platform.h"
#include "runtime/screen/images.h"

#include <algorithm>
#include <cstddef>

namespace {

// The thin cursor blinks with bit 9 of the clock: drawn while it is 0,
// erased while it is 1, each for 512 ms.
constexpr std::int64_t thin_cursor_blink_ms = 512;

// A thin blinking bar in the 32-bit modes and with loaded fonts; a whole
// steady cell otherwise.
bool thin_cursor(const image_record& page)
{
    return page.mode == 256 || page.mode == 32 || page.font >= first_loaded_font;
}

// Exclusive-or of the foreground over the cursor's cell: drawing twice
// restores the pixels. The alpha byte of 32-bit pixels is kept, so the
// cursor never turns a cell transparent.
void toggle_cursor_cell()
{
    image_record& page = destination_record();
    const std::int32_t cell_width = std::max(font_width(page.font), 1);
    const std::int32_t cell_height = font_height(page.font);
    const std::int32_t x0 = (page.cursor_column - 1) * cell_width;
    const std::int32_t y0 = (page.cursor_row - 1) * cell_height;
    const std::int32_t x1 = std::min(x0 + (thin_cursor(page) ? 1 : cell_width), static_cast<std::int32_t>(page.width));
    const std::int32_t y1 = std::min(y0 + cell_height, static_cast<std::int32_t>(page.height));
    const std::uint8_t saved_no_blend = page.no_blend;
    page.no_blend = 1;
    for (std::int32_t y = std::max(y0, 0); y < y1; ++y) {
        for (std::int32_t x = std::max(x0, 0); x < x1; ++x) {
            const std::size_t at = static_cast<std::size_t>(y) * page.width + static_cast<std::size_t>(x);
            if (page.bytes_per_pixel == 4) {
                auto* pixel = reinterpret_cast<std::uint32_t*>(page.pixels) + at;
                relaxed_store(pixel, relaxed_load(pixel) ^ (page.foreground & 0x00FFFFFFU));
            } else if (page.bytes_per_pixel == 1) {
                std::uint8_t* pixel = page.pixels + at;
                relaxed_store(pixel,
                              static_cast<std::uint8_t>(relaxed_load(pixel) ^ (page.foreground & page.colour_mask)));
            }
        }
    }
    page.no_blend = saved_no_blend;
}

} // namespace

void show_graphics_cursor()
{
    auto& li = line_editor;
    const image_record& page = destination_record();
    const bool wanted = !thin_cursor(page) || (clock_ms() & thin_cursor_blink_ms) == 0;
    if (wanted != (li.cursor_drawn != 0)) {
        toggle_cursor_cell();
        li.cursor_drawn = wanted ? 1 : 0;
    }
}

void hide_graphics_cursor()
{
    auto& li = line_editor;
    if (li.cursor_drawn != 0) {
        toggle_cursor_cell();
        li.cursor_drawn = 0;
    }
}

std::int32_t graphics_cursor_wait_ms(std::int32_t limit_ms)
{
    if (!thin_cursor(destination_record())) {
        return limit_ms;
    }
    const auto to_step = static_cast<std::int32_t>(thin_cursor_blink_ms - clock_ms() % thin_cursor_blink_ms);
    return std::min(limit_ms, to_step);
}
