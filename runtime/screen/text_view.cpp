// Clearing, the scroll region, the cursor's place and shape, print zones.
#include "runtime/base/conventional_memory.h"
#include "runtime/base/errors.h"
#include "runtime/base/runtime_flags.h"
#include "runtime/screen/text_area.h"
#include "runtime/screen/text_output.h"

#include <cstring>

namespace {

// Bits of clear_screen's given argument. A value whose bit is clear is ignored.
constexpr std::int32_t area_given = 1;
constexpr std::int32_t colour_given = 2;

// Bits of locate_cursor's given argument: 3 sets row and column and leaves visibility and shape
// alone.
constexpr std::int32_t row_given = 1;
constexpr std::int32_t column_given = 2;
constexpr std::int32_t visible_given = 4;
constexpr std::int32_t start_given = 8;
constexpr std::int32_t stop_given = 16;

constexpr std::int32_t print_zone_columns = 14;

// The rows of an 80 x 25 page that survive the switch to 50 rows.
constexpr std::size_t saved_window_bytes = 4000;
constexpr std::int32_t tall_screen_rows = 50;

bool row_in_view(const text_area& a, std::int32_t row)
{
    const image_record& r = *a.record;
    // The page's last row is allowed even below the view: with a view of 3 to 10 on 25 rows, rows
    // 3 to 10 and 25 pass.
    return row >= r.view_top && (row == a.rows || row <= r.view_bottom);
}

// The cursor statement's switch to 80 x 50 while the screen is still the
// default one: the rows on the screen and the colours are kept.
void switch_to_tall_screen()
{
    std::uint8_t saved[saved_window_bytes];
    // 4000 bytes are 25 rows of 80 two-byte cells. They are copied out, like the colours, before
    // the mode call, because the destination record is looked up afresh afterwards.
    std::memcpy(saved, conventional_address(text_video_window), saved_window_bytes);
    const image_record& d = destination_record();
    const std::uint32_t foreground = d.foreground;
    const std::uint32_t background = d.background;
    auto& t = images;
    t.pending_text_columns = 80;
    t.pending_text_rows = tall_screen_rows;
    t.pending_text_font = 8;
    set_screen_mode(0, 0, 0, 0, 0, 1);
    if (error_pending() || !image_in_use(t.destination_page)) {
        return;
    }
    // Both layouts are 80 columns wide, so the same bytes land on rows 1 to 25 again.
    shared_move(conventional_address(text_video_window), saved, saved_window_bytes);
    image_record& page = destination_record();
    page.foreground = foreground;
    page.background = background;
}

bool cursor_arguments_valid(const text_area& a, std::int32_t column, std::int32_t visible, std::int32_t start,
                            std::int32_t stop, std::int32_t given)
{
    // Each range is checked only when its argument was given. The row is missing here because
    // locate_cursor has tested it already.
    const bool column_bad = (given & column_given) != 0 && (column < 1 || column > a.columns);
    const bool visible_bad = (given & visible_given) != 0 && (visible < 0 || visible > 1);
    const bool start_bad = (given & start_given) != 0 && (start < 0 || start > 31);
    const bool stop_bad = (given & stop_given) != 0 && (stop < 0 || stop > 31);
    return !(column_bad || visible_bad || start_bad || stop_bad);
}

// Visibility and shape: on every page of the screen when the destination is
// one of its pages.
void set_cursor_shape(image_record& d, std::int32_t visible, std::int32_t start, std::int32_t stop, std::int32_t given)
{
    if ((given & visible_given) != 0) {
        d.cursor_visible = visible != 0 ? 1 : 0;
    }
    if ((given & start_given) != 0) {
        d.cursor_start = static_cast<std::uint8_t>(start);
    }
    if ((given & stop_given) != 0) {
        d.cursor_stop = static_cast<std::uint8_t>(stop);
    }
    const auto& t = images;
    // An image that is not a screen page keeps the change to itself, and a call without any shape
    // argument has nothing to pass on.
    if ((d.flags & image_screen_page) == 0 || (given & (visible_given | start_given | stop_given)) == 0) {
        return;
    }
    for (std::int32_t p = 0; p < t.page_count; ++p) {
        if (!image_in_use(t.page_table[p])) {
            continue;
        }
        image_record& page = image_at(t.page_table[p]);
        if ((given & visible_given) != 0) {
            page.cursor_visible = d.cursor_visible.load();
        }
        // Giving either the start or the stop copies both from the destination, so all pages in
        // use end up with the same pair.
        if ((given & (start_given | stop_given)) != 0) {
            page.cursor_start = d.cursor_start.load();
            page.cursor_stop = d.cursor_stop.load();
        }
    }
}

void clear_graphics(const text_area& a, std::int32_t area, std::int32_t given, std::uint32_t fill)
{
    image_record& r = *a.record;
    // Area 1 is the graphics view box and area 2 the text view's rows; area 0 or none clears the
    // whole image.
    if ((given & area_given) != 0 && area == 1) {
        fill_pixel_box(r, r.view_x1, r.view_y1, r.view_x2, r.view_y2, fill);
    } else if ((given & area_given) != 0 && area == 2) {
        fill_rows(a, r.view_top, r.view_bottom, fill);
    } else {
        fill_pixel_box(r, 0, 0, r.width - 1, r.height - 1, fill);
    }
    // The last graphics point returns to the centre: 320, 240 on a 640 x 480 image.
    r.last_x = static_cast<float>(r.width) / 2.0F;
    r.last_y = static_cast<float>(r.height) / 2.0F;
}

void clear_text(const text_area& a, std::int32_t area, std::int32_t given, std::uint32_t fill)
{
    const image_record& r = *a.record;
    // Without an area the view and the page's last row are cleared: with a view of 3 to 10 on 25
    // rows, rows 1, 2 and 11 to 24 keep their text. Area 1 matches no branch, so a text page keeps
    // all its text.
    if ((given & area_given) == 0) {
        fill_rows(a, r.view_top, r.view_bottom, fill);
        fill_rows(a, a.rows, a.rows, fill);
    } else if (area == 0) {
        fill_rows(a, 1, a.rows, fill);
    } else if (area == 2) {
        fill_rows(a, r.view_top, r.view_bottom, fill);
    }
    // The function-key label line would redraw itself here; it is never on.
}

} // namespace

void clear_screen(std::int32_t area, std::int32_t colour, std::int32_t given)
{
    text_area a;
    if (error_pending() || !destination_area(a)) {
        return;
    }
    image_record& r = *a.record;
    std::uint32_t fill = r.background;
    if ((given & colour_given) != 0) {
        fill = static_cast<std::uint32_t>(colour);
        // A negative colour has become a large unsigned value by now, so it is refused here too.
        // For 4-byte pixels every value is accepted.
        if (r.bytes_per_pixel != 4 && fill > r.colour_mask) {
            raise_error(error_illegal_function_call);
            return;
        }
    }
    // Both argument checks come before the first change, so a refused call leaves the cursor and
    // the page as they were.
    if ((given & area_given) != 0 && (area < 0 || area > 2)) {
        raise_error(error_illegal_function_call);
        return;
    }
    r.cursor_row = r.view_top;
    r.cursor_column = 1;
    // A deferred line break would put the next output on row 2.
    r.pending_newline = 0;
    r.draw_angle = 0.0;
    r.draw_scale = 1.0;
    if (r.is_text != 0) {
        clear_text(a, area, given, fill);
    } else {
        clear_graphics(a, area, given, fill);
    }
    note_page_written(images.destination_page);
}

void set_view_print(std::int32_t top, std::int32_t bottom, std::int32_t given)
{
    text_area a;
    if (error_pending() || !destination_area(a)) {
        return;
    }
    image_record& r = *a.record;
    // given covers both rows at once; zero restores the full page. A view of a single row, top
    // equal to bottom, is valid.
    if (given != 0) {
        if (top < 1 || top > bottom || bottom > a.rows) {
            raise_error(error_illegal_function_call);
            return;
        }
        r.view_top = static_cast<std::int16_t>(top);
        r.view_bottom = static_cast<std::int16_t>(bottom);
    } else {
        r.view_top = 1;
        r.view_bottom = static_cast<std::int16_t>(a.rows);
    }
    // The old position may lie outside the new view, so the cursor goes to its first row and a
    // waiting break is dropped.
    r.cursor_row = r.view_top;
    r.cursor_column = 1;
    r.pending_newline = 0;
    note_page_written(images.destination_page);
}

void locate_cursor(std::int32_t row, std::int32_t column, std::int32_t visible, std::int32_t start, std::int32_t stop,
                   std::int32_t given)
{
    text_area a;
    if (error_pending() || !destination_area(a)) {
        return;
    }
    if ((given & row_given) != 0 && !row_in_view(a, row)) {
        auto& t = images;
        // Only a row below the view on the still default screen can lead to the switch; a row
        // above the view is an error.
        if (row < a.record->view_top || t.default_screen == 0) {
            raise_error(error_illegal_function_call);
            return;
        }
        // Cleared before the limit is tested, so a refused row such as 51 also ends the chance to
        // switch.
        t.default_screen = 0;
        if (row > tall_screen_rows) {
            raise_error(error_illegal_function_call);
            return;
        }
        switch_to_tall_screen();
        // The area still describes the page from before the switch, so it has to be filled again
        // before the column is checked or the record used.
        if (error_pending() || !destination_area(a)) {
            return;
        }
    }
    // All remaining arguments are checked before any cursor field is set, so one bad value leaves
    // position and shape unchanged. A switch to 50 rows made above stays in force.
    if (!cursor_arguments_valid(a, column, visible, start, stop, given)) {
        raise_error(error_illegal_function_call);
        return;
    }
    image_record& r = *a.record;
    if ((given & row_given) != 0) {
        r.cursor_row = static_cast<std::int16_t>(row);
        // An explicit position replaces the waiting break; otherwise the next string would first
        // move to another line.
        r.pending_newline = 0;
    }
    if ((given & column_given) != 0) {
        r.cursor_column = static_cast<std::int16_t>(column);
        r.pending_newline = 0;
    }
    if ((given & (row_given | column_given)) == 0 && r.pending_newline != 0) {
        // With neither row nor column given the break stays due, as the printing code only tests
        // for non-zero.
        r.pending_newline = 2;
    }
    set_cursor_shape(r, visible, start, stop, given);
    note_page_written(images.destination_page);
}

void print_zone()
{
    text_area a;
    if (error_pending() || !destination_area(a)) {
        return;
    }
    image_record& r = *a.record;
    // The break alone reaches column 1, which is a zone start, so no spaces follow. break_line
    // does not clear the flag, hence the reset here.
    if (r.pending_newline != 0) {
        break_line(a);
        r.pending_newline = 0;
        return;
    }
    const rt_string* space = text_output.one_space_string;
    if (space == nullptr) {
        return;
    }
    for (;;) {
        print_string(space, 0);
        const std::int32_t column = r.cursor_column;
        // Zones start at 1, 15, 29 and so on, but one counts only if all 14 columns fit. On 80
        // columns the last is 57; 71 is passed over and the spaces run on to the line's end. From
        // column 5, ten spaces lead to 15.
        const bool at_zone = (column - 1) % print_zone_columns == 0 && column <= a.columns - (print_zone_columns - 1);
        // At the last column print_string holds the cursor in place, and with an error pending it
        // prints nothing; without these exits the loop would not end.
        if (column == 1 || at_zone || column >= a.columns || error_pending()) {
            return;
        }
    }
}
