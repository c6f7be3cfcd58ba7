// Random key presses, releases, window events and reads over every runtime
// key code. After every step: the BIOS head and tail are even offsets in
// 0x1E-0x3C, the ring holds at most 15 keys, held_keys has no duplicates,
// and the flag bytes say what held_keys says.
#include "runtime/base/conventional_memory.h"
#include "runtime/base/runtime_flags.h"
#include "runtime/display/window.h"
#include "runtime/display/window_keys.h"
#include "runtime/input/key_traps.h"
#include "runtime/input/keyboard.h"
#include "runtime/strings/rt_string.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// The pool holds the plain bytes, the multiples of 256 up to 0xFF00, the named key ranges with
// both ends included, and a few single codes. A code listed twice does no harm: it is only drawn
// more often.
std::vector<std::int32_t> all_codes()
{
    std::vector<std::int32_t> codes;
    for (std::int32_t c = 0; c <= 255; ++c) {
        codes.push_back(c);
    }
    // Starts at 1 because 0 * 256 would add code 0 again.
    for (std::int32_t s = 1; s <= 255; ++s) {
        codes.push_back(s * 256);
    }
    for (std::int32_t c = key_keypad_first; c <= key_keypad_last; ++c) {
        codes.push_back(c);
    }
    for (std::int32_t c = key_num_lock; c <= key_left_alt; ++c) {
        codes.push_back(c);
    }
    for (std::int32_t c = key_keypad_off_first; c <= key_character_zero; ++c) {
        codes.push_back(c);
    }
    for (const std::int32_t c : {key_pause, key_ctrl_break_alias, key_flag_2_bit_2, key_break, 0x1234}) {
        codes.push_back(c);
    }
    return codes;
}

// The order of this table decides which key a byte pair means, so changing all_codes makes a saved
// input replay as different keys.
const std::vector<std::int32_t> codes = all_codes();

// Reading past the end gives 0, so a step whose argument bytes are missing still completes.
struct byte_reader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    bool more() const { return at < size; }
    std::uint8_t next() { return at < size ? data[at++] : 0; }
    // Two bytes, high one first, because the pool has more than 256 entries. Bytes 0x01 0x02 make
    // index 258, which is 0x0300: 256 plain bytes come first, then 0x0100 and 0x0200.
    std::int32_t code()
    {
        const auto high = next();
        const auto low = next();
        return codes[(static_cast<std::size_t>(high) << 8 | low) % codes.size()];
    }
};

void trap_handler()
{
}

// The zero in the middle means the length must come from sizeof, not from a terminator. Both
// objects are static because key_traps keeps a pointer to macro_text after set_up_traps returns.
std::uint8_t macro_bytes[] = {'a', 0, 'B', 13};
rt_string macro_text{};

// The low three bits of the first byte switch three kinds of trap on independently. 0x13 sets trap
// 7 with state 2 (1 + 1 % 2) and trap 20, but no macro. The reset keeps traps of the previous
// input from leaking into this one.
void set_up_traps(byte_reader& in)
{
    reset_key_traps();
    const std::uint8_t choice = in.next();
    if ((choice & 1) != 0) {
        key_traps[7] =
            key_trap{trap_handler, static_cast<std::uint8_t>(1 + (choice >> 4) % 2), 0, in.code(), 0, 0, 0, nullptr};
    }
    if ((choice & 2) != 0) {
        auto& trap = key_traps[20];
        trap.handler = trap_handler;
        trap.state = 1;
        trap.scan_code = in.next();
        trap.shift_flags = in.next();
    }
    if ((choice & 4) != 0) {
        macro_text.data = macro_bytes;
        macro_text.len = sizeof macro_bytes;
        macro_text.is_external = 1;
        key_traps[25].code = in.code();
        key_traps[25].macro = &macro_text;
    }
}

void fail(const char* what)
{
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

bool held(std::int32_t code)
{
    for (std::int32_t i = 0; i < keyboard.held_count; ++i) {
        if (keyboard.held_keys[i] == code) {
            return true;
        }
    }
    return false;
}

std::uint8_t bit(bool on, int n)
{
    return static_cast<std::uint8_t>(on ? 1 << n : 0);
}

// The guard lives to the end of the function, so the ring offsets, held_keys and flag bytes are
// all read under it.
void check_invariants()
{
    key_store_guard guard;
    const std::uint8_t head = conventional_memory[bios_key_head];
    const std::uint8_t tail = conventional_memory[bios_key_tail];
    for (const std::uint8_t at : {head, tail}) {
        if (at < 0x1E || at > 0x3C || at % 2 != 0) {
            fail("BIOS head or tail off the ring");
        }
    }
    if (conventional_memory[bios_key_head + 1] != 0 || conventional_memory[bios_key_tail + 1] != 0) {
        fail("high byte of the head or tail word");
    }
    if (((tail - head + 32) % 32) / 2 > 15) {
        fail("more than 15 keys in the ring");
    }
    for (std::int32_t i = 0; i < keyboard.held_count; ++i) {
        for (std::int32_t j = i + 1; j < keyboard.held_count; ++j) {
            if (keyboard.held_keys[i] == keyboard.held_keys[j]) {
                fail("duplicate in held_keys");
            }
        }
    }
    // Ctrl and Alt bits here stand for either side, while flags_2 tells the left keys and flags_3
    // the right ones. Right Ctrl held alone gives 0x04, 0x00 and 0x11.
    const auto flags_1 = static_cast<std::uint8_t>(bit(held(key_right_shift), 0) | bit(held(key_left_shift), 1) |
                                                   bit(held(key_left_ctrl) || held(key_right_ctrl), 2) |
                                                   bit(held(key_left_alt) || held(key_right_alt), 3) |
                                                   bit(held(key_scroll_lock_state), 4) | bit(held(key_num_lock), 5) |
                                                   bit(held(key_caps_lock), 6) | bit(held(key_insert_state), 7));
    // Scroll Lock and Insert each have two codes: the state codes feed flags_1, the key codes feed
    // this byte.
    const auto flags_2 = static_cast<std::uint8_t>(bit(held(key_left_ctrl), 0) | bit(held(key_left_alt), 1) |
                                                   bit(held(key_flag_2_bit_2), 2) | bit(held(key_pause), 3) |
                                                   bit(held(key_scroll_lock), 4) | bit(held(0x5200), 7));
    // 0x10 is expected whatever is held.
    const auto flags_3 = static_cast<std::uint8_t>(bit(held(key_right_ctrl), 0) | bit(held(key_right_alt), 1) | 0x10);
    if (conventional_memory[bios_keyboard_flags_1] != flags_1 ||
        conventional_memory[bios_keyboard_flags_2] != flags_2 ||
        conventional_memory[bios_keyboard_flags_3] != flags_3) {
        fail("flag bytes disagree with held_keys");
    }
}

// The low three bits pick the action, and some actions take their arguments from the higher bits.
// At least one byte is used up per step, which ends the caller's loop.
void step(byte_reader& in)
{
    const std::uint8_t op = in.next();
    switch (op % 8) {
    case 0:
    case 1:
    case 2:
        key_press(in.code());
        break;
    case 3:
    case 4:
        key_release(in.code());
        break;
    case 5: {
        // An empty string is accepted too. Its length is checked before temp_cleanup, and s is not
        // used afterwards.
        rt_string* s = read_key_string();
        if (s->len < 0 || s->len > 2) {
            fail("key string of more than two bytes");
        }
        temp_cleanup(1, 0);
        break;
    }
    case 6:
        // Operation byte 0x5E passes 8 and 5 after the character byte.
        on_key_char(in.next(), op & 8, (op >> 4) & 7);
        break;
    default:
        if ((op & 16) != 0) {
            window_event_hook(window_event_ctrl_enter, 0, (op & 8) != 0 ? 1 : -1);
            break;
        }
        // A freeglut special key, as the window callbacks hand it on.
        if (const std::int32_t code = key_code_of_glut_special(in.next()); code != 0) {
            // Bytes for which the lookup gives 0 send nothing.
            on_special(code, op & 8);
        }
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    reset_conventional_memory();
    reset_strings();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    reset_runtime_flags();
    reset_keyboard();
    // The first step may be a mere read, yet the flag bytes are compared right after it, so they
    // must already agree with held_keys.
    update_keyboard_flags(); // as start-up does
    auto& w = window;
    // An earlier input may have changed the window through its events. Fixed starting values let a
    // failure repeat from its own input alone.
    w.full_screen_mode.store(0);
    w.full_screen_request.store(-1);
    w.full_screen_smooth.store(0);
    byte_reader in{data, size};
    set_up_traps(in);
    while (in.more()) {
        step(in);
        check_invariants();
    }
    // Gives back held_keys, so every input frees what it allocated.
    reset_keyboard();
    return 0;
}
