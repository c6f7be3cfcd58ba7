// Graphics pages: a 32-bit page is copied, a page of 1 to 8 bits per pixel
// is converted through its palette. Neither is drawn incrementally; an
// unchanged page releases its slot.
#include "runtime/base/shared_memory.h"
#include "runtime/display/frame_drawing.h"
#include "runtime/display/frame_producer.h"
#include "runtime/fonts/palettes.h"
#include "runtime/platform/platform.h"
#include "runtime/screen/images.h"

#include <cstring>

namespace {

constexpr std::int32_t mode10_levels = 9;

// Whether an unchanged page may keep the newest frame.
bool may_keep_newest_frame()
{
    // A pending redraw request or an invalidated previous frame forces a publish even when the
    // pixels are equal.
    const auto& fp = frame_producer;
    return fp.full_redraw_request.load() == 0 && fp.previous_frame_valid != 0;
}

// The newest ready or shown frame of size_bytes, -1 when there is none.
std::int32_t newest_frame_of_size(std::int32_t size_bytes)
{
    const std::int32_t base = newest_frame_slot();
    // Releasing a slot relies on an older frame staying available, so without one the caller has
    // to publish.
    if (base < 0) {
        return -1;
    }
    const frame_slot& s = frame_producer.slots[base];
    return s.pixels != nullptr && frame_bytes(s.width, s.height) == size_bytes ? base : -1;
}

frame_outcome copy_true_colour(std::int32_t slot, const image_record& page)
{
    auto& fp = frame_producer;
    const std::int32_t need = frame_bytes(page.width, page.height);
    if (!prepare_slot(slot, page.width, page.height)) {
        return frame_outcome::release;
    }
    frame_slot& s = fp.slots[slot];
    // The slot's old pixels are about to be overwritten; if the slot is then released, it must not
    // be taken later for one that still holds its earlier frame.
    s.content_serial = 0;
    shared_move(reinterpret_cast<std::uint8_t*>(s.pixels), page.pixels, static_cast<std::size_t>(need));
    // The comparison runs on the copy in the slot, since the page itself may change between the
    // compare and the publish.
    if (may_keep_newest_frame()) {
        const std::int32_t base = newest_frame_of_size(need);
        if (base >= 0 && std::memcmp(fp.slots[base].pixels, s.pixels, static_cast<std::size_t>(need)) == 0) {
            return frame_outcome::release;
        }
    }
    fp.previous_frame_text = 0;
    return frame_outcome::publish;
}

// Screen mode 10 shows pseudo-colours: entries 0 to 3 come from a 2 x 9
// table, by bit 9 of the clock and by the level that entries 4 to 7 name.
void apply_mode10_colours(std::uint32_t* palette)
{
    // Bit 9 flips every 512 ms. At clock 700 the row is 700 >> 9 = 1, and a level of 12 is clamped
    // to column 8, giving index 1 * 9 + 8 = 17, the last of the 18 entries.
    const auto row = static_cast<std::size_t>((clock_ms() >> 9) & 1);
    for (std::size_t i = 0; i < 4; ++i) {
        const std::uint32_t level = palette[4 + i];
        const std::size_t column = level < mode10_levels ? level : mode10_levels - 1;
        palette[i] = palettes.mode10_colours[row * mode10_levels + column];
    }
}

bool same_indexed_page(const std::uint8_t* pixels, std::int32_t count, const std::uint32_t* palette,
                       std::int32_t entries)
{
    const auto& fp = frame_producer;
    // The size test goes first so that memcmp stays inside previous_pixels. Only the palette
    // entries within the page's depth are compared: 16 for a 4-bit page.
    return fp.previous_pixels_size == count &&
           std::memcmp(fp.previous_pixels, pixels, static_cast<std::size_t>(count)) == 0 &&
           std::memcmp(fp.palette_copy, palette, static_cast<std::size_t>(entries) * sizeof(std::uint32_t)) == 0;
}

frame_outcome convert_indexed(std::int32_t slot, const image_record& page)
{
    auto& fp = frame_producer;
    // The caller's frame_bytes check has already shown that count * 4 fits 32 bits, so neither
    // product overflows.
    const std::int32_t count = page.width * page.height;
    std::uint8_t* pixels = page_copy_buffer(count);
    if (pixels == nullptr) {
        return frame_outcome::release;
    }
    shared_move(pixels, page.pixels, static_cast<std::size_t>(count));
    std::uint32_t palette[256];
    copy_shared_palette(palette, page.palette);
    if (page.mode == 10) {
        apply_mode10_colours(palette);
    }
    const std::int32_t entries = 1 << page.bits_per_pixel;
    // After a text frame, previous_pixels may still match this page while the newest frame shows
    // text, so equal pixels alone are not enough.
    if (same_indexed_page(pixels, count, palette, entries) && may_keep_newest_frame() && fp.previous_frame_text == 0 &&
        newest_frame_of_size(count * 4) >= 0) {
        return frame_outcome::release;
    }
    // Both buffers are secured before anything is recorded, so a failed run does not record pixels
    // that no frame shows. Clearing the valid flag makes the next run convert again.
    if (!prepare_slot(slot, page.width, page.height) ||
        !resize_block(&fp.previous_pixels, &fp.previous_pixels_size, count)) {
        fp.previous_frame_valid = 0;
        return frame_outcome::release;
    }
    std::memcpy(fp.previous_pixels, pixels, static_cast<std::size_t>(count));
    // All 256 entries are kept, so any byte value indexes within the table whatever the depth.
    std::memcpy(fp.palette_copy, palette, sizeof palette);
    std::uint32_t* out = fp.slots[slot].pixels;
    for (std::int32_t i = 0; i < count; ++i) {
        out[i] = fp.palette_copy[pixels[i]];
    }
    fp.previous_frame_text = 0;
    return frame_outcome::publish;
}

} // namespace

frame_outcome draw_graphics_frame(std::int32_t slot, const image_record& page)
{
    if (frame_bytes(page.width, page.height) < 0) {
        return frame_outcome::release;
    }
    if (page.bits_per_pixel == 32) {
        return copy_true_colour(slot, page);
    }
    if (page.bits_per_pixel >= 1 && page.bits_per_pixel <= 8 && page.bytes_per_pixel == 1) {
        return convert_indexed(slot, page);
    }
    return frame_outcome::release;
}
