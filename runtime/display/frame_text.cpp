// Text pages: which cells changed, and drawing them with the built-in fonts,
// the blink attribute and the cursor.
#include "runtime/base/shared_memory.h"
#include "runtime/display/frame_drawing.h"
#include "runtime/display/frame_producer.h"
#include "runtime/fonts/fonts.h"
#include "runtime/fonts/palettes.h"
#include "runtime/platform/message_box.h"
#include "runtime/screen/images.h"

#include <array>
#include <cstring>

namespace {

// Pixel masks of a glyph row byte (leftmost pixel in the top bit): all ones
// where the glyph is set, so a row is bg ^ ((fg ^ bg) & mask) with no test
// per pixel. Double-width rows repeat every bit.
template <std::size_t width> constexpr std::array<std::array<std::uint32_t, width>, 256> make_row_masks()
{
    std::array<std::array<std::uint32_t, width>, 256> masks{};
    constexpr std::size_t repeat = width / 8;
    for (std::size_t bits = 0; bits < 256; ++bits) {
        for (std::size_t x = 0; x < width; ++x) {
            const bool set = (bits & (0x80U >> (x / repeat))) != 0;
            masks[bits][x] = set ? 0xFFFFFFFFU : 0U;
        }
    }
    return masks;
}

constexpr auto row_masks_8 = make_row_masks<8>();
constexpr auto row_masks_16 = make_row_masks<16>();
static_assert(row_masks_8.size() == 256 && row_masks_8[0].size() == 8);
static_assert(row_masks_16.size() == 256 && row_masks_16[0].size() == 16);

struct cell_geometry {
    std::int32_t width;  // pixels
    std::int32_t height; // pixels
    std::int32_t font;
    std::int32_t frame_width; // pixels per frame row
};

struct cursor_cell {
    std::int32_t column;
    std::int32_t row;

    bool operator==(const cursor_cell&) const = default;
};

// What a run compares and draws against.
struct text_run {
    const std::uint8_t* cells; // the page's cells, copied for this run
    std::int32_t columns;
    std::int32_t rows;
    cell_geometry cell;
    bool incremental;
    std::int32_t blink_phase;
    std::int32_t cursor_phase;
    cursor_cell cursor;
    cursor_cell previous_cursor;
    bool cursor_visible;
    cursor_rows cursor_shape;
};

void pack_glyph_rows(const std::uint8_t* pixels, std::uint8_t* rows, std::size_t row_count)
{
    for (std::size_t row = 0; row < row_count; ++row) {
        std::uint8_t bits = 0;
        for (std::size_t x = 0; x < 8; ++x) {
            if (pixels[row * 8 + x] != 0) {
                bits = static_cast<std::uint8_t>(bits | (0x80U >> x));
            }
        }
        rows[row] = bits;
    }
}

void ensure_glyph_bits()
{
    auto& fp = frame_producer;
    if (fp.glyph_bits_ready != 0) {
        return;
    }
    pack_glyph_rows(font_8x8_pixels.data(), fp.glyph_bits_8x8, 256 * 8);
    pack_glyph_rows(font_8x16_pixels.data(), fp.glyph_bits_8x16, 256 * 16);
    fp.glyph_bits_ready = 1;
}

// The packed rows of glyph code in a built-in font; the 14-row fonts use
// rows 1 to 14 of the 8x16 glyph.
const std::uint8_t* glyph_rows(std::int32_t font, std::uint8_t code)
{
    const auto& fp = frame_producer;
    const std::size_t c = code;
    switch (font) {
    case font_8x8:
    case font_16x8:
        return &fp.glyph_bits_8x8[c * 8];
    case font_8x14:
    case font_16x14:
        return &fp.glyph_bits_8x16[c * 16 + 1];
    default:
        return &fp.glyph_bits_8x16[c * 16];
    }
}

// A cell keeps the pixels of the copied frame unless its bytes or one of
// the phases that show in it changed.
bool cell_keeps_pixels(const text_run& run, cursor_cell here, std::uint8_t attribute, bool same_bytes)
{
    const auto& fp = frame_producer;
    if (!run.incremental || !same_bytes) {
        return false;
    }
    const bool cursor_moved = !(run.cursor == run.previous_cursor);
    if ((attribute & 0x80U) != 0 && run.blink_phase != fp.previous_blink_phase) {
        return false;
    }
    if (here == run.cursor && (run.cursor_phase != fp.previous_cursor_phase || cursor_moved)) {
        return false;
    }
    return !(here == run.previous_cursor && cursor_moved);
}

// A cell of the current text row that is to be redrawn.
struct cell_job {
    std::uint32_t* origin;    // its top-left pixel
    const std::uint8_t* rows; // packed glyph rows
    std::uint32_t foreground;
    std::uint32_t background;
    bool cursor; // the cursor is drawn into it
    std::uint32_t cursor_colour;
};

constexpr std::int32_t jobs_per_batch = 128;

// Four pixels at once (the compiler's vector extension: one SSE register).
using pixel_quad = std::uint32_t __attribute__((vector_size(16)));
static_assert(sizeof(pixel_quad) == 16);

// The cells of one text row are drawn pixel row by pixel row, so the frame
// is written in long runs, four pixels at a time.
template <std::size_t width>
void draw_jobs(const cell_job* jobs, std::int32_t count, const cell_geometry& cell, cursor_rows shape,
               const std::array<std::array<std::uint32_t, width>, 256>& masks)
{
    const auto frame_width = static_cast<std::size_t>(cell.frame_width);
    for (std::int32_t y = 0; y < cell.height; ++y) {
        const bool cursor_row = y >= shape.first_row && y < shape.first_row + shape.row_count;
        const std::size_t offset = static_cast<std::size_t>(y) * frame_width;
        for (std::int32_t i = 0; i < count; ++i) {
            const cell_job& job = jobs[i];
            const bool solid = cursor_row && job.cursor;
            const std::uint32_t bg = solid ? job.cursor_colour : job.background;
            const std::uint32_t diff = solid ? 0U : (job.foreground ^ job.background);
            const pixel_quad bg_quad = {bg, bg, bg, bg};
            const pixel_quad diff_quad = {diff, diff, diff, diff};
            const std::uint32_t* mask = masks[job.rows[y]].data();
            std::uint32_t* out = job.origin + offset;
            for (std::size_t x = 0; x < width; x += 4) {
                pixel_quad m;
                std::memcpy(&m, mask + x, sizeof m);
                const pixel_quad pixels = bg_quad ^ (diff_quad & m);
                std::memcpy(out + x, &pixels, sizeof pixels);
            }
        }
    }
}

void draw_batch(const cell_job* jobs, std::int32_t count, const text_run& run)
{
    if (run.cell.width == 8) {
        draw_jobs<8>(jobs, count, run.cell, run.cursor_shape, row_masks_8);
    } else {
        draw_jobs<16>(jobs, count, run.cell, run.cursor_shape, row_masks_16);
    }
}

cell_job job_for(std::uint32_t* frame, const text_run& run, cursor_cell here, std::uint8_t code, std::uint8_t attribute)
{
    const auto& fp = frame_producer;
    const cell_geometry& cell = run.cell;
    const text_colour_indexes colour = attribute_colour_indexes(attribute, run.blink_phase);
    cell_job job{};
    job.origin = frame +
                 static_cast<std::size_t>(here.row) * static_cast<std::size_t>(cell.height) *
                     static_cast<std::size_t>(cell.frame_width) +
                 static_cast<std::size_t>(here.column) * static_cast<std::size_t>(cell.width);
    job.rows = glyph_rows(cell.font, code);
    job.foreground = fp.palette_copy[colour.foreground];
    job.background = fp.palette_copy[colour.background];
    // The cursor has the cell's foreground, without the blink.
    job.cursor = run.cursor_visible && run.cursor_phase == 1 && here == run.cursor;
    job.cursor_colour = fp.palette_copy[attribute & 15U];
    return job;
}

// Draws the cells that changed; the cell rows drawn are [first, end).
struct drawn_rows {
    std::int32_t first = 0;
    std::int32_t end = 0;
};

drawn_rows draw_cells(std::uint32_t* frame, const text_run& run)
{
    auto& fp = frame_producer;
    cell_job jobs[jobs_per_batch];
    drawn_rows drawn;
    for (std::int32_t y = 0; y < run.rows; ++y) {
        std::int32_t count = 0;
        bool row_drawn = false;
        for (std::int32_t x = 0; x < run.columns; ++x) {
            const std::size_t at =
                (static_cast<std::size_t>(y) * static_cast<std::size_t>(run.columns) + static_cast<std::size_t>(x)) * 2;
            const std::uint8_t code = run.cells[at];
            const std::uint8_t attribute = run.cells[at + 1];
            const bool same = code == fp.previous_cells[at] && attribute == fp.previous_cells[at + 1];
            if (cell_keeps_pixels(run, {x, y}, attribute, same)) {
                continue;
            }
            fp.previous_cells[at] = code;
            fp.previous_cells[at + 1] = attribute;
            row_drawn = true;
            jobs[count++] = job_for(frame, run, {x, y}, code, attribute);
            if (count == jobs_per_batch) {
                draw_batch(jobs, count, run);
                count = 0;
            }
        }
        draw_batch(jobs, count, run);
        if (row_drawn) {
            drawn.first = drawn.end == drawn.first ? y : drawn.first;
            drawn.end = y + 1;
        }
    }
    return drawn;
}

// With a deferred line break shown on the next row, the cursor sits at
// column 0 of that row.
cursor_cell cursor_of(const image_record& page)
{
    cursor_cell cursor{page.cursor_column.load() - 1, page.cursor_row.load() - 1};
    if (page.pending_newline.load() == 2 && cursor.row < page.height - 1) {
        cursor = {0, cursor.row + 1};
    }
    return cursor;
}

// A new cell-buffer size or a changed palette means a full drawing. False
// when the cell buffer cannot be had.
bool check_cells_and_palette(const image_record& page, std::int32_t cell_bytes, bool& incremental)
{
    auto& fp = frame_producer;
    if (cell_bytes != fp.previous_cells_size) {
        if (!resize_block(&fp.previous_cells, &fp.previous_cells_size, cell_bytes)) {
            return false;
        }
        incremental = false;
    }
    const auto* palette = reinterpret_cast<const std::uint8_t*>(page.palette);
    auto* copy = reinterpret_cast<std::uint8_t*>(fp.palette_copy);
    if (!incremental || palette == nullptr || !equals_shared(palette, copy, sizeof fp.palette_copy)) {
        copy_shared_palette(fp.palette_copy, page.palette);
        incremental = false;
    }
    return true;
}

// An incremental frame starts as a copy of the newest frame.
bool copy_base_frame(std::int32_t slot, const text_run& run)
{
    const std::int32_t base = newest_frame_slot();
    if (base < 0) {
        alert_box("Text Screen Update: Failed to locate previous frame's data for comparison");
        return false;
    }
    const frame_slot& from = frame_producer.slots[base];
    frame_slot& to = frame_producer.slots[slot];
    // A base of another size (a font change the page did not report) cannot
    // be patched; the frame is drawn in full instead.
    if (from.width != to.width || from.height != to.height || from.pixels == nullptr) {
        return false;
    }
    // The slot still holds an older frame: only the rows changed since it
    // are copied, a cell row or two where the whole frame is a megabyte.
    const std::int64_t held = to.content_serial;
    to.content_serial = 0;
    std::int32_t first = 0;
    std::int32_t count = to.height;
    if (held == 0 || !rows_changed_between(held, from.serial, &first, &count)) {
        first = 0;
        count = to.height;
    }
    const std::size_t row_words = static_cast<std::size_t>(to.width);
    std::memcpy(to.pixels + static_cast<std::size_t>(first) * row_words,
                from.pixels + static_cast<std::size_t>(first) * row_words,
                static_cast<std::size_t>(count) * row_words * sizeof(std::uint32_t));
    to.base_serial = from.serial;
    return run.incremental;
}

void save_phases(const text_run& run)
{
    auto& fp = frame_producer;
    fp.previous_blink_phase = run.blink_phase;
    fp.previous_cursor_phase = run.cursor_phase;
    fp.previous_cursor_column = run.cursor.column;
    fp.previous_cursor_row = run.cursor.row;
    fp.previous_frame_text = 1;
}

// The cells are compared in place first, so that a run without
// changes copies nothing; a run that draws takes one copy of the cells and
// compares and draws from it.
bool anything_changed(const text_run& run, const image_record& page, std::int32_t cell_bytes)
{
    const auto& fp = frame_producer;
    if (!run.incremental) {
        return true;
    }
    return run.blink_phase != fp.previous_blink_phase || run.cursor_phase != fp.previous_cursor_phase ||
           !(run.cursor == run.previous_cursor) ||
           !equals_shared(page.pixels, fp.previous_cells, static_cast<std::size_t>(cell_bytes));
}

} // namespace

cursor_rows cursor_shape(std::uint8_t s, std::uint8_t e, std::int32_t h)
{
    // From the top: whole rows from first down to the last row given (or the
    // cell's last row); nothing when first is past the cell.
    const auto from_top = [h](std::int32_t first, std::int32_t last) -> cursor_rows {
        if (first >= h) {
            return {0, 0};
        }
        const std::int32_t end = last < h - 1 ? last : h - 1;
        return {first, end - first + 1};
    };
    // From the bottom: up from the last row, which in a 16-row cell is row
    // 14, never row 15.
    const auto bottom = [h](std::int32_t count) -> cursor_rows {
        const std::int32_t start = h - 1 == 15 ? 14 : h - 1;
        const std::int32_t first = start - count + 1 > 0 ? start - count + 1 : 0;
        return {first, start - first + 1};
    };
    if (e == 0) {
        return s != 0 ? cursor_rows{0, 0} : from_top(0, 0);
    }
    if (e < s) {
        return from_top(e, h - 1);
    }
    if (s == e) {
        return s <= 3 ? from_top(s, s) : bottom(1);
    }
    if (s >= 3) {
        if (e - s <= 2) {
            return bottom(e - s + 1);
        }
        // Half the cell, up from its very last row.
        const std::int32_t count = h / 2;
        return {h - count, count};
    }
    if (s <= 1) {
        return from_top(s, e <= 3 ? e : h - 1);
    }
    // s is 2.
    if (e == 3) {
        return from_top(2, 3);
    }
    return e == 4 ? bottom(3) : from_top(2, h - 1);
}

frame_outcome draw_text_frame(std::int32_t slot, const image_record& page)
{
    auto& fp = frame_producer;
    if (!is_builtin_font(page.font)) {
        // Loaded fonts are drawn by the loadable-font facilities.
        return frame_outcome::release;
    }
    text_run run{};
    run.columns = page.width;
    run.rows = page.height;
    run.cell = {font_width(page.font), font_height(page.font), page.font, run.columns * font_width(page.font)};
    const std::int32_t cell_bytes = run.columns * run.rows * 2;
    run.incremental = fp.previous_frame_valid != 0 && fp.previous_frame_text != 0;
    if (!check_cells_and_palette(page, cell_bytes, run.incremental)) {
        return frame_outcome::release;
    }
    // An early frame keeps the phases of the newest frame: only the frame
    // steps, which count frame_counter, change them.
    const std::int32_t phase = blink_phase_of(fp.frame_counter.load());
    run.blink_phase = fp.early_run != 0 ? fp.previous_blink_phase : phase;
    run.cursor_phase = fp.early_run != 0 ? fp.previous_cursor_phase : phase;
    run.cursor = cursor_of(page);
    run.previous_cursor = {fp.previous_cursor_column, fp.previous_cursor_row};
    run.cursor_visible = page.cursor_visible.load() != 0;
    run.cursor_shape = cursor_shape(page.cursor_start.load(), page.cursor_stop.load(), run.cell.height);
    if (!anything_changed(run, page, cell_bytes)) {
        return frame_outcome::release;
    }
    std::uint8_t* cells = page_copy_buffer(cell_bytes);
    if (cells == nullptr) {
        fp.previous_frame_valid = 0;
        return frame_outcome::release;
    }
    shared_move(cells, page.pixels, static_cast<std::size_t>(cell_bytes));
    run.cells = cells;
    if (!prepare_slot(slot, run.cell.frame_width, run.rows * run.cell.height)) {
        // palette_copy may already be ahead of the newest frame.
        fp.previous_frame_valid = 0;
        return frame_outcome::release;
    }
    if (run.incremental) {
        run.incremental = copy_base_frame(slot, run);
    }
    ensure_glyph_bits();
    frame_slot& s = fp.slots[slot];
    if (!run.incremental) {
        s.base_serial = 0;
        s.content_serial = 0;
    }
    const drawn_rows drawn = draw_cells(s.pixels, run);
    s.changed_first_row = drawn.first * run.cell.height;
    s.changed_row_count = (drawn.end - drawn.first) * run.cell.height;
    save_phases(run);
    return frame_outcome::publish;
}
