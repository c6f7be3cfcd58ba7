// Screen modes: building the screen's pages, switching pages, fonts.
#include "runtime/base/conventional_memory.h"
#include "runtime/base/errors.h"
#include "runtime/base/runtime_flags.h"
#include "runtime/fonts/fonts.h"
#include "runtime/screen/images.h"

#include <climits>
#include <cstddef>

namespace {

// Both fields stay 0 when no screen image is in use, and the geometry choosers then fall through
// to their 80 by 25 defaults.
struct text_size {
    std::int32_t columns = 0;
    std::int32_t rows = 0;
};

struct text_geometry {
    std::int32_t columns;
    std::int32_t rows;
    std::int32_t font;
};

// Bits of the given argument, telling which arguments of set_screen_mode the caller really passed.
// An active or visual page without its bit is not looked at.
constexpr std::int32_t mode_given = 1;
constexpr std::int32_t active_given = 4;
constexpr std::int32_t visual_given = 8;

// Bits of the change value that screen_change_for_mode and page_change build up between them: 0
// means nothing to do, and -1 that an error has been raised.
constexpr std::int32_t change_screen = 1;
constexpr std::int32_t change_page = 2;

// Negative modes pass this test, so a caller has to deal with image handles first, as
// screen_change_for_mode does.
bool mode_never_made(std::int32_t mode)
{
    return (mode >= 3 && mode <= 6) || mode > 13;
}

// The value -1 marks a setting as not pending, so 0 would count as a pending one.
bool any_text_geometry_pending()
{
    const auto& t = images;
    return t.pending_text_columns != -1 || t.pending_text_rows != -1 || t.pending_text_font != -1;
}

// Points drawing, reading and display at one image. The release store comes last, so a thread that
// loads visible_page with acquire order also sees what was written to the image before.
void make_all_references(std::int32_t index)
{
    auto& t = images;
    t.destination_page = index;
    t.source_page = index;
    t.visible_page.store(index, std::memory_order_release);
}

// Text size of the screen image, in character cells.
text_size screen_text_size()
{
    const std::int32_t screen = images.page_table[0];
    if (!image_in_use(screen)) {
        return text_size{};
    }
    const image_record& s = image_at(screen);
    return text_size{text_columns_of(s), text_rows_of(s)};
}

// True when the program image to become the screen is a page of the screen
// being replaced: releasing the pages would free it.
bool is_current_page(std::int32_t index)
{
    return image_in_use(index) && (image_at(index).flags & image_screen_page) != 0;
}

// Empties the page table down to a vacant entry 0. Pages from 1 up go first, then the screen
// itself. Entries past 0 are not cleared, so from here on only page_count tells which ones count.
void release_screen_pages()
{
    auto& t = images;
    for (std::int32_t p = 1; p < t.page_count; ++p) {
        if (t.page_table[p] != 0) {
            discard_image(t.page_table[p]);
        }
    }
    const std::int32_t screen = t.page_table[0];
    // An image the program made itself merely loses its page flag and lives on, because the
    // program still holds its handle. A screen built here is discarded.
    if (screen != 0 && t.screen_is_program_image != 0) {
        image_at(screen).flags &= ~image_screen_page;
    } else if (screen != 0) {
        discard_image(screen);
    }
    t.screen_is_program_image = 0;
    t.page_count = 1;
    t.page_table[0] = 0;
}

// Keeps the old row count when it was 43 or 50 and takes 25 otherwise. Asking for 40 columns on an
// 80 by 50 screen gives 40 by 50 with the double-width form of font_8x8.
text_geometry geometry_from_columns(std::int32_t columns, text_size old)
{
    text_geometry g{columns, 25, font_8x16};
    if (old.rows == 43) {
        g = {columns, 43, font_8x14};
    } else if (old.rows == 50) {
        g = {columns, 50, font_8x8};
    }
    if (columns == 40) {
        g.font = double_width_font(g.font);
    }
    return g;
}

// The counterpart for a pending row count: 40 columns are kept if the old screen had them, and any
// other width becomes 80. 50 rows after a 40-column screen give 40 by 50.
text_geometry geometry_from_rows(std::int32_t rows, text_size old)
{
    text_geometry g{80, rows, font_8x16};
    if (rows == 43) {
        g.font = font_8x14;
    } else if (rows == 50) {
        g.font = font_8x8;
    }
    if (old.columns == 40) {
        g.columns = 40;
        g.font = double_width_font(g.font);
    }
    return g;
}

// With nothing asked for, the old size survives only if it is 40 or 80 columns by 43 or 50 rows,
// or 40 by 25. Any other size, 0 by 0 included, becomes 80 by 25.
text_geometry geometry_from_old_size(text_size old)
{
    if (old.rows == 50 && (old.columns == 80 || old.columns == 40)) {
        return {old.columns, 50, old.columns == 80 ? font_8x8 : font_16x8};
    }
    if (old.rows == 43 && (old.columns == 80 || old.columns == 40)) {
        return {old.columns, 43, old.columns == 80 ? font_8x8 : font_16x8};
    }
    if (old.rows == 25 && old.columns == 40) {
        return {40, 25, font_16x16};
    }
    return {80, 25, font_8x16};
}

// Columns, rows and font of the next mode-0 screen; uses up what is pending.
text_geometry choose_text_geometry(text_size old)
{
    auto& t = images;
    text_geometry g{};
    // Only a full set of three is taken as it stands. Otherwise pending columns are looked at
    // before pending rows, and the remaining values follow from the old screen.
    if (t.pending_text_columns != -1 && t.pending_text_rows != -1 && t.pending_text_font != -1) {
        g = {t.pending_text_columns, t.pending_text_rows, t.pending_text_font};
    } else if (t.pending_text_columns != -1) {
        g = geometry_from_columns(t.pending_text_columns, old);
    } else if (t.pending_text_rows != -1) {
        g = geometry_from_rows(t.pending_text_rows, old);
    } else {
        g = geometry_from_old_size(old);
    }
    // Cleared once used: a value left pending would make screen_change_for_mode ask for a rebuild
    // on the next call, even with the mode unchanged.
    t.pending_text_columns = -1;
    t.pending_text_rows = -1;
    t.pending_text_font = -1;
    return g;
}

// The pages of a text screen, the first ones over the video window.
bool build_text_screen(text_size old)
{
    text_geometry g = choose_text_geometry(old);
    // A cell takes two bytes, so 80 by 50 needs 8000. The two 25-row sizes are rounded up, from
    // 2000 to 2048 and from 4000 to 4096, and always get their own font whatever was pending.
    std::int32_t page_size = g.columns * g.rows * 2;
    if (g.columns == 40 && g.rows == 25) {
        g.font = font_16x16;
        page_size = 2048;
    } else if (g.columns == 80 && g.rows == 25) {
        g.font = font_8x16;
        page_size = 4096;
    }
    // Counts the whole pages that fit in the video window. The test keeps a zero page size out of
    // the division.
    const std::int32_t in_window = page_size > 0 ? static_cast<std::int32_t>(text_video_window_size) / page_size : 0;
    if (!reserve_page_table(text_screen_pages)) {
        return false;
    }
    for (std::int32_t p = 0; p < text_screen_pages; ++p) {
        const std::uint32_t offset = text_video_window + static_cast<std::uint32_t>(p * page_size);
        // Pages that fit lie directly over conventional memory, page p at p * page_size, so writes
        // to that memory show up in the page. The rest get buffers of their own.
        const std::int32_t index = p < in_window ? create_image(conventional_address(offset), g.columns, g.rows, 0)
                                                 : create_image_buffer(g.columns, g.rows, 0);
        // Pages already entered stay in the table. The caller sees false, raises the error and
        // repoints the references.
        if (index == 0) {
            return false;
        }
        image_record& r = image_at(index);
        apply_font(g.font, r);
        r.flags |= image_screen_page;
        images.page_table[p] = index;
    }
    // Halved because the fill counts two-byte cells. It covers the whole window, including the
    // padding behind each 25-row page.
    shared_fill_cells(conventional_address(text_video_window), blank_cell, text_video_window_size / 2);
    make_all_references(images.page_table[0]);
    return true;
}

bool build_graphics_screen(const screen_mode_row& row, text_size old)
{
    std::int32_t index = 0;
    // Mode 13 has its pixels in conventional memory, which may hold old data and is therefore
    // cleared, but only once the image exists. The other modes draw into a buffer of their own.
    if (row.mode == 13) {
        index = create_image(conventional_address(mode13_pixels_offset), row.screen_width, row.screen_height, 13);
        if (index != 0) {
            shared_fill_bytes(conventional_address(mode13_pixels_offset), 0, mode13_pixels_size);
        }
    } else {
        index = create_image_buffer(row.screen_width, row.screen_height, row.mode);
    }
    if (index == 0) {
        return false;
    }
    image_record& r = image_at(index);
    // A dense text screen hands its small font on: 80 by 60 followed by mode 12, or 80 by 43
    // followed by mode 9, selects font_8x8. Otherwise the font the new image came with stays.
    const bool tall_text = ((row.mode == 11 || row.mode == 12) && old.columns == 80 && old.rows == 60) ||
                           ((row.mode == 9 || row.mode == 10) && old.columns == 80 && old.rows == 43);
    if (tall_text) {
        apply_font(font_8x8, r);
    }
    r.flags |= image_screen_page;
    images.page_table[0] = index;
    make_all_references(index);
    return true;
}

// Replaces the whole screen. The mode must have passed screen_change_for_mode, since the image
// handle and the find_screen_mode result are used here without another check.
void rebuild_screen(std::int32_t mode)
{
    auto& t = images;
    // Measured before the release, which empties page_table[0] and with it the only way to the old
    // size.
    const text_size old = screen_text_size();
    release_screen_pages();
    bool built = true;
    // A negative mode is an image handle, so -mode is its index. The image becomes page 0 without
    // being copied, and screen_is_program_image keeps the next release from discarding it.
    if (mode < 0) {
        t.page_table[0] = -mode;
        image_at(-mode).flags |= image_screen_page;
        make_all_references(-mode);
        t.screen_is_program_image = 1;
    } else if (mode == 0) {
        built = build_text_screen(old);
    } else {
        built = build_graphics_screen(*find_screen_mode(mode), old);
    }
    if (!built) {
        // The old pages are gone by now, so the references must not keep their indexes. They take
        // whatever entry 0 holds.
        make_all_references(t.page_table[0]);
        raise_error(error_out_of_memory);
        return;
    }
    image_record& d = destination_record();
    d.draw_angle = 0.0;
    d.draw_scale = 1.0;
    // Matches the references, which now point at page 0. A later switch to page 1 then copies its
    // graphics state from page 0.
    t.last_active_page = 0;
}

// Scroll region of all rows but the last; a cursor below the page goes home.
void reset_page_view(image_record& r)
{
    r.view_top = 1;
    const std::int32_t rows = text_rows_of(r);
    if (r.cursor_row > rows) {
        r.cursor_row = 1;
    }
    // On 25 rows the view is 1 to 24. The lower limit of 1 keeps a one-row page from getting an
    // empty view.
    r.view_bottom = static_cast<std::int16_t>(rows - 1 > 1 ? rows - 1 : 1);
}

// Carries the view port, window mapping, last point and draw settings across a page switch.
// Colours, font and text cursor are not part of it.
void copy_graphics_state(image_record& to, const image_record& from)
{
    to.view_x1 = from.view_x1;
    to.view_y1 = from.view_y1;
    to.view_x2 = from.view_x2;
    to.view_y2 = from.view_y2;
    to.view_origin_x = from.view_origin_x;
    to.view_origin_y = from.view_origin_y;
    to.last_x = from.last_x;
    to.last_y = from.last_y;
    to.coordinate_state = from.coordinate_state;
    to.window_scale_x = from.window_scale_x;
    to.window_scale_y = from.window_scale_y;
    to.window_offset_x = from.window_offset_x;
    to.window_offset_y = from.window_offset_y;
    to.window_x1 = from.window_x1;
    to.window_y1 = from.window_y1;
    to.window_x2 = from.window_x2;
    to.window_y2 = from.window_y2;
    to.draw_angle = from.draw_angle;
    to.draw_scale = from.draw_scale;
}

void switch_active_page(std::int32_t active)
{
    auto& t = images;
    const std::int32_t index = page_image(active);
    if (index == 0) {
        raise_error(error_out_of_memory);
        return;
    }
    // Both references must match: drawing may go to this page while reading comes from another
    // image, and then the switch is still needed.
    if (index == t.destination_page && index == t.source_page) {
        return;
    }
    t.destination_page = index;
    t.source_page = index;
    reset_page_colours();
    image_record& d = destination_record();
    reset_page_view(d);
    // Drawing had gone to some other image and now returns to the page last active, which still
    // has its own graphics state. Copying would gain nothing.
    if (active == t.last_active_page) {
        return;
    }
    // A failed rebuild can shrink page_count and leave last_active_page as it was, so the number
    // is checked before it indexes the table.
    const std::int32_t last = t.last_active_page < t.page_count ? t.page_table[t.last_active_page] : 0;
    // Only graphics pages inherit the state, and only from a page that still exists.
    if (d.is_text == 0 && image_in_use(last)) {
        copy_graphics_state(d, image_at(last));
    }
    t.last_active_page = active;
}

void switch_visual_page(std::int32_t visual)
{
    auto& t = images;
    const std::int32_t index = page_image(visual);
    if (index == 0) {
        raise_error(error_out_of_memory);
        return;
    }
    // Relaxed order is enough here, as only the index is compared and nothing is read through it.
    if (index == t.visible_page.load(std::memory_order_relaxed)) {
        return;
    }
    t.visible_page.store(index, std::memory_order_release);
    reset_page_colours();
    reset_page_view(destination_record());
}

// The change bit for a given mode, or -1 after an error.
std::int32_t screen_change_for_mode(std::int32_t mode)
{
    const auto& t = images;
    const std::int32_t current = t.page_table[0];
    if (mode < 0) {
        // INT_MIN is tested first because negating it would overflow. The limit then keeps -mode
        // within the image indexes before image_in_use looks it up.
        if (mode == INT_MIN || mode < -image_index_limit || !image_in_use(-mode)) {
            raise_error(error_invalid_handle);
            return -1;
        }
        if (-mode == current) {
            return 0;
        }
        if (is_current_page(-mode)) {
            raise_error(error_illegal_function_call);
            return -1;
        }
        return change_screen;
    }
    if (mode_never_made(mode)) {
        raise_error(error_illegal_function_call);
        return -1;
    }
    // The test for 0 comes first so that no record is looked up when there is no screen. Pending
    // text geometry forces a rebuild even if the mode stays the same.
    const bool differs = current == 0 || image_at(current).mode != mode || any_text_geometry_pending();
    return differs ? change_screen : 0;
}

// The change bit for page switches, or -1 after an error.
std::int32_t page_change(std::int32_t change, std::int32_t active, std::int32_t& visual, std::int32_t& given)
{
    const auto& t = images;
    if ((given & active_given) != 0) {
        if (active < 0) {
            raise_error(error_illegal_function_call);
            return -1;
        }
        // A lone active page takes the visible page along. Both values go back through the
        // references, so set_screen_mode later switches the visible page as if the caller had
        // named it.
        if ((given & visual_given) == 0) {
            visual = active;
            given |= visual_given;
        }
        // When the screen is about to be rebuilt, the old pages tell nothing about the new ones.
        // The lookup is left to switch_active_page, after the rebuild.
        if ((change & change_screen) == 0) {
            const std::int32_t index = page_image(active);
            if (index != t.destination_page || index != t.source_page) {
                change |= change_page;
            }
        }
    }
    if ((given & visual_given) != 0) {
        if (visual < 0) {
            raise_error(error_illegal_function_call);
            return -1;
        }
        if ((change & change_screen) == 0 && page_image(visual) != t.visible_page.load(std::memory_order_relaxed)) {
            change |= change_page;
        }
    }
    return change;
}

// Writes only the font field of each page in use, where set_font runs apply_font for other images.
// The frame is held so that the pages change together.
void set_font_on_all_pages(std::int32_t font)
{
    hold_frame_for_change();
    note_page_change();
    const auto& t = images;
    for (std::int32_t p = 0; p < t.page_count; ++p) {
        if (image_in_use(t.page_table[p])) {
            image_at(t.page_table[p]).font = font;
        }
    }
    release_frame_for_change();
}

bool font_exists(std::int32_t font)
{
    if (is_builtin_font(font)) {
        return true;
    }
    // The range test must precede the table access. A loaded font counts only while its handle is
    // not 0.
    return font >= first_loaded_font && font < font_table_size &&
           font_metrics.font_handle_table[static_cast<std::size_t>(font)] != 0;
}

} // namespace

// Works out what would change first and touches the screen only afterwards, so a refused mode or
// page number leaves the old screen in place. Then come the rebuild, the active page and the
// visible page, in that order, because page numbers refer to the new screen.
void set_screen_mode(std::int32_t mode, std::int32_t /*colour_switch*/, std::int32_t active, std::int32_t visual,
                     std::int32_t /*unused*/, std::int32_t given)
{
    if (error_pending()) {
        return;
    }
    auto& t = images;
    // Anything other than a plain request for mode 0 ends the default screen, even if the call
    // fails further down.
    if (t.default_screen != 0 && !(given == mode_given && mode == 0)) {
        t.default_screen = 0;
    }
    std::int32_t change = 0;
    if ((given & mode_given) != 0) {
        change = screen_change_for_mode(mode);
    }
    if (change >= 0) {
        change = page_change(change, active, visual, given);
    }
    // Covers both no change (0) and a refused argument (-1). The second test catches an error
    // raised while a page was looked up.
    if (change <= 0 || error_pending()) {
        return;
    }
    const bool rebuild = (given & mode_given) != 0 && (change & change_screen) != 0;
    if (rebuild) {
        hold_frame_for_change();
    }
    note_page_change();
    if (rebuild) {
        rebuild_screen(mode);
    }
    // After a failed rebuild both switches are skipped, but control still reaches the release
    // below. Returning early from here would leave the frame held.
    if ((given & active_given) != 0 && !error_pending()) {
        switch_active_page(active);
    }
    if ((given & visual_given) != 0 && !error_pending()) {
        switch_visual_page(visual);
    }
    if (rebuild) {
        release_frame_for_change();
    }
}

void set_font(std::int32_t font, std::int32_t handle, std::int32_t given)
{
    if (error_pending()) {
        return;
    }
    // Bit 1 of given means that a handle was passed. Without it the font goes to the current
    // destination page.
    const std::int32_t target =
        (given & 1) != 0 ? resolve_image_handle(handle, error_invalid_handle) : images.destination_page;
    if (target == 0 || !image_in_use(target)) {
        return;
    }
    if (!font_exists(font)) {
        raise_error(error_invalid_handle);
        return;
    }
    image_record& r = image_at(target);
    // Text pages take only fonts that carry font_flag_text_page; graphics images take any font
    // that exists.
    if (r.is_text != 0 && (font_flags(font) & font_flag_text_page) == 0) {
        raise_error(error_illegal_function_call);
        return;
    }
    // Pages of a text screen share one font, so setting it on one sets it on all. A text image
    // that is not a screen page changes alone.
    if (r.is_text != 0 && (r.flags & image_screen_page) != 0) {
        set_font_on_all_pages(font);
        return;
    }
    apply_font(font, r);
}

void build_startup_screen()
{
    set_screen_mode(0, 0, 0, 0, 0, mode_given);
    // Set after the call, which builds the mode 0 screen when there is none yet. The flag lasts
    // until set_screen_mode is asked for something else.
    images.default_screen = 1;
}
