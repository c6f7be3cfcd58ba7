// The image table: slots, the free-slot stack, the page table and handles.
#include "runtime/base/errors.h"
#include "runtime/base/record_reset.h"
#include "runtime/base/runtime_alloc.h"
#include "runtime/fonts/fonts.h"
#include "runtime/platform/layer_hooks.h"
#include "runtime/screen/images.h"

#include <cstring>

image_table_record images;

namespace {

void free_table_blocks()
{
    auto& t = images;
    for (std::int32_t i = 0; i < t.image_count && t.records != nullptr; ++i) {
        image_record& r = t.records[i];
        if (r.in_use == 0) {
            continue;
        }
        // Only the ownership flags decide: pixels or palettes that a record merely refers to are
        // left alone.
        if ((r.flags & image_owns_pixels) != 0) {
            runtime_free(r.pixels);
        }
        if ((r.flags & image_owns_palette) != 0) {
            runtime_free(r.palette);
        }
    }
    runtime_free(t.records);
    runtime_free(t.free_stack);
    runtime_free(t.page_table);
}

// The records may move: the frame producer reads the visible page's record
// on the pacing thread, so it must not be running meanwhile.
bool grow_image_table()
{
    auto& t = images;
    const std::int32_t capacity = t.capacity + image_block_records;
    if (capacity > image_index_limit) {
        return false;
    }
    hold_frame_for_change();
    auto* records = static_cast<image_record*>(
        runtime_realloc(t.records, static_cast<std::size_t>(capacity) * sizeof(image_record)));
    if (records != nullptr) {
        // Only the added block is cleared. A reallocation leaves new memory undefined, and in_use
        // must read 0 there until a slot is handed out.
        std::memset(static_cast<void*>(records + t.capacity), 0,
                    static_cast<std::size_t>(image_block_records) * sizeof(image_record));
        t.records = records;
        t.capacity = capacity;
    }
    // Given back after a failed growth too, or the producer would stay held off.
    release_frame_for_change();
    return records != nullptr;
}

bool grow_free_stack()
{
    auto& t = images;
    const std::int32_t capacity = t.free_capacity + image_free_stack_block;
    auto* stack = static_cast<std::int32_t*>(
        runtime_realloc(t.free_stack, static_cast<std::size_t>(capacity) * sizeof(std::int32_t)));
    if (stack == nullptr) {
        return false;
    }
    t.free_stack = stack;
    t.free_capacity = capacity;
    return true;
}

std::int32_t character_size(std::int32_t size)
{
    // Used as a divisor below, so a font size of 0 or less counts as 1.
    return size > 0 ? size : 1;
}

} // namespace

void images_static_init()
{
    auto& t = images;
    t.records =
        static_cast<image_record*>(runtime_calloc(static_cast<std::size_t>(image_block_records), sizeof(image_record)));
    t.capacity = image_block_records;
    t.image_count = 0;
    t.free_stack = static_cast<std::int32_t*>(
        runtime_calloc(static_cast<std::size_t>(image_free_stack_block), sizeof(std::int32_t)));
    t.free_capacity = image_free_stack_block;
    // free_top is the index of the top entry, so -1 means an empty stack.
    t.free_top = -1;
    t.page_table = static_cast<std::int32_t*>(runtime_calloc(1, sizeof(std::int32_t)));
    t.page_count = 1;
}

void reset_images()
{
    // Must precede the reinitialisation, which would lose the pointers to these blocks.
    free_table_blocks();
    reinitialise(images);
    images_static_init();
}

void zero_image_table()
{
    auto& t = images;
    // Clears the records only: image_count and the free stack keep their values, and no pixels or
    // palettes are freed.
    std::memset(static_cast<void*>(t.records), 0, static_cast<std::size_t>(t.capacity) * sizeof(image_record));
}

void reserve_startup_image_slots()
{
    zero_image_table();
    const std::int32_t first = allocate_image_slot();
    const std::int32_t second = allocate_image_slot();
    // Cleared directly rather than through release_image_slot, so the slots do not reach the free
    // stack and are not handed out again. On a fresh table they are 0 and 1, and the first image
    // gets 2.
    image_at(first).in_use = 0;
    image_at(second).in_use = 0;
}

void hold_frame_for_change()
{
    auto& t = images;
    // Holds nest: for a table growth inside a caller's hold the depth runs 0, 1, 2, 1, 0, and only
    // the outermost pair takes and releases the real hold.
    if (t.hold_depth++ == 0) {
        t.outer_hold = take_frame_hold();
    }
}

void release_frame_for_change()
{
    auto& t = images;
    if (--t.hold_depth == 0) {
        release_frame_hold(t.outer_hold);
        t.outer_hold = frame_hold{};
    }
}

std::int32_t allocate_image_slot()
{
    auto& t = images;
    std::int32_t index = 0;
    // The slot released last is reused first. A result of 0 means failure, which works because
    // reserve_startup_image_slots takes slot 0 out of circulation.
    if (t.free_top >= 0) {
        index = t.free_stack[t.free_top--];
    } else {
        if (t.image_count == t.capacity && !grow_image_table()) {
            raise_error(critical_image_table);
            return 0;
        }
        index = t.image_count++;
    }
    t.records[index].in_use = 1;
    return index;
}

std::int32_t release_image_slot(std::int32_t index)
{
    auto& t = images;
    // Refusing an unused slot keeps a second release from stacking the index twice, which would
    // give two images the same slot.
    if (index < 0 || index >= t.capacity || t.records[index].in_use == 0) {
        return 0;
    }
    // free_top + 1 is the number of stacked entries. Room is made before the record is touched, so
    // on failure the slot stays in use.
    if (t.free_top + 1 == t.free_capacity && !grow_free_stack()) {
        raise_error(critical_image_free_stack);
        return 0;
    }
    image_record& r = t.records[index];
    // Must come before the record is reset, which wipes lock_record.
    if (r.lock_id != 0) {
        layer_hooks.release_lock(r.lock_record);
    }
    r = image_record{};
    t.free_stack[++t.free_top] = index;
    return 1;
}

void discard_image(std::int32_t index)
{
    image_record& r = image_at(index);
    if ((r.flags & image_owns_pixels) != 0) {
        runtime_free(r.pixels);
    }
    if ((r.flags & image_owns_palette) != 0) {
        runtime_free(r.palette);
    }
    // Cleared before the release because that can fail for lack of stack room; the record then
    // stays in use and must not point to freed blocks.
    r.pixels = nullptr;
    r.palette = nullptr;
    r.flags &= ~(image_owns_pixels | image_owns_palette);
    release_image_slot(index);
}

bool image_in_use(std::int32_t index)
{
    const auto& t = images;
    return index > 0 && index < t.image_count && t.records[index].in_use != 0;
}

std::int32_t resolve_image_handle(std::int32_t handle, std::int32_t invalid_error)
{
    if (handle >= 0) {
        const std::int32_t index = page_image(handle);
        if (index == 0) {
            raise_error(error_out_of_memory);
        }
        return index;
    }
    // -1 is refused even when slot 1 is in use. The range test guards the negation against
    // overflow.
    if (handle == -1 || handle < -image_index_limit || !image_in_use(-handle)) {
        raise_error(invalid_error);
        return 0;
    }
    return -handle;
}

std::int32_t text_rows_of(const image_record& record)
{
    // A text image's height already counts rows. Otherwise whole rows are counted: 480 pixels with
    // a font 16 high give 30, and a remainder is dropped.
    if (record.is_text != 0) {
        return record.height;
    }
    return record.height / character_size(font_height(record.font));
}

std::int32_t text_columns_of(const image_record& record)
{
    if (record.is_text != 0) {
        return record.width;
    }
    return record.width / character_size(font_width(record.font));
}
