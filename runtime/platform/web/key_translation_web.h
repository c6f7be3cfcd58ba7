// The page's keyboard events as the window library hands keys on: what
// freeglut makes of the same key on X11 (a character as XLookupString
// gives it, or a special-key number), or a window event that the runtime
// takes itself (Pause, Break, the keypad's decimal key, Enter with Ctrl),
// as the X11 backend takes them out of the window's event stream.
//
// From KeyboardEvent.code (where the key is) and KeyboardEvent.key (what
// the layout makes it type), never from the legacy key codes, which know
// nothing of the layout.
#pragma once

#include "runtime/platform/web/page_link_web.h"

#include <cstdint>

struct page_key_event {
    const char* code; // KeyboardEvent.code: "KeyA", "Numpad1", "Pause"
    const char* key;  // KeyboardEvent.key: "a", "1", "ArrowLeft"
    bool down;
    bool shift;
    bool control;
    bool alt;
    // AltGr is held (getModifierState("AltGraph")): Windows reports it as
    // Ctrl and Alt too, but the character is the layout's, as on X11,
    // where AltGr is a level of the layout and no modifier.
    bool alt_graph;
};

// The keys whose release must match their press whatever changed between
// (Num Lock, Ctrl), each -1 while up. Owned by the page's thread.
struct page_keys_record {
    // pause_key_plain or pause_key_break.
    std::int32_t pause_pressed_as = -1;
    // 1 while C is down as Break (Ctrl+C), 0 while down as a letter.
    std::int32_t c_pressed_as_break = -1;
    // 1 the decimal point, 0 Delete.
    std::int32_t keypad_decimal_pressed_as = -1;
};

extern page_keys_record page_keys;

void reset_page_keys();

// The event for the window's thread; false when the key gives none (a
// dead key, a lock key, a character outside Latin-1).
bool translate_page_key(const page_key_event& key, page_event& out);

// Ctrl's change of a character as XLookupString makes it.
std::int32_t with_control(std::int32_t character);

// The held_* bit of a modifier key's code ("ShiftLeft"), 0 for other keys.
std::uint32_t held_modifier_bit(const char* code);
