#include "runtime/display/frame_producer.h"
#include "runtime/core/base/runtime_alloc.h"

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
    reset_frame_slots();
    auto& fp = frame_producer;
    fp.next_frame_serial = 1;
    fp.latest_frame_serial.store(0);
    fp.screen_hidden.store(0);
    fp.frame_done.store(0);
    fp.frame_counter.store(0);
    fp.previous_frame_valid = 0;
    fp.drawn_page_changes = 0;
    fp.full_redraw_request.store(0);
    fp.mouse_settle_count.store(0);
    // previous_cells starts as a block of one byte, grown on first use.
    runtime_free(fp.previous_cells);
    fp.previous_cells = static_cast<std::uint8_t*>(runtime_calloc(1, 1));
    fp.previous_cells_size = fp.previous_cells != nullptr ? 1 : 0;
    runtime_free(fp.previous_pixels);
    fp.previous_pixels = nullptr;
    fp.previous_pixels_size = 0;
    runtime_free(fp.page_copy);
    fp.page_copy = nullptr;
    fp.page_copy_capacity = 0;
    fp.glyph_bits_ready = 0;
    fp.previous_frame_text = 0;
    for (auto& entry : fp.palette_copy) {
        entry = 0;
    }
    fp.previous_blink_phase = 0;
    fp.previous_cursor_phase = 0;
    fp.previous_cursor_column = -1;
    fp.previous_cursor_row = -1;
}
