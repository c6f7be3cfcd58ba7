#include "runtime/core/pacing.h"
#include "runtime/core/base/record_reset.h"

#include "runtime/core/bios_ticks.h"
#include "runtime/core/base/runtime_flags.h"
#include "runtime/core/base/settings.h"
#include "runtime/core/startup.h"
#include "runtime/core/timer.h"
#include "runtime/display/frame_producer.h"
#include "runtime/screen/frame_hold.h"
#include "runtime/input/keyboard.h"
#include "runtime/platform/platform.h"

pacing_record pacing;

namespace {

// Brings a lock key's held state in line with the X server's toggle.
void follow_lock(bool on, std::int32_t code)
{
    key_store_guard guard;
    if (on == (is_key_held(code) != 0)) {
        return;
    }
    if (is_key_held(code) != 0) {
        key_release(code);
    } else {
        key_press(code);
    }
    update_keyboard_flags();
}

void update_tick_count()
{
    const auto& s = startup;
    store_bios_ticks(bios_ticks_at(clock_ms(), s.start_ms, s.midnight_ms));
}

}  // namespace

void reset_pacing()
{
    reinitialise(pacing);
}

void follow_lock_keys()
{
    const std::uint32_t toggles = platform.lock_toggles();
    {
        // Scroll Lock's state is a held code of its own, changed directly.
        key_store_guard guard;
        const bool on = (toggles & lock_scroll) != 0;
        if (on != (is_key_held(key_scroll_lock_state) != 0)) {
            if (is_key_held(key_scroll_lock_state) != 0) {
                remove_held_key(key_scroll_lock_state);
            } else {
                add_held_key(key_scroll_lock_state);
            }
            update_keyboard_flags();
        }
    }
    follow_lock((toggles & lock_caps) != 0, key_caps_lock);
    follow_lock((toggles & lock_num) != 0, key_num_lock);
}

void exit_sequence()
{
    auto& f = runtime_flags;
    f.stop_requested.store(1);
    f.checkpoint_requested.store(1);
    raise_wake(f.program_wake);
    raise_wake(timer.timer_wake);
    for (;;) {
        const std::uint32_t seen = wake_seen(f.pacing_wake);
        if (f.threads_stopped.load() == 3) {
            break;
        }
        wait_for_wake(f.pacing_wake, seen, exit_wait_ms);
    }
    end_process(exit_status);
}

namespace {

bool close_or_exit_requested()
{
    const auto& f = runtime_flags;
    return (f.close_requested.load() != 0 && f.close_intercepted.load() == 0) || f.exit_requested.load() != 0;
}

// An early frame for a change of the visible page, unless the last one was
// drawn less than early_frame_spacing_ms ago; early frames are no frame
// steps and leave frame_counter alone. Returns when it may draw the next.
std::int64_t draw_early_frame(std::int64_t now_ms)
{
    auto& p = pacing;
    const std::uint32_t writes = screen_frames.visible_page_writes.load();
    if (writes == p.drawn_page_writes || now_ms < p.next_early_frame_ms) {
        return p.next_early_frame_ms;
    }
    p.drawn_page_writes = writes;
    p.next_early_frame_ms = now_ms + early_frame_spacing_ms;
    if (screen_frames.auto_refresh.load() != 0) {
        produce_frame();
    }
    return p.next_early_frame_ms;
}

}  // namespace

void pause_between_steps(std::int32_t ms)
{
    auto& f = runtime_flags;
    const std::int64_t deadline = clock_ms() + ms;
    for (;;) {
        const std::uint32_t seen = wake_seen(f.pacing_wake);
        if (close_or_exit_requested()) {
            return;
        }
        // A hold is granted between the steps as at the ends of a run: no
        // frame is being drawn here.
        grant_frame_hold();
        std::int64_t now = clock_ms();
        const std::int64_t next_early = draw_early_frame(now);
        now = clock_ms();
        if (now >= deadline) {
            return;
        }
        const bool early_pending = screen_frames.visible_page_writes.load() != pacing.drawn_page_writes;
        const std::int64_t until = early_pending && next_early < deadline ? next_early : deadline;
        wait_for_wake(f.pacing_wake, seen, static_cast<std::int32_t>(until > now ? until - now : 0));
    }
}

void pacing_thread()
{
    auto& p = pacing;
    auto& f = runtime_flags;
    bool parity = false;
    for (;;) {
        if (p.pacing_pause.load() == 1) {
            p.pacing_pause.store(2);
            while (p.pacing_pause.load() == 2) {
                sleep_ms(1);
            }
        }
        if (f.close_requested.load() != 0 && f.close_intercepted.load() == 0) {
            exit_sequence();
        }
        update_tick_count();
        bool frame_now = false;
        const std::int32_t suspended = p.display_suspended.load();
        if (suspended == -1) {
            sleep_ms(64);
            continue;
        }
        if (suspended != 0) {
            p.display_suspended.store(-1);
            frame_now = true;
        } else {
            pause_between_steps(15);
            p.retrace_started.store(1);
            p.in_retrace.store(1);
            pause_between_steps(1);
            if (f.exit_requested.load() != 0) {
                p.pacing_pause.store(2);
                exit_sequence();
            }
            parity = !parity;
        }
        if (parity || frame_now) {
            if (screen_frames.auto_refresh.load() != 0) {
                // The frame step covers every change made so far.
                p.drawn_page_writes = screen_frames.visible_page_writes.load();
                produce_frame();
            }
            frame_producer.frame_counter.fetch_add(1);
        }
        p.in_retrace.store(0);
        if (p.display_suspended.load() != 0 || parity) {
            continue;
        }
        follow_lock_keys();
    }
}
