/*
 * Defines the frame producer's shared record and puts it back to its start values, freeing the
 * heap blocks it owns.
 */
#include "runtime/base/record_reset.h"
#include "runtime/base/runtime_alloc.h"
#include "runtime/display/frame_producer.h"

frame_producer_record frame_producer;

void reset_frame_slots()
{
    std::lock_guard<std::mutex> guard(frame_producer.slot_lock);
    for (auto& slot : frame_producer.slots) {
        runtime_free(slot.pixels);
        slot = frame_slot{};
    }
}

void reset_frame_producer()
{
    auto& fp = frame_producer;
    // Blocks are freed first, because reinitialising the record drops the pointers to them.
    for (auto& slot : fp.slots) {
        runtime_free(slot.pixels);
    }
    runtime_free(fp.previous_cells);
    runtime_free(fp.previous_pixels);
    runtime_free(fp.page_copy);
    reinitialise(fp);
    // previous_cells starts as a block of one byte, grown on first use.
    fp.previous_cells = static_cast<std::uint8_t*>(runtime_calloc(1, 1));
    // The size follows the block, so a failed allocation counts as empty.
    fp.previous_cells_size = fp.previous_cells != nullptr ? 1 : 0;
}
