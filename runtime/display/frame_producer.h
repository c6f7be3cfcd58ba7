// The frame producer: turns the visible page into 32-bit frames handed to
// the display callback through three frame slots.
//
// The producer runs on the pacing thread, and on the program thread while
// auto-refresh is off and for line input's early frames of its echo; run_lock
// lets one run at a time. The display callback runs on the main thread. Slot
// states and serials change only under slot_lock, which is held while
// scanning and updating the table and never while drawing or uploading: a
// slot's pixels are written only by the producer while the slot is writing,
// and read by the display callback only while it is shown.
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
    // Bytes allocated for pixels.
    std::int32_t capacity = 0;
    // The frame this one was drawn on top of (0: drawn in full), and the
    // pixel rows drawn anew on it.
    std::int64_t base_serial = 0;
    std::int32_t changed_first_row = 0;
    std::int32_t changed_row_count = 0;
    // Serial of the published frame the pixels still hold; 0 once the
    // producer writes them again. Producer only.
    std::int64_t content_serial = 0;
};

// What a published frame changed: the frame it was drawn on top of (0: it
// was drawn in full) and the pixel rows it drew.
struct published_frame {
    std::int64_t serial = 0;
    std::int64_t base_serial = 0;
    std::int32_t first_row = 0;
    std::int32_t row_count = 0;
};
constexpr std::int32_t published_history_size = 8;

constexpr std::int32_t frame_slot_count = 3;

struct frame_producer_record {
    frame_slot slots[frame_slot_count];
    std::mutex slot_lock;
    // Held for a whole run: the pacing thread runs the producer, and so
    // does the program thread for an early frame of its own writes.
    std::mutex run_lock;
    // The count of visible-page writes the newest frame covers. Written
    // under run_lock; read by the pacing thread to tell an idle pass and a
    // pending early frame.
    std::atomic<std::uint32_t> drawn_page_writes{0};
    // Taken by each run that claims a slot; producer only, under slot_lock.
    std::int64_t next_frame_serial = 1;
    // The latest published frames, oldest overwritten first; under
    // slot_lock. The display callback uploads only the rows that changed
    // since the frame it uploaded last.
    published_frame published[published_history_size] = {};
    std::int32_t published_next = 0;
    // Serial of the latest run that claimed a slot, published or released.
    // Written by the producer under slot_lock; read by the display callback.
    std::atomic<std::int64_t> latest_frame_serial{0};

    // Set by start-up, before the threads run, for a program that starts
    // hidden; read by the producer, display_now and the end statement.
    std::atomic<std::int32_t> screen_hidden{0};
    // Set to 1 at the end of every run; cleared by wait_for_frame.
    std::atomic<std::int32_t> frame_done{0};
    // Incremented by the pacing thread every second pass; blink_phase_of
    // gives the blink and cursor phases a frame step draws.
    std::atomic<std::int32_t> frame_counter{0};
    // Set by the full-screen key; read by graphics pages only, cleared at
    // every publish.
    std::atomic<std::int32_t> full_redraw_request{0};
    // Mouse-motion settle count of the input devices: set to 4 by every run
    // that finds a visible page, counted down by the motion callback.
    std::atomic<std::int32_t> mouse_settle_count{0};

    // --- producer-private state, under run_lock ---
    // Set while an early frame (a page change drawn between frame steps) is
    // produced: it keeps the blink and cursor phases of the newest frame.
    std::int32_t early_run = 0;
    // The newest frame shows the visible page as previous_cells records it;
    // cleared when the screen's page-change count moves past
    // drawn_page_changes, the count the newest frame was drawn at.
    std::int32_t previous_frame_valid = 0;
    std::uint32_t drawn_page_changes = 0;
    // The visible page's cells as the newest frame shows them.
    std::uint8_t* previous_cells = nullptr;
    std::int32_t previous_cells_size = 0;
    // The page palette as the newest frame used it.
    std::uint32_t palette_copy[256] = {};
    std::int32_t previous_blink_phase = 0;
    std::int32_t previous_cursor_phase = 0;
    // 0-based cell of the cursor as the newest frame placed it.
    std::int32_t previous_cursor_column = -1;
    std::int32_t previous_cursor_row = -1;
    // The newest frame was drawn from a text page.
    std::int32_t previous_frame_text = 0;
    // Graphics pages of 1 to 8 bits: their pixel indices as last converted.
    std::uint8_t* previous_pixels = nullptr;
    std::int32_t previous_pixels_size = 0;
    // The page's cells or pixels, copied once per run and then compared and
    // drawn from.
    std::uint8_t* page_copy = nullptr;
    std::int32_t page_copy_capacity = 0;
    // Glyph rows packed to one byte per row (leftmost pixel in the top bit),
    // built from the font tables on the first text run.
    std::uint8_t glyph_bits_8x8[256 * 8] = {};
    std::uint8_t glyph_bits_8x16[256 * 16] = {};
    std::int32_t glyph_bits_ready = 0;
};

extern frame_producer_record frame_producer;

// The blink rule: the blink attribute and the text cursor take their phase
// from bit 3 of frame_counter, so each phase lasts 8 frame steps.
constexpr std::int32_t blink_phase_bit = 3;
constexpr std::int32_t blink_phase_steps = 1 << blink_phase_bit;
// The phase (0 or 1) that the frame step at counter draws.
constexpr std::int32_t blink_phase_of(std::int32_t counter)
{
    return (counter >> blink_phase_bit) & 1;
}
// The frame step at counter draws another phase than the step before it.
constexpr bool blink_phase_changes_at(std::int32_t counter)
{
    return (counter & (blink_phase_steps - 1)) == 0;
}

// Every slot free, all other fields 0 (the first thing start-up does).
void reset_frame_slots();
// The whole producer record back to its start values (tests).
void reset_frame_producer();

void produce_frame();
// True when the visible page is a text page: every change of it is noted as
// a write of the page (note_page_written), so runs that see none draw
// nothing new but a blink or cursor phase.
bool visible_page_is_text();
// The frame step's run, covering every write of the visible page so far.
void produce_frame_step();
// An early frame for the writes of the visible page not drawn yet, on the
// calling thread. A run in progress on another thread is waited for when
// wait_for_run is set; otherwise nothing is done and the result is false.
bool draw_page_writes_early(bool wait_for_run);
void display_now();
void wait_for_frame();
void auto_refresh_on();

// --- the slot protocol (frame_slots.cpp) ---

// Producer: the free slot of the highest index, else the oldest ready
// one, now writing with the next serial; -1 when there is none.
std::int32_t claim_frame_slot();
// Producer: the writing slot becomes ready and its serial the latest.
void publish_frame_slot(std::int32_t slot);
// Producer: the writing slot becomes free; its serial still becomes the
// latest.
void release_frame_slot(std::int32_t slot);
// Producer: the newest ready or shown frame, -1 when there is none.
std::int32_t newest_frame_slot();

struct display_choice {
    // The frame to draw (N) and the one that was shown before (D); -1 none.
    std::int32_t shown;
    std::int32_t previous;
};
// Display callback: takes the newest ready frame newer than the shown one
// and frees every older ready or shown frame.
display_choice take_newest_frame();

// Display callback and producer: the pixel rows in which the frame of
// serial to differs from the frame of serial from, as the union of what
// every frame published after from drew (presentation may skip frames).
// False when that cannot be told (a frame in between was drawn in full, or
// the history does not reach back to from): the whole frame must be
// taken.
bool rows_changed_between(std::int64_t from, std::int64_t to, std::int32_t* first_row, std::int32_t* row_count);

// Cursor shape: pixel rows first_row to first_row + row_count - 1 of a cell
// of cell_height rows, for the page's cursor_start and cursor_stop.
struct cursor_rows {
    std::int32_t first_row;
    std::int32_t row_count;
};
cursor_rows cursor_shape(std::uint8_t start, std::uint8_t stop, std::int32_t cell_height);
