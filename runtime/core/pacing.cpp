#include "runtime/core/pacing.h"

#include "runtime/base/record_reset.h"
#include "runtime/base/runtime_flags.h"
#include "runtime/base/settings.h"
#include "runtime/core/bios_ticks.h"
#include "runtime/core/startup.h"
#include "runtime/core/timer.h"
#include "runtime/display/frame_producer.h"
#include "runtime/input/keyboard.h"
#include "runtime/platform/platform.h"
#include "runtime/screen/frame_hold.h"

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

} // namespace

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

void request_stop()
{
    auto& f = runtime_flags;
    f.stop_requested.store(1);
    f.checkpoint_requested.store(1);
    raise_wake(f.program_wake);
    raise_wake(timer.timer_wake);
}

void exit_sequence()
{
    auto& f = runtime_flags;
    request_stop();
    wait_until(
        f.pacing_wake, [] { return runtime_flags.threads_stopped.load() == threads_all_stopped; }, pacing.exit_wait_ms);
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
    if (writes == frame_producer.drawn_page_writes.load() || now_ms < p.next_early_frame_ms) {
        return p.next_early_frame_ms;
    }
    if (draw_page_writes_early(false)) {
        p.next_early_frame_ms = now_ms + early_frame_spacing_ms;
    }
    return p.next_early_frame_ms;
}

} // namespace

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
        const bool early_pending = screen_frames.visible_page_writes.load() != frame_producer.drawn_page_writes.load();
        const std::int64_t until = early_pending && next_early < deadline ? next_early : deadline;
        wait_for_wake(f.pacing_wake, seen, static_cast<std::int32_t>(until > now ? until - now : 0));
    }
}

void pacing_pass(bool& parity)
{
    auto& p = pacing;
    auto& f = runtime_flags;
    if (p.pacing_pause.load() == pause_requested) {
        p.pacing_pause.store(pause_acknowledged);
        while (p.pacing_pause.load() == pause_acknowledged) {
            sleep_ms(1);
        }
    }
    if (f.close_requested.load() != 0 && f.close_intercepted.load() == 0) {
        exit_sequence();
    }
    update_tick_count();
    bool frame_now = false;
    const std::int32_t suspended = p.display_suspended.load();
    if (suspended == display_suspended_after_frame) {
        sleep_ms(64);
        return;
    }
    if (suspended != display_running) {
        p.display_suspended.store(display_suspended_after_frame);
        frame_now = true;
    } else {
        pause_between_steps(pacing_before_retrace_ms);
        p.retrace_started.store(1);
        p.in_retrace.store(1);
        pause_between_steps(pacing_retrace_ms);
        if (f.exit_requested.load() != 0) {
            p.pacing_pause.store(pause_acknowledged);
            exit_sequence();
        }
        parity = !parity;
    }
    if (parity || frame_now) {
        if (screen_frames.auto_refresh.load() != refresh_off) {
            // The frame step covers every change made so far.
            produce_frame_step();
        }
        frame_producer.frame_counter.fetch_add(1);
    }
    p.in_retrace.store(0);
    if (p.display_suspended.load() != display_running || parity) {
        return;
    }
    follow_lock_keys();
}

namespace {

// Nothing but the counters would change in the passes ahead: no page
// write, request or waiter is pending, and the visible page is a text page,
// whose every change is noted as a write.
bool passes_ahead_are_idle()
{
    const auto& p = pacing;
    const auto& f = runtime_flags;
    const auto& sf = screen_frames;
    const std::int32_t refresh = sf.auto_refresh.load();
    return p.display_suspended.load() == display_running && p.pacing_pause.load() == pause_none &&
           !close_or_exit_requested() && sf.visible_page_writes.load() == frame_producer.drawn_page_writes.load() &&
           sf.frame_hold_state.load() == hold_released && (refresh == refresh_off || refresh == refresh_on) &&
           frame_producer.frame_done.load() != 0 && f.stop_requested.load() == 0 && visible_page_is_text();
}

// Passes that may be slept over: up to and including the next frame step
// that changes the blink and cursor phase, which is then drawn when the
// sleep ends, and at most idle_pass_limit.
struct idle_stretch {
    std::int32_t passes = 0;
    bool ends_with_phase_step = false;
};

idle_stretch idle_passes_ahead(bool parity)
{
    std::int32_t counter = frame_producer.frame_counter.load();
    idle_stretch stretch;
    while (stretch.passes < pacing.idle_pass_limit) {
        parity = !parity;
        ++stretch.passes;
        if (parity) {
            if (blink_phase_changes_at(counter)) {
                stretch.ends_with_phase_step = true;
                break;
            }
            ++counter;
        }
    }
    return stretch;
}

// The frame step of a pass that was slept over up to it.
void idle_frame_step()
{
    if (screen_frames.auto_refresh.load() != refresh_off) {
        produce_frame_step();
    }
    frame_producer.frame_counter.fetch_add(1);
}

// Sleeps over idle passes in one wait and then counts them as if they had
// run: the frame steps among them advance frame_counter and the lock keys
// are followed once. A wake-up ends the sleep at the pass it falls in.
void sleep_over_idle_passes(bool& parity, idle_stretch stretch)
{
    const std::int32_t passes = stretch.passes;
    auto& p = pacing;
    auto& f = runtime_flags;
    const std::uint32_t seen = wake_seen(f.pacing_wake);
    if (!passes_ahead_are_idle()) {
        return;
    }
    const std::int64_t start = clock_ms();
    wait_for_wake(f.pacing_wake, seen, passes * pacing_pass_ms - p.idle_carry_ms);
    // The part of a pass the clock's milliseconds cut off goes on to the
    // next sleep, so that the frame steps keep their pace.
    const std::int64_t slept_ms = clock_ms() - start + p.idle_carry_ms;
    std::int64_t elapsed = slept_ms / pacing_pass_ms;
    elapsed = elapsed < passes ? elapsed : passes;
    p.idle_carry_ms = static_cast<std::int32_t>(slept_ms - elapsed * pacing_pass_ms);
    if (p.idle_carry_ms >= pacing_pass_ms) {
        p.idle_carry_ms = 0;
    }
    for (std::int64_t i = 0; i < elapsed; ++i) {
        parity = !parity;
        if (parity && i == passes - 1 && stretch.ends_with_phase_step) {
            idle_frame_step();
        } else if (parity) {
            frame_producer.frame_counter.fetch_add(1);
        }
    }
    p.retrace_started.store(1);
    update_tick_count();
    // The lock keys wake this thread when they change; following them
    // reads what the window system's events left, no X request.
    follow_lock_keys();
}

} // namespace

void pacing_turn(bool& parity)
{
    const idle_stretch idle = passes_ahead_are_idle() ? idle_passes_ahead(parity) : idle_stretch{};
    if (idle.passes > 0) {
        sleep_over_idle_passes(parity, idle);
    } else {
        pacing.idle_carry_ms = 0;
        pacing_pass(parity);
    }
}

void pacing_thread()
{
    bool parity = false;
    for (;;) {
        pacing_turn(parity);
    }
}
