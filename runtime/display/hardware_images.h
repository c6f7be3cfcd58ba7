// Hardware images: textures in a handle list, and drawing them on the window.
#pragma once

#include <cstdint>

struct handle_list;

// The 64-byte handle list of start-up (also used by other facilities).
extern handle_list* hardware_images;

// flags bit 0: defer the upload to the first use (the store then owns
// pixels); bit 1 with bit 0: keep a copy instead.
std::int32_t create_hardware_image(std::int32_t width, std::int32_t height, std::uint32_t* pixels,
                                   std::uint32_t flags);
void free_hardware_img(std::int32_t handle);

// Used by copy_image's mode 33 on the program thread: a deferred-upload
// hardware image holding a copy of width x height 32-bit pixels. Its handle,
// or 0 when it could not be made.
std::int32_t hardware_image_from_pixels(std::int32_t width, std::int32_t height, const std::uint32_t* pixels);
// Used by free_image on the program thread: the image is deleted by the
// display callback on the main thread, where every GL call is made.
void queue_hardware_image_free(std::int32_t handle);
