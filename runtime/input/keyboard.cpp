/*
 * Turns key presses and releases into held keys, key hits, scan bytes and BIOS buffer entries. A
 * press is first recorded as held, then tested for Break, Pause, resuming from a pause and
 * Alt+Enter; what remains goes to traps, macros and finally the stores. A release takes the
 * shorter way: off the held list, then a negative key hit and a scan byte raised by 128. The two
 * public functions take the key-store lock, which the helpers rely on.
 */
#include "runtime/input/keyboard.h"

#include "runtime/base/runtime_flags.h"
#include "runtime/display/window.h"
#include "runtime/input/key_kinds.h"
#include "runtime/input/key_stores.h"
#include "runtime/input/key_table.h"
#include "runtime/input/key_traps.h"
#include "runtime/platform/platform.h"
#include "runtime/strings/rt_string.h"

#include <array>

namespace {

bool is_break(std::int32_t c)
{
    return c == key_break || ((c == key_scroll_lock || c == key_ctrl_break_alias) && ctrl_held());
}

bool is_pause(std::int32_t c)
{
    return c == key_pause || (c == key_num_lock && ctrl_held());
}

void request_break()
{
    auto& f = runtime_flags;
    if (f.close_intercepted.load() != 0) {
        request_close(close_by_break_key);
    } else {
        request_exit();
    }
}

void request_pause()
{
    auto& f = runtime_flags;
    // Sets bit 0 alone, the bit press_locked clears on a later press, and does so before the
    // checkpoint request that makes it noticed.
    f.paused.fetch_or(1);
    f.checkpoint_requested.store(1);
}

// The shift state for a character key; the last modifier that applies wins.
std::int32_t character_state()
{
    std::int32_t state = key_state_plain;
    if (shift_held()) {
        state = key_state_shift;
    }
    if (ctrl_held()) {
        state = key_state_ctrl;
    }
    if (alt_held()) {
        state = key_state_alt;
    }
    return state;
}

void store_character_key(std::int32_t c)
{
    auto ch = static_cast<std::uint8_t>(c == key_character_zero ? 0 : c);
    std::int32_t sc = key_scan_of(ch);
    if (sc != 0) {
        // Queued before the shift state is looked up, so a combination without a BIOS value, such
        // as Ctrl with '=', still leaves its scan byte.
        push_scan_byte(sc);
        const std::int32_t v = key_value(ch, character_state());
        if (v == 0) {
            return;
        }
        // Alt+A gives 0x1E00, stored as character 0 with scan code 0x1E; Ctrl+A gives 1, stored
        // with the key's own 0x1E.
        if (v >= 256) {
            ch = 0;
            sc = v >> 8;
        } else {
            ch = static_cast<std::uint8_t>(v);
        }
    }
    bios_store(ch, static_cast<std::uint8_t>(sc));
}

// Later tests override earlier ones, so Alt beats Ctrl and both beat the keypad states. Keypad 7
// gives '7' alone, 0x4700 with Shift, 0x7700 with Ctrl and nothing with Alt.
std::int32_t extended_state(std::int32_t c)
{
    const bool keypad_digit = c >= key_keypad_first && c <= key_keypad_first + 10;
    std::int32_t state = key_state_plain;
    if (shift_held()) {
        state = key_state_shift;
    }
    if (keypad_digit) {
        state = shift_held() ? key_state_keypad_shifted : key_state_keypad_digit;
    }
    if (ctrl_held()) {
        state = key_state_ctrl;
    }
    if (alt_held()) {
        state = key_state_alt;
    }
    return state;
}

void store_extended_key(std::int32_t c, bool insert_was_held)
{
    const std::int32_t row = key_row_of(c);
    std::uint8_t ch = 0;
    // Fallback for an extended key whose row is empty: it is stored with the high byte of its
    // code.
    auto sc = static_cast<std::uint8_t>(is_extended(c) ? c >> 8 : 0);
    if (key_value(row, key_state_plain) != 0) {
        push_scan_byte(key_scan_of(row));
        // Auto-repeat arrives as further presses, so the insert state flips on the first one
        // alone.
        if (c == key_insert && !insert_was_held && !shift_held() && !ctrl_held() && !alt_held()) {
            toggle_held_key(key_insert_state);
            update_keyboard_flags();
        }
        const std::int32_t v = key_value(row, extended_state(c));
        if (v == 0) {
            return;
        }
        if (v >= 256) {
            sc = static_cast<std::uint8_t>(v >> 8);
        } else {
            ch = static_cast<std::uint8_t>(v);
            sc = static_cast<std::uint8_t>(key_scan_of(row));
        }
    }
    bios_store(ch, sc);
}

void press_modifier(std::int32_t c, bool scroll_was_held)
{
    const modifier_key* key = modifier_of(c);
    if (key == nullptr) {
        return;
    }
    push_scan_byte(key->scan);
    if (c == key_scroll_lock && !scroll_was_held) {
        toggle_held_key(key_scroll_lock_state);
    }
    update_keyboard_flags();
}

// Steps after the runtime-level keys: traps, macros and the four stores.
void press_into_stores(std::int32_t c, bool was_held)
{
    const key_hit h = key_hit_of(c);
    // Traps go before macros, and a key taken by either reaches no store. Typed macro text skips
    // both.
    if (keyboard.macro_typing == 0 && (take_by_trap(c, h.code) || take_by_macro(c, h.code))) {
        return;
    }
    push_key_hit(h.code, h.keypad);
    if (is_character(c)) {
        store_character_key(c);
    } else if (is_extended(c) || is_keypad(c)) {
        store_extended_key(c, was_held);
    } else {
        press_modifier(c, was_held);
    }
}

// A key's press and release, with the key stores' lock held by the caller.
void press_locked(std::int32_t c)
{
    // Must be read before add_held_key, or every press would look like a repeat.
    const bool was_held = held_exactly(c);
    add_held_key(c);
    auto& f = runtime_flags;
    if (is_break(c)) {
        request_break();
    } else if (is_pause(c)) {
        // Tested before the resume branch, so Pause pressed during a pause keeps it; another key
        // that is not Break ends the pause and is consumed.
        request_pause();
    } else if ((f.paused.load() & 1) != 0) {
        f.paused.fetch_and(static_cast<std::uint8_t>(~1U));
        raise_wake(f.program_wake);
    } else if (c == key_enter && alt_held()) {
        cycle_full_screen();
    } else {
        press_into_stores(c, was_held);
    }
}

void release_locked(std::int32_t c)
{
    remove_held_key(c);
    // The key has already left the held list; a trapped press then gets neither a release hit nor
    // a scan byte.
    if (take_trapped_key(c)) {
        return;
    }
    const key_hit h = key_hit_of(c);
    push_key_hit(-h.code, h.keypad);
    if (is_character(c) || is_extended(c) || is_keypad(c)) {
        const std::int32_t row = key_row_of(c);
        if (key_value(row, key_state_plain) != 0) {
            push_scan_byte(key_scan_of(row) + 128);
        }
    } else if (const modifier_key* key = modifier_of(c)) {
        push_scan_byte(key->scan + 128);
    }
}

} // namespace

void key_press(std::int32_t code)
{
    if (code < 0) {
        return; // negative key-hit codes stand for releases; no key has one
    }
    key_store_guard guard;
    // Code 0 means "none" in the key-hit queue's reader and the trapped-key slots, so character 0
    // travels under its own code until store_character_key turns it back.
    press_locked(code == 0 ? key_character_zero : code);
    // The flag bytes mirror held_keys after every event, also for the keys
    // whose press changes no store (Pause, 100317, Insert with a modifier).
    update_keyboard_flags();
    runtime_flags.sleep_wake.store(1);
}

void key_release(std::int32_t code)
{
    if (code < 0) {
        return;
    }
    key_store_guard guard;
    release_locked(code == 0 ? key_character_zero : code);
    update_keyboard_flags();
}
