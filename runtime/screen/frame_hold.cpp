/*
 * Lets the program thread change the visible page while another thread may be drawing it. Both
 * sides share the atomics in screen_frames: a hold goes from released to requested to granted and
 * back, and counters tell the producer what has changed. Each side stores its change first and
 * then raises the other's wake, so a woken thread finds the new state. The waits also end on a
 * stop request.
 */
#include "runtime/screen/frame_hold.h"

#include "runtime/base/record_reset.h"
#include "runtime/base/runtime_flags.h"
#include "runtime/platform/platform.h"
#include "runtime/screen/images.h"

screen_frames_record screen_frames;

void reset_screen_frames()
{
    reinitialise(screen_frames);
}

frame_hold take_frame_hold()
{
    auto& sf = screen_frames;
    if (sf.auto_refresh.load() == refresh_off || runtime_flags.threads_started.load() == 0) {
        return frame_hold{};
    }
    auto& f = runtime_flags;
    std::int32_t released = hold_released;
    // Moves only a released hold to requested; one already requested or granted stays as it is.
    sf.frame_hold_state.compare_exchange_strong(released, hold_requested);
    // The pacing thread grants it between its steps and wakes this thread.
    raise_wake(f.pacing_wake);
    // When the pacing thread is ending the process it draws no more frames:
    // nothing is left to hold off.
    wait_until(
        f.program_wake,
        [] {
            return screen_frames.frame_hold_state.load() == hold_granted || runtime_flags.stop_requested.load() != 0;
        },
        sf.hold_wait_ms);
    return frame_hold{sf.frame_hold_state.load() == hold_granted};
}

void release_frame_hold(frame_hold hold)
{
    if (hold.taken) {
        screen_frames.frame_hold_state.store(hold_released);
    }
}

bool grant_frame_hold()
{
    std::int32_t requested = hold_requested;
    // Succeeds only from requested, so a call without a pending request changes nothing and wakes
    // no one.
    if (!screen_frames.frame_hold_state.compare_exchange_strong(requested, hold_granted)) {
        return false;
    }
    raise_wake(runtime_flags.program_wake);
    return true;
}

void note_page_change()
{
    screen_frames.page_changes.fetch_add(1);
    // A page change also counts as a write, so that an early frame becomes due.
    screen_frames.visible_page_writes.fetch_add(1);
    raise_wake(runtime_flags.pacing_wake);
}

void note_page_written(std::int32_t page)
{
    if (page != images.visible_page.load(std::memory_order_relaxed)) {
        return;
    }
    screen_frames.visible_page_writes.fetch_add(1);
    if (screen_frames.writer_draws_early_frame == 0) {
        raise_wake(runtime_flags.pacing_wake);
    }
}

void wait_for_one_more_frame()
{
    auto& sf = screen_frames;
    auto& f = runtime_flags;
    sf.auto_refresh.store(refresh_once_more);
    raise_wake(f.pacing_wake);
    wait_until(
        f.program_wake,
        [] { return screen_frames.auto_refresh.load() == refresh_off || runtime_flags.stop_requested.load() != 0; },
        sf.frame_wait_ms);
}
