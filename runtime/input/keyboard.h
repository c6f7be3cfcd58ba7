// Keyboard translation: runtime key codes into the key stores (held keys,
// key-hit queue, the emulated BIOS keyboard buffer and flag bytes, the
// scan-code queue), plus Break, Pause, Alt+Enter, traps and macros.
//
// key_press, key_release, the direct changes of held_keys and
// update_keyboard_flags run on the main thread (window callbacks) and on the
// pacing thread (following the lock keys); one recursive lock serialises them,
// taken by key_store_guard and held across the outermost call. The BIOS ring
// is single-producer (key_press) single-consumer (read_key_string) without a
// lock: the entry is written before the tail moves (release), and the reader
// loads the tail with acquire.
#pragma once

#include "runtime/base/key_codes.h"

#include <array>
#include <cstdint>
#include <mutex>

struct rt_string;

// Modifier bits as the window layer reports them (glutGetModifiers).
constexpr std::int32_t key_modifier_shift = 1;
constexpr std::int32_t key_modifier_ctrl = 2;
constexpr std::int32_t key_modifier_alt = 4;

constexpr std::int32_t key_hit_queue_size = 8192;
constexpr std::int32_t scan_queue_size = 256;
constexpr std::int32_t trapped_key_slots = 256;

// The key stores other than the BIOS area, which lives in conventional_memory.
// Every field is guarded by lock (main thread and pacing thread write; the
// program thread reads through read_key_hit and is_key_held, and empties the
// queues through read_key_hit and clear_key_buffers).
struct keyboard_record {
    std::recursive_mutex lock;
    // Codes currently held, in order of pressing, no duplicates. Grows by one
    // entry when full; a failed growth leaves the list as it was.
    std::int32_t* held_keys = nullptr;
    std::int32_t held_count = 0;
    std::int32_t held_capacity = 0;
    // Low 32 bits: key-hit code (negative for a release); high 32 bits: 1 for
    // keypad keys. Empty when read equals write; a full ring loses its oldest.
    std::array<std::uint64_t, key_hit_queue_size> key_hit_queue{};
    std::int32_t key_hit_write = 0;
    std::int32_t key_hit_read = 0;
    // Scan codes, byte 0 the oldest; count bytes in use.
    std::array<std::uint8_t, scan_queue_size> scan_queue{};
    std::int32_t scan_count = 0;
    // Codes whose release is swallowed (0 = free slot); the length only grows.
    std::array<std::int32_t, trapped_key_slots> trapped_keys{};
    std::int32_t trapped_count = 0;
    // Set while a macro's text is being typed.
    std::int32_t macro_typing = 0;
};

extern keyboard_record keyboard;

// The lock of the key stores; recursive, because macro typing calls
// key_press from inside key_press.
std::recursive_mutex& key_store_lock();

struct key_store_guard {
    std::lock_guard<std::recursive_mutex> guard{key_store_lock()};
};

// Window callbacks (main thread), which start-up makes the window's key
// hooks. The two-argument form takes the modifier bits from the held
// modifier keys (freeglut's own count Caps Lock as Shift). on_special takes
// a key the window reports apart from characters, as its runtime key code.
void on_key_char(std::int32_t character, std::int32_t down, std::int32_t modifiers);
void on_key_char(std::int32_t character, std::int32_t down);
void on_special(std::int32_t code, std::int32_t down);
// The window-procedure hook: 1 close request, 2 Pause/Break key (a code, b
// +1 down / -1 up), 3 raw mouse movement, 5 the keypad's decimal key (a 1
// typing, 0 Delete; b as for 2), 6 Enter with Ctrl held (b as for 2).
std::int32_t window_event_hook(std::int32_t type, std::int32_t a, std::int32_t b);

void key_press(std::int32_t code);
void key_release(std::int32_t code);
// 1 when held (or its keypad twin is), else 0.
std::int32_t is_key_held(std::int32_t code);
// -1 when held, else 0; code <= 0 raises error 5.
std::int32_t key_down_query(std::int32_t code);
// Direct changes of held_keys (the lock states); callers hold the lock.
void add_held_key(std::int32_t code);
void remove_held_key(std::int32_t code);
void update_keyboard_flags();
// The oldest BIOS buffer entry as a temporary of 0, 1 or 2 bytes.
rt_string* read_key_string();
// The oldest key-hit code, 0 when none.
std::int32_t read_key_hit();
void clear_key_buffers(std::int32_t which, std::int32_t given);
// Start-up: drops the key hits that the keyboard sampling left behind.
void drop_key_hits();
// Start-up: the BIOS buffer's head and tail to an empty ring.
void reset_bios_key_buffer();
// Start-up: byte 0 of scan_queue.
void init_scan_queue();

// All key stores back to their first state (tests).
void reset_keyboard();
