/*
 * Decides whether a key press goes to a trap or a macro instead of the key stores. The press path
 * asks take_by_trap first and take_by_macro second, so a trap wins over a macro on the same key. A
 * trap is looked up by scan code and modifiers, then by key code; a macro by key code only. Both
 * record the key they take, which is how release_unlocked later recognises its release.
 */
#include "runtime/input/key_traps.h"

#include "runtime/base/key_codes.h"
#include "runtime/base/runtime_flags.h"
#include "runtime/input/key_kinds.h"
#include "runtime/input/key_stores.h"
#include "runtime/input/key_table.h"
#include "runtime/input/keyboard.h"
#include "runtime/strings/rt_string.h"

std::array<key_trap, key_trap_count> key_traps;

void reset_key_traps()
{
    key_traps = {};
}

namespace {

// What the scan-code pass of find_trap compares; scan 0 makes it skip that pass.
struct trap_key {
    std::int32_t scan = 0;
    modifier_group group = modifier_group::none;
};

trap_key trap_key_of(std::int32_t c)
{
    if (c >= 1 && c <= 255) {
        return {key_scan_of(c), modifier_group::none};
    }
    if (is_extended(c) || is_keypad(c)) {
        const std::int32_t row = key_row_of(c);
        return {key_value(row, key_state_plain) != 0 ? key_scan_of(row) : 0, modifier_group::none};
    }
    // The group travels along because the pressed modifier is already in held_keys when traps are
    // tested.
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

// Shift, Ctrl and Alt must match exactly, while Num Lock and Caps Lock matter only when their bit
// is set. With flags 4, Ctrl must be down, Shift and Alt up, either lock may be on, and the key
// must not be an enhanced one. The pressed key's own group g is left out.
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

// The scan-code pass covers the whole table before the second pass starts, so a scan match in slot
// 20 beats a code match in slot 3. Within a pass the lowest slot wins. The second pass ignores
// modifiers.
key_trap* find_trap(std::int32_t c, std::int32_t hit_code, trap_key q)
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
        if (trap.state != 0 && trap.handler != nullptr && (trap.code == hit_code || trap.alt_code == c)) {
            return &trap;
        }
    }
    return nullptr;
}

} // namespace

bool take_by_trap(std::int32_t c, std::int32_t hit_code)
{
    key_trap* trap = find_trap(c, hit_code, trap_key_of(c));
    if (trap == nullptr) {
        return false;
    }
    trap->pending = trap->state == 1 ? static_cast<std::uint8_t>(trap->pending + 1) : std::uint8_t{1};
    // The handler is not called here; the press is only counted and the checkpoint flag raised.
    runtime_flags.checkpoint_requested.store(1);
    record_trapped_key(c);
    return true;
}

bool take_by_macro(std::int32_t c, std::int32_t hit_code)
{
    auto& kb = keyboard;
    for (const auto& trap : key_traps) {
        if (trap.macro == nullptr || trap.macro->len <= 0 || (trap.code != hit_code && trap.alt_code != c)) {
            continue;
        }
        record_trapped_key(c);
        for (std::int32_t i = 0; i < trap.macro->len; ++i) {
            const std::int32_t b = trap.macro->data[i];
            // Makes press_into_stores skip traps and macros for this byte. key_press takes the
            // key-store guard again while the outer press holds it, so the guard must allow
            // re-entry on one thread.
            kb.macro_typing = 1;
            key_press(b);
            key_release(b);
            kb.macro_typing = 0;
        }
        return true;
    }
    return false;
}
