/*
 * Keeps textures as records in a handle list and draws rectangles of them as triangle strips. An
 * image begins with a texture or with source_pixels waiting for upload_deferred_image, which
 * drawing calls before binding. Each record remembers the filter and wrap values last set on its
 * texture, while gl_state holds the current texture and target and the counters. Uploading,
 * drawing and deleting need the OpenGL context; making a deferred image does not.
 */
#include "runtime/display/hardware_images.h"

#include "runtime/base/runtime_alloc.h"
#include "runtime/display/gl_state.h"
#include "runtime/display/handle_list.h"
#include "runtime/display/viewport.h"
#include "runtime/platform/message_box.h"

#include <GL/glew.h>
#include <cstring>

static_assert(sizeof(GLuint) == sizeof(std::uint32_t));

handle_list* hardware_images = nullptr;

namespace {

// Uploads pixels into a new texture of the image, falling back to scaled
// mipmaps for a size that OpenGL refuses.
void upload_texture(std::int32_t handle, hardware_image& image, const std::uint32_t* pixels)
{
    GLuint name = 0;
    glGenTextures(1, &name);
    image.texture = name;
    glBindTexture(GL_TEXTURE_2D, name);
    count_gl_state_change();
    gl_state.current_texture_image = handle;
    // Clears an error left by earlier calls, which the check below would otherwise take for a
    // refused size.
    static_cast<void>(glGetError());
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image.width, image.height, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
    if (glGetError() != GL_NO_ERROR) {
        gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, image.width, image.height, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
        // Later calls depend on this: set_texture_parameters picks linear filtering, and
        // update_hardware_image_rows rebuilds the whole picture instead of replacing rows.
        image.rescaled = 1;
    }
    ++gl_state.texture_uploads;
}

std::uint32_t* copy_of_pixels(std::int32_t width, std::int32_t height, const std::uint32_t* pixels)
{
    const std::size_t size_bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    auto* copy = static_cast<std::uint32_t*>(runtime_malloc(size_bytes));
    if (copy != nullptr && pixels != nullptr) {
        std::memcpy(copy, pixels, size_bytes);
    }
    return copy;
}

// The texture must already be bound. A new record's cached -1 equals neither state 0 nor 1, so the
// first call reaches OpenGL and repeats are skipped.
void set_texture_parameter(std::int32_t& cached, std::int32_t state, GLenum name, GLint value)
{
    if (cached == state) {
        return;
    }
    glTexParameteri(GL_TEXTURE_2D, name, value);
    count_gl_state_change();
    cached = state;
}

// Linear filtering when smoothing or for a rescaled texture; nearest
// otherwise. Edges are clamped.
void set_texture_parameters(hardware_image& image, std::int32_t smooth)
{
    const std::int32_t filter = smooth != 0 || image.rescaled == 1 ? 1 : 0;
    const GLint gl_filter = filter != 0 ? GL_LINEAR : GL_NEAREST;
    set_texture_parameter(image.mag_filter_state, filter, GL_TEXTURE_MAG_FILTER, gl_filter);
    // Needed even without smoothing: OpenGL's default minifying filter expects mipmaps, which a
    // texture with level 0 alone does not have.
    set_texture_parameter(image.min_filter_state, filter, GL_TEXTURE_MIN_FILTER, gl_filter);
    if (image.wrap_state != 0) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        count_gl_state_change();
        image.wrap_state = 0;
    }
}

void draw_strip(const window_strip& s)
{
    auto& g = gl_state;
    // The order top left, top right, bottom left, bottom right lets two triangles sharing a
    // diagonal cover the rectangle.
    const std::int32_t vertices[8] = {s.left, s.top, s.right, s.top, s.left, s.bottom, s.right, s.bottom};
    const float texcoords[8] = {s.u1, s.t1, s.u2, s.t1, s.u1, s.t2, s.u2, s.t2};
    std::memcpy(g.strip_vertices, vertices, sizeof vertices);
    std::memcpy(g.strip_texcoords, texcoords, sizeof texcoords);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    ++g.strips_drawn;
}

} // namespace

std::int32_t create_hardware_image(std::int32_t width, std::int32_t height, std::uint32_t* pixels, std::uint32_t flags)
{
    if (width <= 0 || height <= 0) {
        return 0;
    }
    std::uint32_t* kept = pixels;
    const bool deferred = (flags & hardware_image_deferred) != 0;
    // An immediate upload is done with pixels before the function returns, so the copy flag
    // matters only for a deferred image.
    if (deferred && (flags & hardware_image_copy) != 0) {
        kept = copy_of_pixels(width, height, pixels);
        if (kept == nullptr) {
            return 0;
        }
    }
    const std::int32_t handle = list_add(hardware_images);
    if (handle == 0) {
        // Only a copy made here is freed; without one, pixels stay the caller's on failure.
        if (kept != pixels) {
            runtime_free(kept);
        }
        return 0;
    }
    auto& image = *static_cast<hardware_image*>(list_lookup(hardware_images, handle));
    image = hardware_image{};
    image.width = width;
    image.height = height;
    image.graphics_state[1] = 1;
    image.graphics_state[2] = 1;
    image.mag_filter_state = -1;
    image.min_filter_state = -1;
    image.wrap_state = -1;
    if (deferred) {
        // The record now owns this block, which ends in runtime_free after the upload or at
        // deletion.
        image.source_pixels = kept;
        return handle;
    }
    upload_texture(handle, image, pixels);
    gl_state.current_texture_image = -1;
    gl_state.uploaded_rows += height;
    return handle;
}

void update_hardware_image_rows(std::int32_t handle, const std::uint32_t* pixels, std::int32_t first_row,
                                std::int32_t row_count)
{
    hardware_image* image = lookup_hardware_image(handle);
    if (image == nullptr || image->texture == 0 || pixels == nullptr || row_count <= 0) {
        return;
    }
    // Rows that do not fit become a whole update: with height 200, first row 190 and count 20 end
    // at 210, so rows 0 to 199 are sent.
    if (first_row < 0 || first_row + row_count > image->height) {
        first_row = 0;
        row_count = image->height;
    }
    bind_image_texture(handle, image->texture);
    if (image->rescaled == 1) {
        // Scaled mipmaps are built from the whole picture.
        gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, image->width, image->height, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
        row_count = image->height;
    } else {
        // pixels starts at the picture's row 0, not at the changed rows: with width 320 and
        // first_row 10 the data begins 3200 pixels in.
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, first_row, image->width, row_count, GL_BGRA, GL_UNSIGNED_BYTE,
                        pixels + static_cast<std::size_t>(first_row) * static_cast<std::size_t>(image->width));
    }
    ++gl_state.texture_uploads;
    gl_state.uploaded_rows += row_count;
}

hardware_image* lookup_hardware_image(std::int32_t handle)
{
    return static_cast<hardware_image*>(list_lookup(hardware_images, handle));
}

void upload_deferred_image(std::int32_t handle, hardware_image& image)
{
    if (image.texture != 0 || image.source_pixels == nullptr) {
        return;
    }
    upload_texture(handle, image, image.source_pixels);
    // OpenGL has taken its copy by now, and the null set below keeps free_hardware_img from
    // freeing the block again.
    runtime_free(image.source_pixels);
    image.source_pixels = nullptr;
}

void free_hardware_img(std::int32_t handle)
{
    hardware_image* image = lookup_hardware_image(handle);
    if (image == nullptr) {
        alert_box("free_hardware_img: image does not exist");
        return;
    }
    // GLEW leaves this pointer null when the driver lacks the extension.
    if (image->framebuffer != 0 && glDeleteFramebuffersEXT != nullptr) {
        glDeleteFramebuffersEXT(1, &image->framebuffer);
    }
    if (image->depth_texture != 0) {
        glDeleteTextures(1, &image->depth_texture);
    }
    if (image->texture != 0) {
        glDeleteTextures(1, &image->texture);
    }
    runtime_free(image->source_pixels);
    image->source_pixels = nullptr;
    // The handle may come back for another texture.
    auto& g = gl_state;
    if (g.current_texture_image == handle) {
        g.current_texture_image = -1;
    }
    if (g.current_target == handle) {
        g.current_target = -1;
    }
    // Last, because image points into the record given up here.
    list_remove(hardware_images, handle);
}

void draw_hardware_image(std::int32_t dx1, std::int32_t dy1, std::int32_t dx2, std::int32_t dy2, std::int32_t image,
                         std::int32_t target, std::int32_t sx1, std::int32_t sy1, std::int32_t sx2, std::int32_t sy2,
                         std::int32_t blend, std::int32_t smooth)
{
    if (target < 0) {
        target = 0;
    }
    hardware_image* record = lookup_hardware_image(image);
    if (record == nullptr) {
        return;
    }
    set_drawing_target(target);
    set_drawing_mode(drawing_mode_2d);
    const window_strip strip = strip_for(draw_rectangles{dx1, dy1, dx2, dy2, sx1, sy1, sx2, sy2}, record->width,
                                         record->height, target == 0 ? &viewport : nullptr);
    // Before the bind, since record->texture is 0 until the upload; the parameters come after it
    // because they act on the bound texture.
    upload_deferred_image(image, *record);
    bind_image_texture(image, record->texture);
    set_texture_parameters(*record, smooth);
    set_blend_state(blend != 0 ? 1 : 0);
    set_depth_state(0);
    set_cull_state(0);
    draw_strip(strip);
}
