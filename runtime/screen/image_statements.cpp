// Image statements: new, copy, free, source and destination.
#include "runtime/base/errors.h"
#include "runtime/base/runtime_alloc.h"
#include "runtime/base/runtime_flags.h"
#include "runtime/platform/layer_hooks.h"
#include "runtime/screen/images.h"

#include <cstring>

namespace {

constexpr std::size_t palette_bytes = 256 * sizeof(std::uint32_t);

// Gives an image made without a mode the destination's look. The palette is copied by content, not
// by pointer, because each record keeps its own buffer.
void inherit_from_destination(std::int32_t index)
{
    const image_record& d = destination_record();
    image_record& r = image_at(index);
    if (d.palette != nullptr && r.palette != nullptr) {
        std::memcpy(r.palette, d.palette, palette_bytes);
    }
    const std::int32_t font = d.font;
    set_font(font, -index, 1);
    // set_font may have raised an error, never moved records.
    r.foreground = d.foreground;
    r.background = d.background;
    r.transparent_colour = d.transparent_colour;
    r.no_blend = d.no_blend;
    r.glyph_draw_mode = d.glyph_draw_mode;
}

// A copy with its own pixels and palette that is no screen page and holds no
// memory-block lock; -1 when memory runs out.
std::int32_t duplicate_image(std::int32_t source)
{
    // The slot comes first: taking one may grow the table and move its records, which would leave
    // an earlier reference to the source dangling.
    const std::int32_t index = allocate_image_slot();
    if (index == 0) {
        return -1;
    }
    const image_record& s = image_at(source);
    auto* pixels = static_cast<std::uint8_t*>(runtime_malloc(image_buffer_bytes(s)));
    std::uint32_t* palette = nullptr;
    if (pixels != nullptr && s.palette != nullptr) {
        palette = static_cast<std::uint32_t*>(runtime_malloc(palette_bytes));
    }
    // In both failing cases palette is still null, so only the pixels and the slot have to be
    // given back.
    if (pixels == nullptr || (s.palette != nullptr && palette == nullptr)) {
        runtime_free(pixels);
        release_image_slot(index);
        return -1;
    }
    if (s.pixels != nullptr) {
        std::memcpy(pixels, s.pixels, image_buffer_bytes(s));
    } else {
        std::memset(pixels, 0, image_buffer_bytes(s));
    }
    if (palette != nullptr) {
        std::memcpy(palette, s.palette, palette_bytes);
    }
    image_record& r = image_at(index);
    // The whole record is copied, including the source's buffers, flags and lock. The lines below
    // must replace these, or two records would claim the same memory.
    r = s;
    r.pixels = pixels;
    r.palette = palette;
    // Ownership follows the new buffers, not the source: a screen page that owns its pixels (flags
    // 6) yields 5 with a palette and 4 without.
    r.flags = (s.flags & ~(image_screen_page | image_owns_palette)) | image_owns_pixels |
              (palette != nullptr ? image_owns_palette : 0U);
    r.lock_record = nullptr;
    r.lock_id = 0;
    return -index;
}

// Handles of copy_image_contents: pages by number, images that are in use;
// anything else is error 5.
std::int32_t resolve_contents_handle(std::int32_t handle)
{
    if (handle >= 0) {
        return resolve_image_handle(handle, error_illegal_function_call);
    }
    // The range test comes first, so that hardware image handles and other far negative values are
    // never negated and looked up in the table.
    if (handle < -image_index_limit || !image_in_use(-handle)) {
        raise_error(error_illegal_function_call);
        return 0;
    }
    return -handle;
}

bool same_shape(const image_record& s, const image_record& d)
{
    if (s.bytes_per_pixel != d.bytes_per_pixel || s.width != d.width || s.height != d.height) {
        return false;
    }
    // Only one-byte pixels need the mask test, as their values must fit the destination's colours:
    // a mask of 15 may go into 255, but not the reverse.
    return s.bytes_per_pixel != 1 || d.colour_mask >= s.colour_mask;
}

} // namespace

// The result is the negated index, 0 after an error caught here, or -1 when the image could not be
// made. Slots 0 and 1 are reserved at start-up, so neither value can be mistaken for an image.
std::int32_t new_image(std::int32_t width, std::int32_t height, std::int32_t mode, std::int32_t given)
{
    if (error_pending()) {
        return 0;
    }
    // The record stores both dimensions in 16 bits, so 65535 is the largest that fits.
    if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF) {
        raise_error(error_illegal_function_call);
        return 0;
    }
    if (given != 0 && find_screen_mode(mode) == nullptr) {
        raise_error(error_illegal_function_call);
        return 0;
    }
    if (given == 0) {
        if (!image_in_use(images.destination_page)) {
            raise_error(error_illegal_function_call);
            return 0;
        }
        mode = destination_record().mode;
    }
    const std::int32_t index = create_image_buffer(width, height, mode);
    if (index == 0) {
        return -1;
    }
    if (given == 0) {
        inherit_from_destination(index);
    }
    return -index;
}

std::int32_t copy_image(std::int32_t handle, std::int32_t mode, std::int32_t given)
{
    if (error_pending()) {
        return 0;
    }
    const std::int32_t source = resolve_image_handle(handle, error_invalid_handle);
    if (source == 0) {
        return 0;
    }
    const image_record& s = image_at(source);
    // Bit 0 of given says that a mode was passed. Without it, or with the source's own mode, the
    // copy is a plain duplicate.
    if ((given & 1) != 0 && mode != s.mode) {
        if (mode == mode_hardware_image && s.mode == 32) {
            const std::int32_t k = layer_hooks.hardware_image_from_pixels(
                s.width, s.height, reinterpret_cast<const std::uint32_t*>(s.pixels));
            // Hardware image 5 becomes handle -16777211; a result of 0 or below becomes -1.
            return k > 0 ? hardware_image_handle_base + k : -1;
        }
        raise_error(error_illegal_function_call);
        return -1;
    }
    return duplicate_image(source);
}

void copy_image_contents(std::int32_t source, std::int32_t destination)
{
    if (error_pending()) {
        return;
    }
    const std::int32_t from = resolve_contents_handle(source);
    // The destination is resolved only after the source succeeded, so a bad source raises a single
    // error.
    const std::int32_t to = from != 0 ? resolve_contents_handle(destination) : 0;
    if (to == 0 || from == to) {
        return;
    }
    // References are taken only after both handles are resolved, since resolving may create a page
    // and so move the records.
    const image_record& s = image_at(from);
    const image_record& d = image_at(to);
    if (!same_shape(s, d)) {
        raise_error(error_illegal_function_call);
        return;
    }
    // The destination may be the visible page.
    shared_move(d.pixels, s.pixels, image_buffer_bytes(s));
    // Counted after the move, so that the frame this calls for finds the new contents in place.
    note_page_written(to);
}

// With given 0 the current destination is freed; otherwise handle must name an image by a negative
// number, as pages cannot be freed.
void free_image(std::int32_t handle, std::int32_t given)
{
    if (error_pending()) {
        return;
    }
    auto& t = images;
    std::int32_t index = t.destination_page;
    if (given != 0) {
        if (handle >= 0) {
            raise_error(error_illegal_function_call);
            return;
        }
        // This test must precede the range check, because hardware handles lie below
        // -image_index_limit and would be refused there as invalid.
        if (is_hardware_image_handle(handle)) {
            layer_hooks.queue_hardware_image_free(hardware_image_of_handle(handle));
            return;
        }
        if (handle < -image_index_limit || !image_in_use(-handle)) {
            raise_error(error_invalid_handle);
            return;
        }
        index = -handle;
    }
    // Repeated for both ways in: the destination used when no handle is given has not been checked
    // yet, and it may be a screen page.
    if (!image_in_use(index) || (image_at(index).flags & image_screen_page) != 0) {
        raise_error(error_illegal_function_call);
        return;
    }
    const std::int32_t visible = t.visible_page.load(std::memory_order_relaxed);
    // Both references move to the visible page before the discard; otherwise later statements
    // would use a released slot.
    if (index == t.destination_page) {
        t.destination_page = visible;
    }
    if (index == t.source_page) {
        t.source_page = visible;
    }
    discard_image(index);
}

void free_all_images()
{
    if (error_pending()) {
        return;
    }
    // Slots 0 and 1 are reserved and never hold an image. The loop stops at the first error.
    for (std::int32_t index = 2; index < images.image_count && !error_pending(); ++index) {
        const image_record& r = image_at(index);
        // Free slots and screen pages are skipped because free_image would raise an error for
        // them, which would end the loop early.
        if (r.in_use != 0 && (r.flags & image_screen_page) == 0) {
            free_image(-index, 1);
        }
    }
}

void set_source(std::int32_t handle)
{
    if (error_pending()) {
        return;
    }
    const std::int32_t index = resolve_image_handle(handle, error_invalid_handle);
    // A handle that does not resolve leaves the previous source in place; set_destination keeps
    // the same rule.
    if (index != 0) {
        images.source_page = index;
    }
}

void set_destination(std::int32_t handle)
{
    if (error_pending()) {
        return;
    }
    const std::int32_t index = resolve_image_handle(handle, error_invalid_handle);
    if (index != 0) {
        images.destination_page = index;
    }
}

std::int32_t get_source()
{
    // The answer is a negated index even when the source was set by page number; it names the same
    // image.
    return error_pending() ? 0 : -images.source_page;
}

std::int32_t get_destination()
{
    return error_pending() ? 0 : -images.destination_page;
}

std::int32_t get_display()
{
    // Relaxed order is enough on the program thread, which stores this value itself; the acquire
    // load is for the pacing thread.
    return error_pending() ? 0 : -images.visible_page.load(std::memory_order_relaxed);
}
