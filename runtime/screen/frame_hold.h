// What the screen shares with the frame producer, which draws the visible
// page from the layer above: whether the pacing thread runs it, the hold that
// keeps it off a page being rebuilt, and a count of such rebuilds.
#pragma once

#include "runtime/base/wake.h"

#include <atomic>
#include <cstdint>

// Values of auto_refresh.
enum auto_refresh_state : std::int32_t {
    // The pacing thread runs the producer (and line input draws its echo's
    // early frames).
    refresh_on = 1,
    // It does not: the program thread runs the producer on request.
    refresh_off = 0,
    // The pacing thread runs it once more, and that run turns it off.
    refresh_once_more = -1,
};

// States of the frame hold (frame_hold_state).
enum frame_hold_step : std::int32_t {
    hold_released = 0,
    // By the program thread, about to change the visible page's geometry,
    // font or identity.
    hold_requested = 1,
    // At the ends of a producer run, and by the pacing thread between its
    // steps.
    hold_granted = 2,
};

struct screen_frames_record {
    // Written by the program thread, turned from refresh_once_more to
    // refresh_off by the producer.
    std::atomic<std::int32_t> auto_refresh{refresh_on};
    // The hold protocol; the producer produces nothing while a hold is
    // requested or granted.
    std::atomic<std::int32_t> frame_hold_state{hold_released};
    // Counts the changes after which the newest frame no longer shows the
    // visible page. Raised by the program thread: under a hold for a rebuilt
    // screen or a new font, without one when set_screen_mode only switches
    // pages; the producer draws the next frame in full when the count moved
    // since its last one.
    std::atomic<std::uint32_t> page_changes{0};
    // Counts the writes to the visible page (cells, cursor position or
    // shape) by the program thread; an early frame is drawn when it moved
    // past the count the newest frame covers, by the pacing thread or by
    // line input for its echo.
    std::atomic<std::uint32_t> visible_page_writes{0};
    // Set by the program thread while it will draw its own writes' early
    // frame (line input, between a key and its next wait): the writes are
    // counted but do not wake the pacing thread. Program thread only.
    std::int32_t writer_draws_early_frame = 0;

    // The longest sleeps, when no wake-up comes, of the program thread's
    // waits for a granted hold and for a frame it asked for (the producer
    // wakes both, and so does the stop request). Tests set them beyond their
    // own deadlines.
    std::int32_t hold_wait_ms = wait_safety_ms;
    std::int32_t frame_wait_ms = wait_safety_ms;
};

extern screen_frames_record screen_frames;

void reset_screen_frames();

// A hold the caller may give back; taken is false when none was needed.
struct frame_hold {
    bool taken = false;
};
// Waits until the producer has granted the hold. Nothing is waited for (and
// no hold is taken) while auto-refresh is off or before the runtime threads
// run: the producer cannot be drawing then.
frame_hold take_frame_hold();
void release_frame_hold(frame_hold hold);

// The producer's side: a requested hold becomes granted. True when it did.
bool grant_frame_hold();

// The newest frame no longer shows the visible page as it is.
void note_page_change();

// The program thread wrote the page of image index page: when it is the
// visible one, the write is counted and, unless the writer draws its own
// early frame (writer_draws_early_frame), the pacing thread is woken to
// draw it.
void note_page_written(std::int32_t page);

// Asks the pacing thread for one more frame with auto-refresh off afterwards
// (refresh_once_more) and waits until the producer has run it or the
// runtime stops.
void wait_for_one_more_frame();
