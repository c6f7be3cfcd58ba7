/*
 * Sends fixed-function OpenGL state and remembers the last values in gl_state, so that a repeated
 * request returns before any call. Switching to another target first drops the drawing mode to
 * none, which makes the next two- or three-dimensional mode send the whole set-up again. Calls are
 * tallied in state_changes, either one by one or as a fixed sum at the end of a group, so an added
 * or removed call must change its sum too.
 */
#include "runtime/display/gl_state.h"

#include "runtime/display/hardware_images.h"
#include "runtime/display/window.h"

#include <GL/glew.h>

gl_state_record gl_state;

namespace {

void send_capability(GLenum capability, std::int32_t on)
{
    if (on != 0) {
        glEnable(capability);
    } else {
        glDisable(capability);
    }
    count_gl_state_change();
}

// The fixed state of two- and three-dimensional drawing.
void common_setup()
{
    auto& g = gl_state;
    glColor4f(1.0F, 1.0F, 1.0F, 1.0F);
    glDisable(GL_LIGHTING);
    glDisable(GL_COLOR_MATERIAL);
    // Goes through the cache and counts its own calls, so it is not part of the nine added below.
    set_blend_state(1);
    glEnable(GL_TEXTURE_2D);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    // OpenGL keeps this address and reads the array when a strip is drawn. That works because
    // gl_state is a global that never moves; the eight values are four x, y pairs.
    glVertexPointer(2, GL_INT, 0, g.strip_vertices);
    glTexCoordPointer(2, GL_FLOAT, 0, g.strip_texcoords);
    glCullFace(GL_BACK);
    g.state_changes += 9;
}

// One unit is one window pixel, x to the right and y down from the top-left
// corner.
void window_projection()
{
    const auto& w = window;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, w.window_width, 0.0, w.window_height, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Together with the translation this maps y to window_height - y: in a window 600 high, y = 0
    // lands at 600, the top edge of the projection, and y = 600 lands at 0.
    glScalef(1.0F, -1.0F, 1.0F);
    glTranslatef(0.0F, static_cast<GLfloat>(-w.window_height), 0.0F);
    glViewport(0, 0, w.window_width, w.window_height);
    gl_state.state_changes += 3;
}

// Sends each call whatever the cache holds, then sets the cached switches to -1 instead of 0, so
// that the next request goes out even when it asks for off.
void reset_everything()
{
    auto& g = gl_state;
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_TEXTURE_2D);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glBindTexture(GL_TEXTURE_2D, 0);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    g.state_changes += 9;
    g.blend_state = -1;
    g.depth_state = -1;
    g.cull_state = -1;
    g.current_texture_image = -1;
    g.current_target = -1;
    g.current_mode = drawing_mode_none;
}

void bind_window_framebuffer()
{
    // GLEW fills in this function pointer at run time, so it is tested as well as the availability
    // flag before the call.
    if (window.framebuffer_objects_available != 0 && glBindFramebufferEXT != nullptr) {
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
        count_gl_state_change();
    }
}

// An image target: its pixels are uploaded first when deferred; its
// framebuffer is made by the graphics facilities that draw into images.
void bind_image_framebuffer(std::int32_t handle)
{
    hardware_image* image = lookup_hardware_image(handle);
    if (image == nullptr) {
        return;
    }
    upload_deferred_image(handle, *image);
    if (image->framebuffer != 0 && window.framebuffer_objects_available != 0 && glBindFramebufferEXT != nullptr) {
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, image->framebuffer);
        count_gl_state_change();
    }
}

} // namespace

void reset_gl_state()
{
    // Assigns in place, which also clears the counters and the strip arrays while their addresses
    // stay the same.
    gl_state = gl_state_record{};
}

void count_gl_state_change()
{
    ++gl_state.state_changes;
}

void set_drawing_target(std::int32_t handle)
{
    auto& g = gl_state;
    // Handled before the equality test, so the mode is dropped even when the target is already -1.
    if (handle == -1) {
        g.current_target = -1;
        set_drawing_mode(drawing_mode_none);
        return;
    }
    if (handle == g.current_target) {
        return;
    }
    // The projection depends on the target. If the mode stayed at 2-D, the next request for 2-D
    // would return early and keep the projection of the old target.
    set_drawing_mode(drawing_mode_none);
    if (handle == 0) {
        bind_window_framebuffer();
    } else {
        bind_image_framebuffer(handle);
    }
    g.current_target = handle;
}

void set_drawing_mode(std::int32_t mode)
{
    auto& g = gl_state;
    if (mode == g.current_mode) {
        return;
    }
    // The reset leaves current_mode at none and mode 3 is not stored, so a second reset in a row
    // runs in full again.
    if (mode == drawing_mode_reset) {
        reset_everything();
        return;
    }
    const std::int32_t previous = g.current_mode;
    if (mode == drawing_mode_2d || mode == drawing_mode_3d) {
        // Two- and three-dimensional drawing share the set-up.
        const bool shared = (mode == drawing_mode_2d && previous == drawing_mode_3d) ||
                            (mode == drawing_mode_3d && previous == drawing_mode_2d);
        if (!shared) {
            common_setup();
        }
        // Covers the window and the unset target; for an image the matrices are left as they are.
        // This also runs on a switch between 2-D and 3-D, which skips only the shared set-up.
        if (g.current_target <= 0) {
            window_projection();
        }
    }
    g.current_mode = mode;
}

void set_blend_state(std::int32_t state)
{
    auto& g = gl_state;
    if (state == g.blend_state) {
        return;
    }
    // Turning blending on counts two changes, the switch and the blend function; turning it off
    // counts one.
    send_capability(GL_BLEND, state);
    if (state != 0) {
        if (window.framebuffer_objects_available != 0 && glBlendFuncSeparateEXT != nullptr) {
            glBlendFuncSeparateEXT(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE);
        } else {
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        }
        count_gl_state_change();
    }
    g.blend_state = state;
}

void set_depth_state(std::int32_t state)
{
    auto& g = gl_state;
    if (state == g.depth_state) {
        return;
    }
    send_capability(GL_DEPTH_TEST, state);
    g.depth_state = state;
}

void set_cull_state(std::int32_t state)
{
    auto& g = gl_state;
    if (state == g.cull_state) {
        return;
    }
    send_capability(GL_CULL_FACE, state);
    g.cull_state = state;
}

void bind_image_texture(std::int32_t handle, std::uint32_t texture)
{
    auto& g = gl_state;
    // The comparison is by image handle, not by texture name, so texture is ignored while the same
    // handle stays cached.
    if (handle == g.current_texture_image) {
        return;
    }
    glBindTexture(GL_TEXTURE_2D, texture);
    count_gl_state_change();
    g.current_texture_image = handle;
}
