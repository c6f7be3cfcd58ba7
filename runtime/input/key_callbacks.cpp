// The window's key callbacks and its intercepted events, as the key
// translation takes them (main thread): the window's characters with the
// Ctrl mapping undone, its other keys as runtime key codes, and the close
// request, Pause, Break and the keypad's decimal key.
#include "runtime/base/key_codes.h"
#include "runtime/base/runtime_flags.h"
#include "runtime/input/key_kinds.h"
#include "runtime/input/key_stores.h"
#include "runtime/input/key_table.h"
#include "runtime/input/keyboard.h"
#include "runtime/platform/platform.h"

namespace {

// The character that Ctrl turned into a control code, back as its letter
// (the key table applies the Ctrl state). Shift comes from the held Shift
// keys: the X server's modifier state also reports a lit Caps Lock as Shift.
std::int32_t undo_ctrl_mapping(std::int32_t c)
{
    // Ctrl+Enter arrives as 10 (the window system's 13 for it, which is
    // Ctrl+M's too, is told apart by its key, window_event_ctrl_enter);
    // 13 is Ctrl+M, so the key table makes it Enter's character on the M key.
    if (c == key_line_feed) {
        return key_enter;
    }
    if (c >= 1 && c <= 26) {
        return c + (shift_held() ? 64 : 96);
    }
    return c;
}

// The modifier bits as the held modifier keys give them (the special-key
// callbacks report every change of the six modifier keys).
std::int32_t held_modifiers()
{
    return (shift_held() ? key_modifier_shift : 0) | (ctrl_held() ? key_modifier_ctrl : 0) |
           (alt_held() ? key_modifier_alt : 0);
}

// A letter released after Shift or Caps Lock changed arrives in the other
// case than its press; release the held one so it does not stay held.
std::int32_t held_case_twin(std::int32_t c)
{
    if (!key_table_rules::is_letter(c) || held_exactly(c)) {
        return c;
    }
    const std::int32_t twin = c ^ 32;
    return held_exactly(twin) ? twin : c;
}

} // namespace

void on_key_char(std::int32_t character, std::int32_t down, std::int32_t modifiers)
{
    key_store_guard guard;
    std::int32_t c = character & 255;
    if ((modifiers & key_modifier_ctrl) != 0) {
        c = undo_ctrl_mapping(c);
    }
    if (c == key_delete_character) {
        c = key_delete;
    }
    if (down != 0) {
        key_press(c);
    } else {
        key_release(held_case_twin(c));
    }
}

void on_key_char(std::int32_t character, std::int32_t down)
{
    key_store_guard guard;
    on_key_char(character, down, held_modifiers());
}

void on_special(std::int32_t code, std::int32_t down)
{
    if (down != 0) {
        key_press(code);
    } else {
        key_release(code);
    }
}

std::int32_t window_event_hook(std::int32_t type, std::int32_t a, std::int32_t b)
{
    switch (type) {
    case window_event_close:
        request_close(close_by_window);
        return 0;
    case window_event_pause_key:
        if (a != key_pause && a != key_break) {
            return -1;
        }
        if (b > 0) {
            key_press(a);
        } else {
            key_release(a);
        }
        return 0;
    case window_event_keypad_decimal:
        // A number's decimal separator is the point, so that key types a
        // point whatever the layout would have it type; without Num Lock it
        // is Delete, as on a PC.
        on_key_char(a != 0 ? '.' : key_delete_character, b > 0 ? 1 : 0);
        return 0;
    case window_event_ctrl_enter:
        on_key_char(key_line_feed, b > 0 ? 1 : 0);
        return 0;
    case window_event_mouse_move:
        // Raw mouse movement feeds the mouse queue of the input devices,
        // which this system does not have.
        return 0;
    default:
        return -1;
    }
}
