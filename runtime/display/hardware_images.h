// Hardware images: textures in a handle list, and drawing them on the window.
//
// Every OpenGL call is made on the main thread. The program thread only
// creates deferred images (no OpenGL call) and queues deletions, which the
// display callback carries out.
#pragma once

#include <cstdint>

struct handle_list;

// create_hardware_image flags.
constexpr std::uint32_t hardware_image_deferred = 1U << 0;
constexpr std::uint32_t hardware_image_copy = 1U << 1;

// One record of the store. source_pixels comes last (not after the two
// graphics words) so that the pointer is aligned and the record stays within
// the 64 bytes that start-up gives the list (60 where pointers are 4 bytes).
struct hardware_image {
    std::int32_t width;
    std::int32_t height;
    // 0 while the pixels have not been uploaded.
    std::uint32_t texture;
    // Made when the image first becomes a drawing target (graphics
    // facilities); 0 otherwise.
    std::uint32_t framebuffer;
    std::uint32_t depth_texture;
    // Used by the graphics facilities; 0 at creation.
    std::int32_t graphics_words[2];
    // Used by the graphics facilities; 0, 1 and 1 at creation.
    std::int32_t graphics_state[3];
    // Texture parameters last set on this texture: 0 nearest / clamp to
    // edge, 1 linear; -1 until first set.
    std::int32_t mag_filter_state;
    std::int32_t min_filter_state;
    std::int32_t wrap_state;
    // 1 when the texture had to be built as scaled mipmaps.
    std::int32_t rescaled;
    // Pixels kept for a deferred upload; null after the upload and for the
    // software screen.
    std::uint32_t* source_pixels;
};
static_assert(sizeof(hardware_image) <= 64);

// The 64-byte handle list of start-up (also used by other facilities).
extern handle_list* hardware_images;

// flags 0 uploads the pixels at once (main thread); with
// hardware_image_deferred the upload waits for the first use and the store
// owns pixels, or a copy of them with hardware_image_copy as well. The
// handle, or 0 when no record could be made.
std::int32_t create_hardware_image(std::int32_t width, std::int32_t height, std::uint32_t* pixels, std::uint32_t flags);
hardware_image* lookup_hardware_image(std::int32_t handle);
// Replaces rows first_row to first_row + row_count - 1 of an uploaded
// image's texture with those rows of pixels (an image of its size), in
// place (main thread).
void update_hardware_image_rows(std::int32_t handle, const std::uint32_t* pixels, std::int32_t first_row,
                                std::int32_t row_count);
void free_hardware_img(std::int32_t handle);
// Uploads a deferred image's pixels (main thread); nothing when uploaded.
void upload_deferred_image(std::int32_t handle, hardware_image& image);

// Draws the source rectangle (sx1, sy1)-(sx2, sy2) of image into the
// destination (dx1, dy1)-(dx2, dy2) of target; corners are inclusive, and
// window (target 0) coordinates are frame coordinates. blend and smooth are
// 0 or 1.
void draw_hardware_image(std::int32_t dx1, std::int32_t dy1, std::int32_t dx2, std::int32_t dy2, std::int32_t image,
                         std::int32_t target, std::int32_t sx1, std::int32_t sy1, std::int32_t sx2, std::int32_t sy2,
                         std::int32_t blend, std::int32_t smooth);

// Used by copy_image's mode 33 on the program thread: a deferred-upload
// hardware image holding a copy of width x height 32-bit pixels. Its handle,
// or 0 when it could not be made.
std::int32_t hardware_image_from_pixels(std::int32_t width, std::int32_t height, const std::uint32_t* pixels);
// Used by free_image on the program thread: the image is deleted by the
// display callback on the main thread, where every GL call is made.
void queue_hardware_image_free(std::int32_t handle);
// Display callback: frees every queued image.
void free_queued_hardware_images();
// Queued deletions not yet carried out (tests).
std::int32_t queued_hardware_image_frees();
// Forgets the queue (tests).
void reset_hardware_image_queue();
