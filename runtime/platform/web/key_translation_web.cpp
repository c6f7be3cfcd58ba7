#include "runtime/platform/web/key_translation_web.h"

#include <GL/freeglut.h>
#include <array>
#include <cstring>

page_keys_record page_keys;

namespace {

struct named_key {
    const char* name;
    std::int32_t number;
};

// Keys by KeyboardEvent.key that freeglut hands on as special keys: the
// navigation keys whether on their own block or the keypad without Num
// Lock, as freeglut maps their keysyms.
constexpr std::array<named_key, 23> special_keys{{
    {"F1", GLUT_KEY_F1},
    {"F2", GLUT_KEY_F2},
    {"F3", GLUT_KEY_F3},
    {"F4", GLUT_KEY_F4},
    {"F5", GLUT_KEY_F5},
    {"F6", GLUT_KEY_F6},
    {"F7", GLUT_KEY_F7},
    {"F8", GLUT_KEY_F8},
    {"F9", GLUT_KEY_F9},
    {"F10", GLUT_KEY_F10},
    {"F11", GLUT_KEY_F11},
    {"F12", GLUT_KEY_F12},
    {"ArrowLeft", GLUT_KEY_LEFT},
    {"ArrowUp", GLUT_KEY_UP},
    {"ArrowRight", GLUT_KEY_RIGHT},
    {"ArrowDown", GLUT_KEY_DOWN},
    {"PageUp", GLUT_KEY_PAGE_UP},
    {"PageDown", GLUT_KEY_PAGE_DOWN},
    {"Home", GLUT_KEY_HOME},
    {"End", GLUT_KEY_END},
    {"Insert", GLUT_KEY_INSERT},
    {"NumLock", GLUT_KEY_NUM_LOCK},
    // The keypad's 5 without Num Lock.
    {"Clear", GLUT_KEY_BEGIN},
}};
static_assert(special_keys.size() == 23);

// The modifier keys by KeyboardEvent.code: freeglut reports each change of
// the six as a special key.
struct modifier_key {
    const char* code;
    std::int32_t number;
    std::uint32_t held_bit;
};
constexpr std::array<modifier_key, 6> modifier_keys{{
    {"ShiftLeft", GLUT_KEY_SHIFT_L, held_left_shift},
    {"ShiftRight", GLUT_KEY_SHIFT_R, held_right_shift},
    {"ControlLeft", GLUT_KEY_CTRL_L, held_left_control},
    {"ControlRight", GLUT_KEY_CTRL_R, held_right_control},
    {"AltLeft", GLUT_KEY_ALT_L, held_left_alt},
    {"AltRight", GLUT_KEY_ALT_R, held_right_alt},
}};
static_assert(modifier_keys.size() == 6);

// Keys by KeyboardEvent.key that type a control character.
constexpr std::array<named_key, 5> control_characters{{
    {"Enter", 13},
    {"Backspace", 8},
    {"Tab", 9},
    {"Escape", 27},
    {"Delete", 127},
}};
static_assert(control_characters.size() == 5);

bool same(const char* a, const char* b)
{
    return a != nullptr && std::strcmp(a, b) == 0;
}

// The one code point of a UTF-8 text of exactly one, or -1.
std::int32_t only_code_point(const char* text)
{
    if (text == nullptr || text[0] == '\0') {
        return -1;
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text);
    const std::uint8_t lead = bytes[0];
    std::int32_t length = 0;
    std::int32_t value = 0;
    if (lead < 0x80) {
        length = 1;
        value = lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        value = lead & 0x07;
    } else {
        return -1;
    }
    for (std::int32_t i = 1; i < length; ++i) {
        if ((bytes[i] & 0xC0) != 0x80) {
            return -1;
        }
        value = value << 6 | (bytes[i] & 0x3F);
    }
    return bytes[length] == '\0' ? value : -1;
}

page_event window_event(std::int32_t type, std::int32_t a, bool down)
{
    return {page_event_kind::window_event, type, a, down ? 1 : -1};
}

// What a key is taken as: a press as what it is now (and noted), a release
// as what its press was, when one was noted.
std::int32_t taken_as(std::int32_t& pressed_as, std::int32_t now, bool down)
{
    if (down) {
        pressed_as = now;
        return now;
    }
    const std::int32_t as = pressed_as >= 0 ? pressed_as : now;
    pressed_as = -1;
    return as;
}

// The Pause key; with Ctrl it is Break, as on a PC keyboard.
page_event pause_key(const page_key_event& key)
{
    const std::int32_t now = key.control && !key.alt_graph ? pause_key_break : pause_key_plain;
    return window_event(window_event_pause_key, taken_as(page_keys.pause_pressed_as, now, key.down), key.down);
}

// Ctrl+C is Break too, for the keyboards and browsers that give the page no
// Pause key. False when C is a letter this time.
bool break_instead_of_c(const page_key_event& key, page_event& out)
{
    const std::int32_t now = key.control && !key.alt && !key.shift && !key.alt_graph ? 1 : 0;
    const bool as_break = taken_as(page_keys.c_pressed_as_break, now, key.down) == 1;
    if (as_break) {
        out = window_event(window_event_pause_key, pause_key_break, key.down);
    }
    return as_break;
}

// The keypad's decimal key types the decimal point whatever the layout
// makes it type (a comma in Hungarian and German ones), and is Delete
// without Num Lock.
page_event keypad_decimal_key(const page_key_event& key)
{
    const std::int32_t now = same(key.key, "Delete") ? 0 : 1;
    return window_event(window_event_keypad_decimal, taken_as(page_keys.keypad_decimal_pressed_as, now, key.down),
                        key.down);
}

// Enter with Ctrl held (on either Enter key) is the runtime's: as a
// character it would be the 13 that Ctrl+M gives.
bool ctrl_enter_key(const page_key_event& key, page_event& out)
{
    if (!same(key.key, "Enter") || !key.control || key.alt_graph) {
        return false;
    }
    out = window_event(window_event_ctrl_enter, 0, key.down);
    return true;
}

bool special_key(const page_key_event& key, page_event& out)
{
    for (const auto& m : modifier_keys) {
        // AltGr is a level of the layout, which freeglut does not report.
        if (same(key.code, m.code) && !same(key.key, "AltGraph")) {
            out = {page_event_kind::special_key, m.number, key.down ? 1 : 0, 0};
            return true;
        }
    }
    for (const auto& s : special_keys) {
        if (same(key.key, s.name)) {
            out = {page_event_kind::special_key, s.number, key.down ? 1 : 0, 0};
            return true;
        }
    }
    return false;
}

bool character_key(const page_key_event& key, page_event& out)
{
    std::int32_t c = -1;
    for (const auto& named : control_characters) {
        if (same(key.key, named.name)) {
            c = named.number;
        }
    }
    if (c < 0) {
        c = only_code_point(key.key);
    }
    // Latin-1 keysyms give their character; others give none.
    if (c < 0 || c > 0xFF) {
        return false;
    }
    if (key.control && !key.alt_graph) {
        c = with_control(c);
    }
    out = {page_event_kind::character, c, key.down ? 1 : 0, 0};
    return true;
}

} // namespace

void reset_page_keys()
{
    page_keys = page_keys_record{};
}

std::int32_t with_control(std::int32_t c)
{
    if ((c >= '@' && c < 0x7F) || c == ' ') {
        return c & 0x1F;
    }
    if (c == '2') {
        return 0;
    }
    if (c >= '3' && c <= '7') {
        return c - ('3' - 0x1B);
    }
    if (c == '8') {
        return 0x7F;
    }
    if (c == '/') {
        return '_' & 0x1F;
    }
    return c;
}

std::uint32_t held_modifier_bit(const char* code)
{
    for (const auto& m : modifier_keys) {
        if (same(code, m.code)) {
            return m.held_bit;
        }
    }
    return same(code, "ScrollLock") ? held_scroll_lock : 0;
}

bool translate_page_key(const page_key_event& key, page_event& out)
{
    if (same(key.code, "Pause")) {
        out = pause_key(key);
        return true;
    }
    if (same(key.code, "KeyC") && break_instead_of_c(key, out)) {
        return true;
    }
    if (same(key.code, "NumpadDecimal")) {
        out = keypad_decimal_key(key);
        return true;
    }
    return ctrl_enter_key(key, out) || special_key(key, out) || character_key(key, out);
}
