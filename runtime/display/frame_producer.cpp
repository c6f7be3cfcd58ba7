/*
 * Draws the visible page into a free frame slot and hands the result on, one run at a time under
 * run_lock. A run grants any pending frame hold, claims a slot, lets the text or graphics drawing
 * code fill it, then publishes or releases it and wakes waiting threads. The entry points take
 * run_lock themselves, and the buffer helpers rely on it being held without locking. Two counts
 * steer the work: page_changes forces a full drawing, while visible_page_writes tells callers
 * whether undrawn writes remain.
 */
#include "runtime/display/frame_producer.h"

#include "runtime/base/runtime_alloc.h"
#include "runtime/base/runtime_flags.h"
#include "runtime/base/shared_memory.h"
#include "runtime/display/frame_drawing.h"
#include "runtime/platform/message_box.h"
#include "runtime/platform/platform.h"
#include "runtime/screen/frame_hold.h"
#include "runtime/screen/images.h"

#include <cstring>
#include <limits>

namespace {

void grant_pending_hold()
{
    if (grant_frame_hold()) {
        sleep_ms(0);
    }
}

// A page changed since the newest frame was drawn: the next is drawn in full.
void follow_page_changes()
{
    auto& fp = frame_producer;
    // The count is read before the page is drawn, so a change that arrives during the drawing
    // makes the next run differ again and draw in full.
    const std::uint32_t changes = screen_frames.page_changes.load();
    if (changes != fp.drawn_page_changes) {
        fp.drawn_page_changes = changes;
        fp.previous_frame_valid = 0;
    }
}

// Ends a run whether or not it drew anything, because waiting threads need the wake in both cases.
void end_run()
{
    auto& fp = frame_producer;
    grant_pending_hold();
    std::int32_t once_more = refresh_once_more;
    // Only refresh_once_more is turned into refresh_off; any other state stays as it is. The
    // exchange also tells this run that it was the last one, which raises the wake even when
    // frame_done was already 1.
    const bool last_one = screen_frames.auto_refresh.compare_exchange_strong(once_more, refresh_off);
    // A program thread waiting for this run is woken.
    if (fp.frame_done.exchange(1) == 0 || last_one) {
        raise_wake(runtime_flags.program_wake);
    }
}

// The visible page's record, or null when there is none.
const image_record* visible_record()
{
    const auto& t = images;
    const std::int32_t index = t.visible_page.load(std::memory_order_acquire);
    // Index 0 counts as no page, and the range test comes before records is indexed.
    if (index <= 0 || index >= t.capacity || t.records == nullptr) {
        return nullptr;
    }
    const image_record& page = t.records[index];
    if (page.in_use == 0 || page.pixels == nullptr || page.width == 0 || page.height == 0) {
        return nullptr;
    }
    return &page;
}

frame_outcome draw_visible_page(std::int32_t slot)
{
    const image_record* page = visible_record();
    if (page == nullptr) {
        return frame_outcome::release;
    }
    frame_producer.mouse_settle_count.store(4);
    if (page->mode == 0) {
        return draw_text_frame(slot, *page);
    }
    return draw_graphics_frame(slot, *page);
}

void publish(std::int32_t slot)
{
    auto& fp = frame_producer;
    fp.previous_frame_valid = 1;
    fp.full_redraw_request.store(0);
    // The slot must be ready before the notification, so that the thread it reaches finds the new
    // frame.
    publish_frame_slot(slot);
    platform.notify_frame_ready();
}

} // namespace

std::int32_t frame_bytes(std::int32_t width, std::int32_t height)
{
    // The product is formed in 64 bits so that a size just too large is seen instead of wrapping:
    // 32768 x 16384 x 4 is 2147483648, one more than the limit, and gives -1, while 640 x 400 x 4
    // gives 1024000.
    const std::int64_t bytes = static_cast<std::int64_t>(width) * height * 4;
    if (width <= 0 || height <= 0 || bytes > std::numeric_limits<std::int32_t>::max()) {
        return -1;
    }
    return static_cast<std::int32_t>(bytes);
}

bool prepare_slot(std::int32_t slot, std::int32_t width, std::int32_t height)
{
    frame_slot& s = frame_producer.slots[slot];
    const std::int32_t need = frame_bytes(width, height);
    if (need < 0) {
        return false;
    }
    // The buffer only grows; a smaller frame reuses it. Old pixels are not carried over, so
    // content_serial drops to 0, and a failed allocation leaves capacity 0, which makes the next
    // run try again.
    if (s.capacity < need) {
        runtime_free(s.pixels);
        s.content_serial = 0;
        s.pixels = static_cast<std::uint32_t*>(runtime_malloc(static_cast<std::size_t>(need)));
        s.capacity = s.pixels != nullptr ? need : 0;
        if (s.pixels == nullptr) {
            return false;
        }
    }
    s.width = width;
    s.height = height;
    return true;
}

std::uint8_t* page_copy_buffer(std::int32_t size_bytes)
{
    auto& fp = frame_producer;
    if (fp.page_copy_capacity < size_bytes) {
        // The new block is obtained before the old one is freed, so a failure leaves the old
        // buffer usable. Its contents are not copied, and a pointer from an earlier call is
        // invalid once the buffer has grown.
        void* grown = runtime_malloc(static_cast<std::size_t>(size_bytes));
        if (grown == nullptr) {
            return nullptr;
        }
        runtime_free(fp.page_copy);
        fp.page_copy = static_cast<std::uint8_t*>(grown);
        fp.page_copy_capacity = size_bytes;
    }
    return fp.page_copy;
}

bool resize_block(std::uint8_t** block, std::int32_t* size, std::int32_t size_bytes)
{
    if (*size == size_bytes) {
        return true;
    }
    // A size of 0 still asks for one byte, so that null can only mean failure.
    void* fresh = runtime_calloc(static_cast<std::size_t>(size_bytes > 0 ? size_bytes : 1), 1);
    if (fresh == nullptr) {
        return false;
    }
    runtime_free(*block);
    *block = static_cast<std::uint8_t*>(fresh);
    *size = size_bytes;
    return true;
}

namespace {

std::uint64_t shared_word(const std::uint8_t* shared, std::size_t at)
{
    return relaxed_load(reinterpret_cast<const std::uint64_t*>(shared + at));
}

std::uint64_t own_word(const std::uint8_t* own, std::size_t at)
{
    // own need not be aligned, so the word is copied out rather than read through a cast pointer.
    std::uint64_t word = 0;
    std::memcpy(&word, own + at, sizeof word);
    return word;
}

} // namespace

bool equals_shared(const std::uint8_t* shared, const std::uint8_t* own, std::size_t size_bytes)
{
    constexpr std::size_t word = sizeof(std::uint64_t);
    std::size_t i = 0;
    // With shared aligned, 70 bytes are compared as two blocks of 32 and then 6 single bytes;
    // unaligned, all 70 go through the byte loop.
    if ((reinterpret_cast<std::uintptr_t>(shared) & (word - 1)) == 0) {
        // Four words per test: the differences are gathered, not branched on.
        for (; i + 4 * word <= size_bytes; i += 4 * word) {
            const std::uint64_t differ = (shared_word(shared, i) ^ own_word(own, i)) |
                                         (shared_word(shared, i + word) ^ own_word(own, i + word)) |
                                         (shared_word(shared, i + 2 * word) ^ own_word(own, i + 2 * word)) |
                                         (shared_word(shared, i + 3 * word) ^ own_word(own, i + 3 * word));
            if (differ != 0) {
                return false;
            }
        }
    }
    for (; i < size_bytes; ++i) {
        if (shared_load_u8(shared + i) != own[i]) {
            return false;
        }
    }
    return true;
}

void copy_shared_palette(std::uint32_t* out, const std::uint32_t* palette)
{
    if (palette == nullptr) {
        std::memset(out, 0, 256 * sizeof(std::uint32_t));
        return;
    }
    shared_move(reinterpret_cast<std::uint8_t*>(out), reinterpret_cast<const std::uint8_t*>(palette),
                256 * sizeof(std::uint32_t));
}

namespace {

bool run_producer();

} // namespace

void produce_frame()
{
    std::lock_guard<std::mutex> guard(frame_producer.run_lock);
    run_producer();
}

void produce_frame_step()
{
    auto& fp = frame_producer;
    std::lock_guard<std::mutex> guard(fp.run_lock);
    // Read before the run, so that a write made while it draws still counts as undrawn; at worst
    // it is drawn twice.
    const std::uint32_t writes = screen_frames.visible_page_writes.load();
    if (run_producer()) {
        fp.drawn_page_writes.store(writes);
    }
}

bool draw_page_writes_early(bool wait_for_run)
{
    auto& fp = frame_producer;
    std::unique_lock<std::mutex> guard(fp.run_lock, std::defer_lock);
    if (wait_for_run) {
        guard.lock();
    } else if (!guard.try_lock()) {
        // False means only that another run holds the lock; the writes stay undrawn.
        return false;
    }
    const std::uint32_t writes = screen_frames.visible_page_writes.load();
    if (writes == fp.drawn_page_writes.load()) {
        return true;
    }
    if (screen_frames.auto_refresh.load() == refresh_off) {
        // Nothing draws until the program asks for a frame.
        fp.drawn_page_writes.store(writes);
        return true;
    }
    // Set and cleared under run_lock, so no other run can see it.
    fp.early_run = 1;
    if (run_producer()) {
        fp.drawn_page_writes.store(writes);
    }
    fp.early_run = 0;
    return true;
}

namespace {

// One run; false when a frame hold kept it from looking at the page, whose
// writes are then still to be drawn.
bool run_producer()
{
    auto& fp = frame_producer;
    grant_pending_hold();
    if (fp.screen_hidden.load() != 0) {
        if (fp.frame_done.exchange(1) == 0) {
            raise_wake(runtime_flags.program_wake);
        }
        return true;
    }
    // A held run still ends through end_run, so waiting threads are not left asleep, but false
    // keeps the writes marked as undrawn.
    if (screen_frames.frame_hold_state.load() != hold_released) {
        end_run();
        return false;
    }
    const std::int32_t slot = claim_frame_slot();
    if (slot < 0) {
        alert_box("Software frame buffer: Failed to find available frame");
        return true;
    }
    // From here the claimed slot must be either published or released, or it would stay in the
    // writing state.
    follow_page_changes();
    if (draw_visible_page(slot) == frame_outcome::publish) {
        publish(slot);
    } else {
        release_frame_slot(slot);
    }
    end_run();
    return true;
}

} // namespace

bool visible_page_is_text()
{
    const image_record* page = visible_record();
    return page != nullptr && page->mode == 0;
}

void display_now()
{
    auto& fp = frame_producer;
    if (fp.screen_hidden.load() != 0) {
        return;
    }
    if (screen_frames.auto_refresh.load() == refresh_off) {
        produce_frame();
        return;
    }
    // The pacing thread runs the producer once more and then leaves
    // auto-refresh off.
    wait_for_one_more_frame();
}

void wait_for_frame()
{
    auto& fp = frame_producer;
    if (screen_frames.auto_refresh.load() == refresh_off) {
        produce_frame();
        return;
    }
    auto& f = runtime_flags;
    // Cleared before the pacing thread is woken; the other way round, a run finishing in between
    // would have its frame_done erased. The wait also ends on a stop request or after
    // frame_wait_ms.
    fp.frame_done.store(0);
    raise_wake(f.pacing_wake);
    wait_until(
        f.program_wake,
        [] { return frame_producer.frame_done.load() != 0 || runtime_flags.stop_requested.load() != 0; },
        screen_frames.frame_wait_ms);
}

void auto_refresh_on()
{
    screen_frames.auto_refresh.store(refresh_on);
}
