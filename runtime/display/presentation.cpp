// The display callback: takes the newest frame, keeps the window at the
// frame's size or carries out a full-screen change, and draws the frame
// through the viewport.
#include "runtime/base/runtime_flags.h"
#include "runtime/display/frame_producer.h"
#include "runtime/display/gl_state.h"
#include "runtime/display/hardware_images.h"
#include "runtime/display/viewport.h"
#include "runtime/display/window.h"
#include "runtime/platform/message_box.h"
#include "runtime/platform/platform.h"

#include <GL/glew.h>
// After GLEW, which must come before every other GL header.
#include <GL/freeglut.h>

namespace {

struct frame_size {
    std::int32_t width;
    std::int32_t height;
};

// Asks freeglut for a new client size; a window without a sizing border
// gets that size as its only one. A full-screen change waits for the
// reshape when the size comes with one (awaited), unless the window has
// that size already: no reshape would come (on Windows the frame that
// comes back with leaving full screen can bring the size with it).
void request_window_size(std::int32_t width, std::int32_t height, bool awaited)
{
    auto& w = window;
    if (window_resizable() == 0) {
        platform.fix_window_size(w.window_handle, width, height);
    }
    if (awaited && (w.window_width != width || w.window_height != height)) {
        w.reshape_pending = 1;
    }
    w.size_asked_since_reshape = 1;
    glutReshapeWindow(width, height);
    post_redisplay();
}

// A user-resized window goes back to the frame's aspect.
bool correct_window_aspect()
{
    auto& w = window;
    if (w.resize_mode.load() == 0 || w.window_height <= 0) {
        return false;
    }
    const float aspect = static_cast<float>(w.window_width) / static_cast<float>(w.window_height);
    if (aspect == w.applied_window_aspect || aspect == w.frame_aspect) {
        return false;
    }
    const window_size size = aspect_corrected_size({w.window_width, w.window_height},
                                                   {w.previous_window_width, w.previous_window_height}, w.frame_aspect);
    if (size.height > 0) {
        w.applied_window_aspect = static_cast<float>(size.width) / static_cast<float>(size.height);
    }
    request_window_size(size.width, size.height, true);
    return true;
}

// The window keeps the frame's size.
void apply_window_size_policy(frame_size frame)
{
    auto& w = window;
    if (w.full_screen_mode.load() != 0 || w.full_screen_request.load() != -1) {
        return;
    }
    w.wanted_window_width = frame.width * w.scale;
    w.wanted_window_height = frame.height * w.scale;
    const bool frame_changed = frame.width != w.last_frame_width || frame.height != w.last_frame_height;
    w.frame_aspect = static_cast<float>(frame.width) / static_cast<float>(frame.height);
    w.last_frame_width = frame.width;
    w.last_frame_height = frame.height;
    if (correct_window_aspect()) {
        return;
    }
    // A window manager may hold the window at another size (a maximise
    // despite the size hints) and answer with no reshape: the window is
    // asked again only after the next reshape, and nothing waits for one.
    const bool size_differs = w.window_width != w.wanted_window_width || w.window_height != w.wanted_window_height;
    const bool ask_again = w.lock_window_to_frame.load() != 0 && w.size_asked_since_reshape == 0;
    if (size_differs && (ask_again || frame_changed)) {
        request_window_size(w.wanted_window_width, w.wanted_window_height, false);
    }
}

// Enter or leave full screen once the last resize has arrived.
void apply_full_screen_request(frame_size frame)
{
    auto& w = window;
    std::int32_t request = w.full_screen_request.load();
    if (w.reshape_pending != 0 || request == -1) {
        return;
    }
    w.full_upload_due = 1;
    if (request == 0) {
        if (w.full_screen_mode.load() != 0) {
            platform.leave_full_screen(w.window_handle);
            request_window_size(frame.width * w.scale, frame.height * w.scale, true);
            w.place_back_due = 1;
        }
        w.full_screen_mode.store(0);
    } else {
        if (w.full_screen_mode.load() == 0) {
            // Only a window at its own size has a place of its own to go
            // back to; a maximised one goes back to what its window manager
            // restores.
            const bool own_size = w.window_width == w.wanted_window_width && w.window_height == w.wanted_window_height;
            w.windowed_place_known =
                own_size && platform.window_position(w.window_handle, &w.windowed_x, &w.windowed_y) ? 1 : 0;
            w.place_back_due = 0;
            platform.release_window_size(w.window_handle);
            platform.enter_full_screen(w.window_handle);
            w.full_screen_settle_due = 1;
            w.reshapes_at_full_screen = w.reshapes;
        }
        w.full_screen_mode.store(request);
    }
    // A request made meanwhile waits for the next callback.
    w.full_screen_request.compare_exchange_strong(request, -1);
}

// Back from full screen, the window goes where it was before, once it has
// its windowed size again, when the window manager put it elsewhere. One
// move: a window manager that will not let it, or a person who moves it
// right after, is not fought.
void place_window_back()
{
    auto& w = window;
    if (w.place_back_due == 0 || w.full_screen_mode.load() != 0 || w.reshape_pending != 0 ||
        w.window_width != w.wanted_window_width || w.window_height != w.wanted_window_height) {
        return;
    }
    w.place_back_due = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    if (w.windowed_place_known != 0 && platform.window_position(w.window_handle, &x, &y) &&
        (x != w.windowed_x || y != w.windowed_y)) {
        platform.move_window(w.window_handle, w.windowed_x, w.windowed_y);
    }
}

// Once the window manager answered the full-screen change with a new size,
// the window system sees whether the window covers the screen as asked.
void settle_full_screen()
{
    auto& w = window;
    if (w.full_screen_settle_due == 0 || w.reshapes == w.reshapes_at_full_screen) {
        return;
    }
    w.full_screen_settle_due = 0;
    if (w.full_screen_mode.load() != 0) {
        platform.settle_full_screen(w.window_handle);
    }
}

// A new window that its window manager placed partly off the work area (or
// one that came down to a smaller scale after it was placed) is moved
// wholly into it once it has its size. Once: a person who moves it out
// afterwards is not fought.
void keep_window_inside()
{
    auto& w = window;
    if (w.keep_inside_due == 0 || w.full_screen_mode.load() != 0 || w.full_screen_request.load() != -1 ||
        w.reshape_pending != 0 || w.window_width != w.wanted_window_width ||
        w.window_height != w.wanted_window_height) {
        return;
    }
    w.keep_inside_due = 0;
    platform.keep_window_in_work_area(w.window_handle);
}

void update_viewport(frame_size frame)
{
    const auto& w = window;
    viewport = compute_viewport({w.window_width, w.window_height, frame.width, frame.height, w.full_screen_mode.load(),
                                 w.full_screen_smooth.load(), w.resize_mode.load()});
}

// Pixel rows of the shown frame that the last upload changed; whole when
// the texture was filled anew.
struct uploaded_rows {
    bool whole = true;
    std::int32_t first_row = 0;
    std::int32_t row_count = 0;
};

// The shown frame into the software screen's texture. One texture serves
// every frame of its size and is updated in place, with only the rows that
// changed since the frame it holds; a frame of another size gets a new one.
uploaded_rows upload_shown_frame(const frame_slot& slot)
{
    auto& w = window;
    const hardware_image* image =
        w.software_screen_hardware_frame != 0 ? lookup_hardware_image(w.software_screen_hardware_frame) : nullptr;
    uploaded_rows rows{true, 0, slot.height};
    if (image == nullptr || image->width != slot.width || image->height != slot.height) {
        if (w.software_screen_hardware_frame != 0) {
            free_hardware_img(w.software_screen_hardware_frame);
        }
        w.software_screen_hardware_frame = create_hardware_image(slot.width, slot.height, slot.pixels, 0);
    } else {
        // Serials only grow in a run; one at or below the uploaded one means
        // the producer started over.
        rows.whole = w.full_upload_due != 0 || w.texture_behind != 0 || slot.serial <= w.uploaded_serial ||
                     !rows_changed_between(w.uploaded_serial, slot.serial, &rows.first_row, &rows.row_count);
        if (rows.whole) {
            rows = {true, 0, slot.height};
        }
        update_hardware_image_rows(w.software_screen_hardware_frame, slot.pixels, rows.first_row, rows.row_count);
    }
    w.uploaded_serial = slot.serial;
    w.full_upload_due = 0;
    w.texture_behind = 0;
    return rows;
}

void draw_software_screen(frame_size frame)
{
    auto& w = window;
    if (w.software_screen_hardware_frame == 0) {
        alert_box("Invalid software_screen_hardware_frame!!");
        return;
    }
    const hardware_image* image = lookup_hardware_image(w.software_screen_hardware_frame);
    if (image == nullptr) {
        alert_box("Invalid software_screen_hardware_frame!");
        return;
    }
    const std::int32_t blend = w.layer_order[layer_software_screen] > 1 ? 1 : 0;
    draw_hardware_image(0, 0, frame.width - 1, frame.height - 1, w.software_screen_hardware_frame, 0, 0, 0,
                        image->width - 1, image->height - 1, blend, viewport.smooth_scaling);
}

void draw_bars(frame_size frame)
{
    auto& w = window;
    if (viewport.bar_mode == 0) {
        return;
    }
    if (w.bar_image == 0) {
        std::uint32_t black = 0;
        w.bar_image = create_hardware_image(1, 1, &black, 0);
    }
    const bar_pair bars = bars_for(viewport, frame.width, frame.height, w.window_width, w.window_height);
    for (const auto* bar : {bars.first, bars.second}) {
        draw_hardware_image(bar[0], bar[1], bar[2], bar[3], w.bar_image, 0, 0, 0, 0, 0, 0, 0);
    }
}

// Positions 0 to 5: the clear, the four layers in their order, the bars.
// The hardware-image and OpenGL layers belong to the graphics facilities,
// which this program does not use.
void draw_layers(frame_size frame)
{
    const auto& w = window;
    for (std::int32_t position = 0; position <= 5; ++position) {
        if (position == 0) {
            set_drawing_target(0);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        } else if (position == 5) {
            draw_bars(frame);
        } else if (position == w.layer_order[layer_software_screen]) {
            draw_software_screen(frame);
        }
    }
}

void apply_title_change()
{
    auto& w = window;
    if (w.title_changed.exchange(0) == 0) {
        return;
    }
    {
        std::lock_guard<std::mutex> guard(w.title_lock);
        glutSetWindowTitle(w.title != nullptr ? w.title : default_window_title);
    }
    introduce_window_to_desktop();
}

// The frame fills the window at the window's whole-number scale, with
// nothing but the software screen on it, and is not held off the screen.
bool shown_at_window_scale(frame_size frame)
{
    const auto& w = window;
    const auto s = static_cast<float>(w.scale);
    const bool whole_pixels = w.window_width == frame.width * w.scale && w.window_height == frame.height * w.scale &&
                              w.full_screen_mode.load() == 0 && viewport.bar_mode == 0 && viewport.scale_x == s &&
                              viewport.scale_y == s;
    return whole_pixels && runtime_flags.paused.load() == 0 && w.layer_order[layer_software_screen] == 1;
}

// A new frame that changed only some rows (an exposure, a reshape, a
// full-screen change or a pause make the next one whole) may be drawn and
// put on the screen as those rows alone when it is shown at the window's
// scale and the back buffer still holds the frame on the screen (every
// drawing since the last whole one went to the screen by rows, which leaves
// the back buffer as it is).
bool only_rows_need_drawing(frame_size frame)
{
    return shown_at_window_scale(frame) && window.back_buffer_holds_shown_frame != 0;
}

// A new frame that changed only some rows, shown one to one, goes to the
// screen as those rows through the window system's image path: no texture
// upload and no GL drawing, which for a software GL driver cost far more
// than the rows themselves and allocate on every draw. The texture and the
// back buffer fall behind the screen, so the next GL drawing is a whole one.
bool put_rows_directly(const frame_slot& slot, frame_size frame)
{
    auto& w = window;
    std::int32_t first = 0;
    std::int32_t count = 0;
    if (w.rows_put_directly == 0 || w.software_screen_hardware_frame == 0 || w.full_upload_due != 0 ||
        w.swaps_at_window_size < 2 || w.scale != 1 || slot.serial <= w.uploaded_serial ||
        !shown_at_window_scale(frame) || !rows_changed_between(w.uploaded_serial, slot.serial, &first, &count)) {
        return false;
    }
    if (count > 0 && !platform.put_frame_rows(w.window_handle, slot.pixels, slot.width, slot.height, first, count)) {
        return false;
    }
    w.uploaded_serial = slot.serial;
    w.texture_behind = 1;
    w.back_buffer_holds_shown_frame = 0;
    w.rendered_frame_serial = frame_producer.latest_frame_serial.load();
    w.unswapped_drawing = 0;
    w.row_drawings.fetch_add(1);
    w.swap_count.fetch_add(1);
    return true;
}

// Drawing is clipped to the rows (frame rows, scale window rows each); GL
// counts window rows from the bottom.
void begin_row_drawing(std::int32_t first_row, std::int32_t row_count)
{
    const auto& w = window;
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, w.window_height - (first_row + row_count) * w.scale, w.window_width, row_count * w.scale);
    count_gl_state_change();
}

void end_row_drawing()
{
    glDisable(GL_SCISSOR_TEST);
    count_gl_state_change();
}

// Drawing the same frame again changes nothing on the screen, so only a new
// frame, a request, a reshape or an exposure draws; so does the first
// callback after a pause that kept drawings off the screen.
bool nothing_new(const display_choice& choice)
{
    const auto& w = window;
    const bool held_back = w.unswapped_drawing != 0 && runtime_flags.paused.load() == 0;
    return choice.shown == choice.previous && !held_back && w.full_screen_request.load() == -1 && w.force_redraw == 0;
}

// What a display callback does before it looks at the frames: held window
// events go on, queued images are freed, a new title is handed on, and an
// exposure makes the whole frame be drawn again. False when the window is
// gone.
bool prepare_display()
{
    auto& w = window;
    platform.deliver_window_events(false);
    if (w.window_lost.load() != 0) {
        return false;
    }
    free_queued_hardware_images();
    apply_title_change();
    if (platform.take_window_exposed()) {
        w.force_redraw = 1;
        w.full_upload_due = 1;
    }
    return true;
}

// The rows drawn (all of them after a whole drawing) go to the screen.
// Rows go out through the driver's row copy, which keeps the back buffer;
// the first drawing at a new window size goes out by a real swap.
void present_drawing(bool rows_only, const uploaded_rows& rows)
{
    auto& w = window;
    const std::int32_t first = rows_only ? rows.first_row * w.scale : 0;
    const std::int32_t count = rows_only ? rows.row_count * w.scale : w.window_height;
    if (w.swaps_at_window_size >= 2 && platform.present_rows(first, count, w.window_width, w.window_height)) {
        w.back_buffer_holds_shown_frame = 1;
    } else {
        glutSwapBuffers();
        ++w.swaps_at_window_size;
        w.back_buffer_holds_shown_frame = 0;
    }
    w.swap_count.fetch_add(1);
    w.unswapped_drawing = 0;
    // Start-up and the GL driver's set-up free much of what they took;
    // once the first frame is on the screen it goes back to the system.
    if (w.swap_count.load() == 1) {
        release_free_memory();
    }
}

// The GL driver gives its buffers the window's new size only at a swap, and
// a drawing made before that is made at the old size: after a size change
// one swap comes before the drawing.
void take_new_window_size()
{
    auto& w = window;
    if (w.swaps_at_window_size == 0 && runtime_flags.paused.load() == 0) {
        glutSwapBuffers();
        w.swaps_at_window_size = 1;
    }
}

// While paused a drawing stays in the back buffer; the first callback after
// the pause draws the frame whole.
void hold_drawing()
{
    auto& w = window;
    w.unswapped_drawing = 1;
    w.full_upload_due = 1;
    w.back_buffer_holds_shown_frame = 0;
}

// The shown frame through the viewport, as its changed rows alone when
// those are all that need drawing; then onto the screen.
void draw_and_present(frame_size frame, const uploaded_rows& rows)
{
    auto& w = window;
    take_new_window_size();
    const bool rows_only = !rows.whole && only_rows_need_drawing(frame);
    if (rows_only) {
        begin_row_drawing(rows.first_row, rows.row_count);
        w.row_drawings.fetch_add(1);
    }
    draw_layers(frame);
    if (rows_only) {
        end_row_drawing();
    }
    w.rendered_frame_serial = frame_producer.latest_frame_serial.load();
    if (runtime_flags.paused.load() == 0) {
        present_drawing(rows_only, rows);
    } else {
        hold_drawing();
    }
}

// Whether the window is larger than the GL driver draws into.
bool beyond_gl_limits()
{
    const auto& w = window;
    return (w.gl_max_width > 0 && w.window_width > w.gl_max_width) ||
           (w.gl_max_height > 0 && w.window_height > w.gl_max_height);
}

// In full screen the size policy asks nothing: a window that another
// client sized past the driver's limits is put over the screen again, once
// a reshape.
void ask_full_screen_back()
{
    auto& w = window;
    if (w.full_screen_mode.load() == 0 || w.full_screen_request.load() != -1 || w.size_asked_since_reshape != 0) {
        return;
    }
    w.size_asked_since_reshape = 1;
    platform.enter_full_screen(w.window_handle);
}

// Nothing goes through GL while the window is past the driver's limits (it
// has been asked back to its size meanwhile): the frame goes into the
// window as it is, one to one at its top-left corner, where the window
// system can put it. The next GL drawing is a whole one.
void show_without_gl(const frame_slot& slot)
{
    auto& w = window;
    ask_full_screen_back();
    platform.put_frame_rows(w.window_handle, slot.pixels, slot.width, slot.height, 0, slot.height);
    w.texture_behind = 1;
    w.full_upload_due = 1;
    w.back_buffer_holds_shown_frame = 0;
    w.unswapped_drawing = 0;
    w.rendered_frame_serial = frame_producer.latest_frame_serial.load();
}

} // namespace

void display_callback()
{
    auto& w = window;
    w.display_callbacks.fetch_add(1);
    w.redisplay_posted = 0;
    if (w.display_busy != 0) {
        return;
    }
    w.display_busy = 1;
    const display_choice choice = prepare_display() ? take_newest_frame() : display_choice{-1, -1};
    if (choice.shown < 0 || nothing_new(choice)) {
        w.display_busy = 0;
        return;
    }
    const frame_slot& slot = frame_producer.slots[choice.shown];
    const frame_size frame{slot.width, slot.height};
    w.force_redraw = 0;
    w.drawings.fetch_add(1);
    apply_window_size_policy(frame);
    apply_full_screen_request(frame);
    settle_full_screen();
    place_window_back();
    keep_window_inside();
    update_viewport(frame);
    if (beyond_gl_limits()) {
        show_without_gl(slot);
        w.display_busy = 0;
        return;
    }
    const bool new_frame = choice.shown != choice.previous || w.software_screen_hardware_frame == 0;
    if (new_frame && put_rows_directly(slot, frame)) {
        w.display_busy = 0;
        return;
    }
    uploaded_rows rows;
    if (new_frame) {
        // The shown slot is never claimed by the producer, so its pixels
        // hold still while they are uploaded.
        rows = upload_shown_frame(slot);
    }
    draw_and_present(frame, rows);
    w.display_busy = 0;
}
