/*
 * Prints strings on the destination page and keeps its text cursor. print_string measures the
 * page, then sends each byte to print_byte, print_tab or control_code, and line ends go through
 * break_line, which scrolls the view region when needed. The cursor, view limits and
 * pending_newline live in the image record, while text_output holds settings shared by all pages.
 * A line filled exactly to its end may leave its break pending; the next non-empty string carries
 * it out, and the cursor queries answer as if it had already happened.
 */
#include "runtime/screen/text_output.h"

#include "runtime/base/runtime_flags.h"
#include "runtime/platform/platform.h"
#include "runtime/screen/text_area.h"
#include "runtime/strings/rt_string.h"

#include <cstdio>
#include <cstring>

text_output_record text_output;

namespace {

// Bell, tab, line feed, home, form feed, carriage return, the four cursor
// moves 28-31. Every other code, 8 included, is a glyph.
constexpr std::uint32_t control_code_bits =
    1U << 7 | 1U << 9 | 1U << 10 | 1U << 11 | 1U << 12 | 1U << 13 | 1U << 28 | 1U << 29 | 1U << 30 | 1U << 31;

constexpr std::int32_t tab_stop_columns = 8;

bool is_control_code(std::uint8_t c)
{
    // The test against 32 must come first, as shifting a 32-bit value by 32 or more is undefined.
    return c < 32 && ((control_code_bits >> c) & 1U) != 0;
}

// Either setting alone is enough to have control codes drawn as glyphs.
bool control_codes_interpreted()
{
    const auto& o = text_output;
    return o.control_codes_off == 0 && o.label_line_drawing == 0;
}

// Writes one byte and moves the cursor on, breaking the line at the last
// column; true when it broke the line.
bool print_byte(const text_area& a, std::uint8_t c, bool last_byte, std::int32_t newline)
{
    write_character(a, c);
    image_record& r = *a.record;
    const std::int32_t column = r.cursor_column + 1;
    if (column <= a.columns) {
        r.cursor_column = static_cast<std::int16_t>(column);
        return false;
    }
    // Breaking at once would scroll the page as soon as the bottom row was full. This happens only
    // for the last byte of a string printed without a newline; in the middle of a string the line
    // breaks immediately.
    if (newline == 0 && last_byte) {
        // The line break waits; the cursor stays on the last column.
        r.cursor_column = static_cast<std::int16_t>(a.columns);
        r.pending_newline = 1;
        return false;
    }
    break_line(a);
    return true;
}

// Spaces up to the next column 8k + 1; only the final space counts as the
// string's last byte. A line narrower than a tab stop gets one space, as no
// stop can be reached on it.
bool print_tab(const text_area& a, bool last_byte, std::int32_t newline)
{
    bool broke = false;
    for (;;) {
        const std::int32_t before = a.record->cursor_column;
        // From column 5, spaces go to columns 5, 6, 7 and 8. The one at 8 is final and leaves the
        // cursor on 9.
        const bool final = before % tab_stop_columns == 0 || a.columns < tab_stop_columns;
        // print_byte stands left of the || so that it still runs once broke is true.
        broke = print_byte(a, ' ', last_byte && final, newline) || broke;
        if (final) {
            return broke;
        }
    }
}

void cursor_right(const text_area& a)
{
    image_record& r = *a.record;
    // At the last column the cursor wraps to the next row, except on view_bottom or below, where
    // it stays. It never scrolls.
    if (r.cursor_row < r.view_bottom || r.cursor_column < a.columns) {
        if (r.cursor_column + 1 > a.columns) {
            r.cursor_column = 1;
            r.cursor_row += 1;
        } else {
            r.cursor_column += 1;
        }
    }
}

void cursor_left(const text_area& a)
{
    image_record& r = *a.record;
    // From column 1 the cursor goes to the last column of the row above. On view_top, or below the
    // view, it stays in column 1.
    if ((r.cursor_row != r.view_top && r.cursor_row <= r.view_bottom) || r.cursor_column != 1) {
        if (r.cursor_column - 1 == 0) {
            r.cursor_column = static_cast<std::int16_t>(a.columns);
            r.cursor_row -= 1;
        } else {
            r.cursor_column -= 1;
        }
    }
}

// Tabs do not get here, as print_string handles them itself.
void control_code(const text_area& a, std::uint8_t c)
{
    image_record& r = *a.record;
    switch (c) {
    case 7:
        text_output.pause(bell_pause_ms);
        break;
    case 10:
    case 13:
        // Codes 10 and 13 each break the line, so the pair 13, 10 moves down two rows.
        break_line(a);
        break;
    case 11:
        r.cursor_column = 1;
        r.cursor_row = r.view_top;
        break;
    case 12:
        clear_screen(0, 0, 0);
        break;
    case 28:
        cursor_right(a);
        break;
    case 29:
        cursor_left(a);
        break;
    case 30:
        // Moves within the view only and keeps the column; at the edge of the view nothing
        // happens.
        if (r.view_top < r.cursor_row && r.cursor_row <= r.view_bottom) {
            r.cursor_row -= 1;
        }
        break;
    case 31:
        if (r.view_top <= r.cursor_row && r.cursor_row < r.view_bottom) {
            r.cursor_row += 1;
        }
        break;
    default:
        break;
    }
}

// The console image writes to standard output instead (console mode only).
void print_to_console(const rt_string* s, std::int32_t newline)
{
    // A null string counts as empty, and then neither memchr nor fwrite is reached.
    const std::size_t len = s != nullptr ? static_cast<std::size_t>(s->len) : 0;
    const void* zero = len > 0 ? std::memchr(s->data, 0, len) : nullptr;
    // Output ends at the first zero byte: of the five bytes a, b, 0, c, d only two are written.
    const std::size_t count =
        zero != nullptr ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - s->data) : len;
    if (count > 0) {
        std::fwrite(s->data, 1, count, stdout);
    }
    if (newline != 0) {
        std::fputc('\n', stdout);
        // Only a newline flushes, so text printed without one can wait in the stdout buffer.
        std::fflush(stdout);
    }
}

} // namespace

void break_line(const text_area& a)
{
    image_record& r = *a.record;
    const std::int32_t row = r.cursor_row + 1;
    r.cursor_column = 1;
    if (row <= r.view_bottom) {
        r.cursor_row = static_cast<std::int16_t>(row);
        return;
    }
    // Also reached when the cursor was below the view. With view_bottom 24, a break on row 25
    // scrolls rows up and puts the cursor on row 24.
    move_rows_up(a, r.view_top, r.view_bottom);
    fill_rows(a, r.view_bottom, r.view_bottom, r.background);
    r.cursor_row = r.view_bottom;
}

void reset_text_output()
{
    text_output = text_output_record{};
}

void print_string(const rt_string* s, std::int32_t newline)
{
    text_area a;
    if (error_pending() || !destination_area(a)) {
        return;
    }
    image_record& r = *a.record;
    if (r.is_console != 0) {
        print_to_console(s, newline);
        return;
    }
    const std::int32_t len = s != nullptr ? s->len : 0;
    if (r.pending_newline != 0) {
        // Text needs the waiting break before its first character. An empty string with a newline
        // only clears the flag, because the break at the end of this function then serves for
        // both. An empty string without one leaves it waiting.
        if (len > 0) {
            r.pending_newline = 0;
            break_line(a);
        } else if (newline != 0) {
            r.pending_newline = 0;
        }
    }
    const bool interpret = control_codes_interpreted();
    bool broke = false;
    for (std::int32_t i = 0; i < len; ++i) {
        const std::uint8_t c = s->data[i];
        const bool last_byte = i == len - 1;
        // Reset for every byte, so that after the loop it speaks for the last one only.
        broke = false;
        if (interpret && c == '\t') {
            broke = print_tab(a, last_byte, newline);
        } else if (interpret && is_control_code(c)) {
            control_code(a, c);
        } else {
            broke = print_byte(a, c, last_byte, newline);
        }
    }
    // Eighty characters from column 1 of an 80-column page have already broken the line at the
    // last one, and a second break would leave an empty row.
    if (newline != 0 && !broke) {
        break_line(a);
    }
    note_page_written(images.destination_page);
}

void fit_line(const rt_string* s)
{
    text_area a;
    if (error_pending() || !destination_area(a)) {
        return;
    }
    const image_record& r = *a.record;
    // At column 1 a break would gain no room, and a pending one will be carried out by the next
    // string anyway.
    if (r.pending_newline != 0 || r.cursor_column == 1) {
        return;
    }
    // Counted in pixels, which on a text page are the cells themselves.
    const std::int64_t len = s != nullptr ? s->len : 0;
    // At column 75 of 80, a length of 6 ends at 80 and fits, while 7 gives 81 and breaks the line.
    // The 64-bit type keeps a long string from overflowing the product.
    const std::int64_t end = (static_cast<std::int64_t>(r.cursor_column) - 1 + len) * a.cell_width;
    const std::int64_t limit = r.is_text != 0 ? a.columns : r.width;
    if (end > limit) {
        break_line(a);
        note_page_written(images.destination_page);
    }
}

void new_line()
{
    text_area a;
    if (!error_pending() && destination_area(a)) {
        break_line(a);
        note_page_written(images.destination_page);
    }
}

// Draws the low 8 bits of code, so 321 gives character 65. The cursor does not move, and control
// codes are drawn like any other character.
void put_character(std::int32_t code)
{
    text_area a;
    if (!error_pending() && destination_area(a)) {
        write_character(a, static_cast<std::uint8_t>(code & 0xFF));
        note_page_written(images.destination_page);
    }
}

void set_control_codes(std::int32_t mode)
{
    if (!error_pending()) {
        // Only mode 2 turns the interpretation off; any other value turns it on.
        text_output.control_codes_off = mode == 2 ? 1 : 0;
    }
}

std::int32_t control_codes_state()
{
    if (error_pending()) {
        return 0;
    }
    // Returns -1 while control codes are off. The 0 for on is also what a pending error gives.
    return text_output.control_codes_off != 0 ? -1 : 0;
}

std::int32_t cursor_row_of()
{
    if (error_pending() || !image_in_use(images.destination_page)) {
        return 0;
    }
    const image_record& r = destination_record();
    if (r.pending_newline == 0) {
        return r.cursor_row;
    }
    // Gives the row break_line would reach: 11 from row 10, but 24 from row 24 when view_bottom is
    // 24, since the page would scroll.
    return r.cursor_row >= r.view_bottom ? r.view_bottom : r.cursor_row + 1;
}

std::int32_t cursor_column_of()
{
    if (error_pending() || !image_in_use(images.destination_page)) {
        return 0;
    }
    const image_record& r = destination_record();
    return r.pending_newline != 0 ? 1 : r.cursor_column;
}
