// Inside the frame producer: drawing a page into the slot a run has claimed.
// Producer thread only.
#pragma once

#include <cstddef>
#include <cstdint>

struct image_record;

enum class frame_outcome : std::uint8_t {
    publish, // the slot holds a new frame
    release, // nothing new: the slot goes back
};

frame_outcome draw_text_frame(std::int32_t slot, const image_record& page);
frame_outcome draw_graphics_frame(std::int32_t slot, const image_record& page);

// Gives the slot a buffer of at least width x height pixels and sets its
// size; false when the memory cannot be had.
bool prepare_slot(std::int32_t slot, std::int32_t width, std::int32_t height);
// The producer's scratch buffer, at least size_bytes long; null when the
// memory cannot be had.
std::uint8_t* page_copy_buffer(std::int32_t size_bytes);
// Replaces a producer buffer by a zeroed block of size_bytes unless it has
// that size already; false when the memory cannot be had (the old block
// stays).
bool resize_block(std::uint8_t** block, std::int32_t* size, std::int32_t size_bytes);
// Width x height x 4, or -1 when it does not fit a signed 32-bit count.
std::int32_t frame_bytes(std::int32_t width, std::int32_t height);
// Whether size_bytes at shared, which another thread may be writing, equal
// own: relaxed loads, a word at a time where shared is aligned.
bool equals_shared(const std::uint8_t* shared, const std::uint8_t* own, std::size_t size_bytes);
// The 256 entries of a palette that another thread may write, copied.
void copy_shared_palette(std::uint32_t* out, const std::uint32_t* palette);
