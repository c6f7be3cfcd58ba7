#include "runtime/screen/frame_hold.h"
#include "runtime/core/base/record_reset.h"

#include "runtime/core/base/runtime_flags.h"
#include "runtime/platform/platform.h"

screen_frames_record screen_frames;

void reset_screen_frames()
{
    reinitialise(screen_frames);
}

frame_hold take_frame_hold()
{
    auto& sf = screen_frames;
    if (sf.auto_refresh.load() == 0 || runtime_flags.threads_started.load() == 0) {
        return frame_hold{};
    }
    std::int32_t released = 0;
    sf.frame_hold_state.compare_exchange_strong(released, 1);
    while (sf.frame_hold_state.load() != 2) {
        sleep_ms(0);
    }
    return frame_hold{true};
}

void release_frame_hold(frame_hold hold)
{
    if (hold.taken) {
        screen_frames.frame_hold_state.store(0);
    }
}

bool grant_frame_hold()
{
    std::int32_t requested = 1;
    return screen_frames.frame_hold_state.compare_exchange_strong(requested, 2);
}

void note_page_change()
{
    screen_frames.page_changes.fetch_add(1);
}

void wait_for_one_more_frame()
{
    auto& sf = screen_frames;
    sf.auto_refresh.store(-1);
    while (sf.auto_refresh.load() != 0 && runtime_flags.stop_requested.load() == 0) {
        sleep_ms(1);
    }
}
