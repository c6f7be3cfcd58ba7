/*
 * Passes frames from the producer to the display callback through the slot table, with slot_lock
 * held for each state change. The producer takes a slot from free or ready to writing, then makes
 * it ready or free again; the callback turns the newest ready slot into the shown one and frees
 * the older ones. Serials, handed out at claim time, decide which frame is newer. A short history
 * of published frames lets both sides work out which pixel rows differ between two serials.
 */
#include "runtime/display/frame_producer.h"

#include <algorithm>
#include <limits>

namespace {

bool holds_frame(const frame_slot& slot)
{
    return slot.state == slot_ready || slot.state == slot_shown;
}

// The shown slot of the highest index, -1 when none.
std::int32_t shown_slot(const frame_producer_record& fp)
{
    std::int32_t shown = -1;
    for (std::int32_t i = 0; i < frame_slot_count; ++i) {
        if (fp.slots[i].state == slot_shown) {
            shown = i;
        }
    }
    return shown;
}

// The ready slot with the largest serial above floor, -1 when none.
std::int32_t newest_ready_slot(const frame_producer_record& fp, std::int64_t floor)
{
    std::int32_t newest = -1;
    for (std::int32_t i = 0; i < frame_slot_count; ++i) {
        const frame_slot& s = fp.slots[i];
        if (s.state == slot_ready && s.serial > floor && (newest < 0 || s.serial > fp.slots[newest].serial)) {
            newest = i;
        }
    }
    return newest;
}

// The history entry of serial; null when it is no longer there.
const published_frame* published_entry(const frame_producer_record& fp, std::int64_t serial)
{
    for (const auto& frame : fp.published) {
        // Unused entries carry serial 0, so a search for 0 must not match one.
        if (frame.serial == serial && serial > 0) {
            return &frame;
        }
    }
    return nullptr;
}

} // namespace

std::int32_t claim_frame_slot()
{
    auto& fp = frame_producer;
    std::lock_guard<std::mutex> guard(fp.slot_lock);
    std::int32_t candidate = -1;
    for (std::int32_t i = 0; i < frame_slot_count; ++i) {
        const frame_slot& s = fp.slots[i];
        // Taking a ready slot drops a frame that was not shown: with ready 5, shown 4 and ready 6,
        // the slot of 5 is reused.
        if (s.state == slot_ready && (candidate < 0 || s.serial < fp.slots[candidate].serial)) {
            candidate = i;
        }
    }
    // Any free slot wins over a ready one, the highest index last.
    for (std::int32_t i = 0; i < frame_slot_count; ++i) {
        if (fp.slots[i].state == slot_free) {
            candidate = i;
        }
    }
    if (candidate < 0) {
        return -1;
    }
    frame_slot& s = fp.slots[candidate];
    s.state = slot_writing;
    // A run that ends in a release uses up its serial too, so published serials can have gaps.
    s.serial = fp.next_frame_serial++;
    s.base_serial = 0;
    s.changed_first_row = 0;
    s.changed_row_count = 0;
    return candidate;
}

void publish_frame_slot(std::int32_t slot)
{
    auto& fp = frame_producer;
    std::lock_guard<std::mutex> guard(fp.slot_lock);
    const frame_slot& s = fp.slots[slot];
    fp.published[fp.published_next] = {s.serial, s.base_serial, s.changed_first_row, s.changed_row_count};
    fp.published_next = (fp.published_next + 1) % published_history_size;
    fp.slots[slot].state = slot_ready;
    fp.slots[slot].content_serial = s.serial;
    fp.latest_frame_serial.store(s.serial);
}

bool rows_changed_between(std::int64_t from, std::int64_t to, std::int32_t* first_row, std::int32_t* row_count)
{
    auto& fp = frame_producer;
    std::lock_guard<std::mutex> guard(fp.slot_lock);
    std::int32_t first = std::numeric_limits<std::int32_t>::max();
    std::int32_t end = 0;
    // Walks back from the newer frame along base_serial. If 12 drew rows 16 to 31 on top of 11,
    // and 11 drew rows 64 to 79 on top of 9, then from 9 to 12 the result is first 16, end 80,
    // count 64.
    for (std::int32_t step = 0; step <= published_history_size && to != from; ++step) {
        const published_frame* frame = published_entry(fp, to);
        if (frame == nullptr || frame->base_serial == 0 || from == 0) {
            return false;
        }
        // A frame that drew no rows must not pull first down to its own 0.
        if (frame->row_count > 0) {
            first = std::min(first, frame->first_row);
            end = std::max(end, frame->first_row + frame->row_count);
        }
        to = frame->base_serial;
    }
    if (to != from) {
        return false;
    }
    *first_row = end > 0 ? first : 0;
    *row_count = end > 0 ? end - first : 0;
    return true;
}

void release_frame_slot(std::int32_t slot)
{
    auto& fp = frame_producer;
    std::lock_guard<std::mutex> guard(fp.slot_lock);
    if (fp.slots[slot].state == slot_writing) {
        fp.latest_frame_serial.store(fp.slots[slot].serial);
        fp.slots[slot].state = slot_free;
    }
}

std::int32_t newest_frame_slot()
{
    auto& fp = frame_producer;
    std::lock_guard<std::mutex> guard(fp.slot_lock);
    std::int32_t newest = -1;
    for (std::int32_t i = 0; i < frame_slot_count; ++i) {
        const frame_slot& s = fp.slots[i];
        // The slot being written is not a candidate, so the producer does not pick the slot it is
        // drawing into as its base.
        if (holds_frame(s) && s.serial > 0 && (newest < 0 || s.serial > fp.slots[newest].serial)) {
            newest = i;
        }
    }
    return newest;
}

display_choice take_newest_frame()
{
    auto& fp = frame_producer;
    std::lock_guard<std::mutex> guard(fp.slot_lock);
    const std::int32_t previous = shown_slot(fp);
    const std::int64_t floor = previous >= 0 ? fp.slots[previous].serial : 0;
    std::int32_t shown = newest_ready_slot(fp, floor);
    if (shown < 0) {
        shown = previous;
    }
    // With 7 shown and 6 and 9 ready, 9 is taken and the slots of 6 and 7 become free. The result
    // still names the slot of 7 as previous, though the producer may now claim it again.
    if (shown >= 0 && shown != previous) {
        const std::int64_t serial = fp.slots[shown].serial;
        for (auto& s : fp.slots) {
            if (holds_frame(s) && s.serial < serial) {
                s.state = slot_free;
            }
        }
        fp.slots[shown].state = slot_shown;
    }
    return {shown, previous};
}
