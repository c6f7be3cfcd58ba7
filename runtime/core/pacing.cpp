#include "runtime/core/pacing.h"
#include "runtime/core/base/record_reset.h"

#include "runtime/core/bios_ticks.h"
#include "runtime/core/base/runtime_flags.h"
#include "runtime/core/base/settings.h"
#include "runtime/core/startup.h"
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
    while (f.threads_stopped.load() != 3) {
        sleep_ms(16);
    }
    end_process(exit_status);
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
            sleep_ms(15);
            p.retrace_started.store(1);
            p.in_retrace.store(1);
            sleep_ms(1);
            if (f.exit_requested.load() != 0) {
                p.pacing_pause.store(2);
                exit_sequence();
            }
            parity = !parity;
        }
        if (parity || frame_now) {
            if (screen_frames.auto_refresh.load() != 0) {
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
