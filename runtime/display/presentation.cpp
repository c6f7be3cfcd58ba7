// The display callback: takes the newest frame, keeps the window at the
// frame's size or carries out a full-screen change, and draws the frame
// through the viewport.
#include "runtime/core/base/runtime_flags.h"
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
// gets that size as its only one.
void request_window_size(std::int32_t width, std::int32_t height)
{
    auto& w = window;
    if (window_resizable() == 0) {
        platform.fix_window_size(w.window_handle, width, height);
    }
    w.reshape_pending = 1;
    glutReshapeWindow(width, height);
    glutPostRedisplay();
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
    request_window_size(size.width, size.height);
    return true;
}

// The window keeps the frame's size.
void apply_window_size_policy(frame_size frame)
{
    auto& w = window;
    if (w.full_screen_mode.load() != 0 || w.full_screen_request.load() != -1) {
        return;
    }
    w.wanted_window_width = frame.width;
    w.wanted_window_height = frame.height;
    const bool frame_changed = frame.width != w.last_frame_width || frame.height != w.last_frame_height;
    w.frame_aspect = static_cast<float>(frame.width) / static_cast<float>(frame.height);
    w.last_frame_width = frame.width;
    w.last_frame_height = frame.height;
    if (correct_window_aspect()) {
        return;
    }
    const bool size_differs = w.window_width != w.wanted_window_width || w.window_height != w.wanted_window_height;
    if (size_differs && (w.lock_window_to_frame.load() != 0 || frame_changed)) {
        request_window_size(w.wanted_window_width, w.wanted_window_height);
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
            if (glutGet(GLUT_FULL_SCREEN) != 0) {
                glutLeaveFullScreen();
            }
            request_window_size(frame.width, frame.height);
        }
        w.full_screen_mode.store(0);
    } else {
        if (w.full_screen_mode.load() == 0) {
            platform.release_window_size(w.window_handle);
            glutFullScreen();
        }
        w.full_screen_mode.store(request);
    }
    // A request made meanwhile waits for the next callback.
    w.full_screen_request.compare_exchange_strong(request, -1);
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
        rows.whole = w.full_upload_due != 0 || slot.serial <= w.uploaded_serial ||
                     !rows_changed_between(w.uploaded_serial, slot.serial, &rows.first_row, &rows.row_count);
        if (rows.whole) {
            rows = {true, 0, slot.height};
        }
        update_hardware_image_rows(w.software_screen_hardware_frame, slot.pixels, rows.first_row, rows.row_count);
    }
    w.uploaded_serial = slot.serial;
    w.full_upload_due = 0;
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

// A new frame that changed only some rows (an exposure, a reshape, a
// full-screen change or a pause make the next one whole) may be drawn and
// put on the screen as those rows alone: when the frame fills the window one
// to one, with nothing but the software screen on it, and the back buffer
// still holds the frame on the screen (every drawing since the last whole
// one went to the screen by rows, which leaves the back buffer as it is).
bool only_rows_need_drawing(frame_size frame)
{
    const auto& w = window;
    const bool one_to_one = w.window_width == frame.width && w.window_height == frame.height &&
                            w.full_screen_mode.load() == 0 && viewport.bar_mode == 0 && viewport.scale_x == 1.0F &&
                            viewport.scale_y == 1.0F;
    return one_to_one && runtime_flags.paused.load() == 0 && w.layer_order[layer_software_screen] == 1 &&
           w.back_buffer_holds_shown_frame != 0;
}

// Drawing is clipped to the rows; GL counts window rows from the bottom.
void begin_row_drawing(std::int32_t first_row, std::int32_t row_count)
{
    const auto& w = window;
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, w.window_height - first_row - row_count, w.window_width, row_count);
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

} // namespace

void display_callback()
{
    auto& w = window;
    w.display_callbacks.fetch_add(1);
    if (w.display_busy != 0) {
        return;
    }
    w.display_busy = 1;
    platform.deliver_window_events(false);
    if (w.window_lost.load() != 0) {
        w.display_busy = 0;
        return;
    }
    free_queued_hardware_images();
    apply_title_change();
    if (platform.take_window_exposed()) {
        w.force_redraw = 1;
        w.full_upload_due = 1;
    }
    const display_choice choice = take_newest_frame();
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
    update_viewport(frame);
    uploaded_rows rows;
    if (choice.shown != choice.previous || w.software_screen_hardware_frame == 0) {
        // The shown slot is never claimed by the producer, so its pixels
        // hold still while they are uploaded.
        rows = upload_shown_frame(slot);
    }
    const bool partial = !rows.whole && only_rows_need_drawing(frame);
    if (partial) {
        begin_row_drawing(rows.first_row, rows.row_count);
        w.row_drawings.fetch_add(1);
    }
    draw_layers(frame);
    if (partial) {
        end_row_drawing();
    }
    w.rendered_frame_serial = frame_producer.latest_frame_serial.load();
    if (runtime_flags.paused.load() == 0) {
        // The rows drawn go to the screen (all of them after a whole
        // drawing) when the driver can do it, which keeps the back buffer;
        // otherwise the buffers are swapped.
        const std::int32_t first = partial ? rows.first_row : 0;
        const std::int32_t count = partial ? rows.row_count : w.window_height;
        if (platform.present_rows(first, count, w.window_width, w.window_height)) {
            w.back_buffer_holds_shown_frame = 1;
        } else {
            glutSwapBuffers();
            w.back_buffer_holds_shown_frame = 0;
        }
        w.swap_count.fetch_add(1);
        w.unswapped_drawing = 0;
        // Start-up and the GL driver's set-up free much of what they took;
        // once the first frame is on the screen it goes back to the system.
        if (w.swap_count.load() == 1) {
            release_free_memory();
        }
    } else {
        w.unswapped_drawing = 1;
        w.full_upload_due = 1;
        w.back_buffer_holds_shown_frame = 0;
    }
    w.display_busy = 0;
}
