#include "runtime/input/keyboard.h"

#include "runtime/base/runtime_flags.h"
#include "runtime/display/window.h"
#include "runtime/input/key_stores.h"
#include "runtime/input/key_table.h"
#include "runtime/input/key_traps.h"
#include "runtime/platform/platform.h"
#include "runtime/strings/rt_string.h"

#include <array>

namespace {

// What a trap matches a key by, beside its codes.
enum class modifier_group : std::uint8_t { none, shift, ctrl, alt, num_lock, caps_lock };

struct trap_key {
    std::int32_t scan = 0;
    modifier_group group = modifier_group::none;
};

struct key_hit {
    std::int32_t code = 0;
    std::int32_t keypad = 0;
};

// Scan codes of the modifier and lock keys, with their groups.
struct modifier_key {
    std::int32_t code;
    std::int32_t scan;
    modifier_group group;
};
constexpr std::array<modifier_key, 9> modifier_keys{{
    {key_left_shift, 42, modifier_group::shift},
    {key_right_shift, 54, modifier_group::shift},
    {key_left_alt, 56, modifier_group::alt},
    {key_right_alt, 56, modifier_group::alt},
    {key_left_ctrl, 29, modifier_group::ctrl},
    {key_right_ctrl, 29, modifier_group::ctrl},
    {key_num_lock, 69, modifier_group::num_lock},
    {key_caps_lock, 58, modifier_group::caps_lock},
    {key_scroll_lock, 70, modifier_group::none},
}};
static_assert(modifier_keys.size() == 9);

// The freeglut special-key numbers beyond F1-F10 and their runtime codes.
struct special_key {
    std::int32_t glut_key;
    std::int32_t code;
};
constexpr std::array<special_key, 17> special_keys{{
    {11, key_f11},
    {12, key_f12},
    {100, key_left},
    {101, key_up},
    {102, key_right},
    {103, key_down},
    {104, key_page_up},
    {105, key_page_down},
    {106, key_home},
    {107, key_end},
    {108, key_insert},
    {112, key_left_shift},
    {113, key_right_shift},
    {114, key_left_ctrl},
    {115, key_right_ctrl},
    {116, key_left_alt},
    {117, key_right_alt},
}};
static_assert(special_keys.size() == 17);

bool shift_held()
{
    return held_exactly(key_right_shift) || held_exactly(key_left_shift);
}

bool ctrl_held()
{
    return held_exactly(key_right_ctrl) || held_exactly(key_left_ctrl);
}

bool alt_held()
{
    return held_exactly(key_right_alt) || held_exactly(key_left_alt);
}

bool is_extended(std::int32_t c)
{
    return c >= 256 && c <= 0xFFFF;
}

bool is_keypad(std::int32_t c)
{
    return (c >= key_keypad_first && c <= key_keypad_last) || (c >= key_keypad_off_first && c <= key_keypad_off_last);
}

bool is_character(std::int32_t c)
{
    return (c >= 1 && c <= 255) || c == key_character_zero;
}

// The key-table row of a character, extended or keypad code.
std::int32_t key_row_of(std::int32_t c)
{
    if (c == key_character_zero) {
        return 0;
    }
    if (c <= 255) {
        return c;
    }
    if (is_extended(c)) {
        return key_table_extended_first + (c >> 8);
    }
    if (c <= key_keypad_last) {
        return key_table_keypad_first + (c - key_keypad_first);
    }
    return key_table_keypad_first + (c - key_keypad_off_first);
}

const modifier_key* modifier_of(std::int32_t c)
{
    for (const auto& key : modifier_keys) {
        if (key.code == c) {
            return &key;
        }
    }
    return nullptr;
}

// Keypad keys are reported as what they type.
key_hit key_hit_of(std::int32_t c)
{
    if (c >= key_keypad_first && c <= key_keypad_last) {
        return {key_table_rules::keypad_characters[c - key_keypad_first], 1};
    }
    if (c >= key_keypad_off_first && c <= key_keypad_off_last) {
        return {extended_key(key_scan_of(key_table_keypad_first + c - key_keypad_off_first)), 1};
    }
    return {c, 0};
}

trap_key trap_key_of(std::int32_t c)
{
    if (c >= 1 && c <= 255) {
        return {key_scan_of(c), modifier_group::none};
    }
    if (is_extended(c) || is_keypad(c)) {
        const std::int32_t row = key_row_of(c);
        return {key_value(row, key_state_plain) != 0 ? key_scan_of(row) : 0, modifier_group::none};
    }
    if (const modifier_key* key = modifier_of(c)) {
        return {key->scan, key->group};
    }
    return {};
}

// The keys a PC keyboard sends with the E0 prefix.
constexpr std::array<std::int32_t, 14> enhanced_keys{
    key_left, key_up,      key_right,  key_down, keypad_key(11), keypad_key(15), key_insert,
    key_home, key_page_up, key_delete, key_end,  key_page_down,  key_right_ctrl, key_right_alt};
static_assert(enhanced_keys.size() == 14);

bool is_enhanced_key(std::int32_t c)
{
    for (const std::int32_t e : enhanced_keys) {
        if (e == c) {
            return true;
        }
    }
    return false;
}

bool modifier_matches(bool wanted, bool held)
{
    return wanted == held;
}

bool trap_modifiers_hold(const key_trap& trap, modifier_group g, bool extended)
{
    const std::uint8_t f = trap.shift_flags;
    if (g != modifier_group::shift && !modifier_matches((f & 3) != 0, shift_held())) {
        return false;
    }
    if (g != modifier_group::ctrl && !modifier_matches((f & 4) != 0, ctrl_held())) {
        return false;
    }
    if (g != modifier_group::alt && !modifier_matches((f & 8) != 0, alt_held())) {
        return false;
    }
    if (g != modifier_group::num_lock && (f & 0x20) != 0 && !held_exactly(key_num_lock)) {
        return false;
    }
    if (g != modifier_group::caps_lock && (f & 0x40) != 0 && !held_exactly(key_caps_lock)) {
        return false;
    }
    return ((f >> 7) != 0) == extended;
}

key_trap* find_trap(std::int32_t c, key_hit h, trap_key q)
{
    if (q.scan != 0) {
        for (auto& trap : key_traps) {
            if (trap.scan_code == q.scan && trap.state != 0 && trap.handler != nullptr &&
                trap_modifiers_hold(trap, q.group, is_enhanced_key(c))) {
                return &trap;
            }
        }
    }
    // The key's own codes, for the traps that name keys rather than scan codes.
    for (auto& trap : key_traps) {
        if (trap.state != 0 && trap.handler != nullptr && (trap.code == h.code || trap.alt_code == c)) {
            return &trap;
        }
    }
    return nullptr;
}

// A trapped press goes to the program's handler only.
bool take_by_trap(std::int32_t c, key_hit h)
{
    key_trap* trap = find_trap(c, h, trap_key_of(c));
    if (trap == nullptr) {
        return false;
    }
    trap->pending = trap->state == 1 ? static_cast<std::uint8_t>(trap->pending + 1) : std::uint8_t{1};
    runtime_flags.checkpoint_requested.store(1);
    record_trapped_key(c);
    return true;
}

// A key with a macro types the macro's text instead. The text is typed as
// plain keys: a macro byte never starts another macro, so a macro that
// contains its own key cannot recurse without end.
bool take_by_macro(std::int32_t c, key_hit h)
{
    auto& kb = keyboard;
    for (const auto& trap : key_traps) {
        if (trap.macro == nullptr || trap.macro->len <= 0 || (trap.code != h.code && trap.alt_code != c)) {
            continue;
        }
        record_trapped_key(c);
        for (std::int32_t i = 0; i < trap.macro->len; ++i) {
            const std::int32_t b = trap.macro->data[i];
            kb.macro_typing = 1;
            key_press(b);
            key_release(b);
            kb.macro_typing = 0;
        }
        return true;
    }
    return false;
}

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
        request_close(2);
    } else {
        request_exit();
    }
}

void request_pause()
{
    auto& f = runtime_flags;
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
        push_scan_byte(sc);
        const std::int32_t v = key_value(ch, character_state());
        if (v == 0) {
            return;
        }
        if (v >= 256) {
            ch = 0;
            sc = v >> 8;
        } else {
            ch = static_cast<std::uint8_t>(v);
        }
    }
    bios_store(ch, static_cast<std::uint8_t>(sc));
}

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
    auto sc = static_cast<std::uint8_t>(is_extended(c) ? c >> 8 : 0);
    if (key_value(row, key_state_plain) != 0) {
        push_scan_byte(key_scan_of(row));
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
    if (keyboard.macro_typing == 0 && (take_by_trap(c, h) || take_by_macro(c, h))) {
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

void press_unlocked(std::int32_t c)
{
    const bool was_held = held_exactly(c);
    add_held_key(c);
    auto& f = runtime_flags;
    if (is_break(c)) {
        request_break();
    } else if (is_pause(c)) {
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

void release_unlocked(std::int32_t c)
{
    remove_held_key(c);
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

// The character that Ctrl turned into a control code, back as its letter
// (the key table applies the Ctrl state). Shift comes from the held Shift
// keys: the X server's modifier state also reports a lit Caps Lock as Shift.
std::int32_t undo_ctrl_mapping(std::int32_t c)
{
    // Ctrl+Enter: 10 from some window systems, 13 from X11, where Ctrl+M
    // gives the same 13 and is taken as Enter too.
    if (c == 10 || c == 13) {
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

void key_press(std::int32_t code)
{
    if (code < 0) {
        return; // negative key-hit codes stand for releases; no key has one
    }
    key_store_guard guard;
    press_unlocked(code == 0 ? key_character_zero : code);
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
    release_unlocked(code == 0 ? key_character_zero : code);
    update_keyboard_flags();
}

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

void on_special(std::int32_t glut_key, std::int32_t down)
{
    std::int32_t code = 0;
    if (glut_key >= 1 && glut_key <= 10) {
        code = key_function(glut_key);
    }
    for (const auto& key : special_keys) {
        if (key.glut_key == glut_key) {
            code = key.code;
        }
    }
    if (code == 0) {
        return;
    }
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
        request_close(1);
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
    case window_event_mouse_move:
        // Raw mouse movement feeds the mouse queue of the input devices,
        // which this system does not have.
        return 0;
    default:
        return -1;
    }
}
