// The frame producer: turns the visible page into 32-bit frames handed to
// the display callback through three frame slots.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

enum slot_state : std::int32_t {
    slot_free = 1,
    slot_writing = 2,
    slot_ready = 3,
    slot_shown = 4,
};

struct frame_slot {
    std::int32_t state = slot_free;
    // Serial of the producer run that last claimed the slot.
    std::int64_t serial = 0;
    // 0xAARRGGBB pixels, row by row from the top.
    std::uint32_t* pixels = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t capacity = 0;
};

constexpr std::int32_t frame_slot_count = 3;

struct frame_producer_record {
    // The slot table. States and serials change only under slot_lock, held
    // while scanning and updating the table, never while drawing or
    // uploading. Pixels belong to whoever holds the slot: the producer while
    // writing, the display callback while shown.
    frame_slot slots[frame_slot_count];
    std::mutex slot_lock;
    std::int64_t next_frame_serial = 1;
    // Serial of the latest run that claimed a slot; written by the producer,
    // read by the display callback.
    std::atomic<std::int64_t> latest_frame_serial{0};

    // 1: the pacing thread runs the producer; 0: it does not; -1: once more,
    // then 0. Written by the program thread, turned from -1 to 0 by the
    // producer.
    std::atomic<std::int32_t> auto_refresh{1};
    std::atomic<std::int32_t> screen_hidden{0};
    // Hold protocol: 0 released, 1 requested by a thread about to change the
    // visible page's geometry, 2 granted by the producer.
    std::atomic<std::int32_t> frame_hold_state{0};
    std::atomic<std::int32_t> frame_done{0};
    // Incremented by the pacing thread every second pass; bit 3 gives the
    // blink and cursor phases.
    std::atomic<std::int32_t> frame_counter{0};
    // The newest frame shows the visible page as previous_cells records it.
    // Cleared by page-changing operations (program thread), set by the
    // producer.
    std::atomic<std::int32_t> previous_frame_valid{0};
    // Set by the full-screen key; read by graphics pages only.
    std::atomic<std::int32_t> full_redraw_request{0};
    // Mouse-motion settle count of the input devices.
    std::atomic<std::int32_t> mouse_settle_count{0};

    // Producer-private state (pacing thread).
    std::uint8_t* previous_cells = nullptr;
    std::int32_t previous_cells_size = 0;
    std::uint32_t palette_copy[256] = {};
    std::int32_t previous_blink_phase = 0;
    std::int32_t previous_cursor_phase = 0;
    std::int32_t previous_cursor_column = -1;
    std::int32_t previous_cursor_row = -1;
};

extern frame_producer_record frame_producer;

// Start-up step 1: every slot free, all other fields 0.
void reset_frame_slots();
// The whole producer record back to its start values (tests).
void reset_frame_producer();

void produce_frame();
void display_now();
void wait_for_frame();
void auto_refresh_on();

// Hold protocol, for operations that move or rebuild the visible page.
// take_frame_hold waits until the producer has granted the hold; it does
// nothing (and the hold is not taken) unless auto_refresh is non-zero and the
// runtime threads have started. release_frame_hold gives back a taken hold.
struct frame_hold {
    bool taken = false;
};
frame_hold take_frame_hold();
void release_frame_hold(frame_hold hold);
