/*
 * Keeps the keyboard state in several stores: the list of held keys, the key-hit queue, the
 * scan-byte queue, the trapped-key slots, and a ring and flag bytes in conventional memory. The
 * first four live in one shared record guarded by a recursive lock; some functions take that lock
 * themselves and others rely on the caller holding it. The ring instead passes keys from one
 * writer to one reader through its head and tail indexes, so reading a key string needs no lock.
 * The flag bytes are computed from the held-key list and do not change until they are recomputed.
 */
#include "runtime/input/key_stores.h"

#include "runtime/base/atomic_view.h"
#include "runtime/base/conventional_memory.h"
#include "runtime/base/errors.h"
#include "runtime/base/record_reset.h"
#include "runtime/base/runtime_alloc.h"
#include "runtime/base/runtime_flags.h"
#include "runtime/base/shared_memory.h"
#include "runtime/input/key_table.h"
#include "runtime/input/keyboard.h"
#include "runtime/platform/platform.h"
#include "runtime/strings/rt_string.h"

#include <algorithm>
#include <atomic>
#include <cstddef>

keyboard_record keyboard;

namespace {

// Head and tail of the BIOS ring, one byte each (the high bytes of the words
// stay 0). Only read_key_string (and clear_key_buffers) on the program thread
// stores the head; only bios_store, under the key-store lock, stores the
// tail. Each side loads the other's index with acquire and publishes its own
// with release, so an entry is complete before the reader sees the tail pass
// it, and read before the writer sees the head pass it.
atomic_view<std::uint8_t> ring_index(std::uint32_t offset)
{
    return atomic_view<std::uint8_t>(*conventional_address(offset));
}

// A ring position as stored; anything but an even offset in 0x1E-0x3C (a
// memory image that start-up has not set up yet) counts as the first slot.
std::uint8_t ring_position(std::uint8_t at)
{
    // Every index read from memory passes through here, so the address computed from it stays
    // inside the ring whatever the byte held.
    if (at < bios_key_ring_first || at >= bios_key_ring_past || (at & 1) != 0) {
        return bios_key_ring_first;
    }
    return at;
}

std::uint8_t next_ring_position(std::uint8_t at)
{
    // The last slot is 0x3C; adding 2 gives 0x3E, one past the end, which wraps to 0x1E.
    const auto next = static_cast<std::uint8_t>(at + 2);
    return next == bios_key_ring_past ? bios_key_ring_first : next;
}

std::int32_t held_index(std::int32_t code)
{
    const auto& kb = keyboard;
    for (std::int32_t i = 0; i < kb.held_count; ++i) {
        if (kb.held_keys[i] == code) {
            return i;
        }
    }
    return -1;
}

// The keypad key that also counts as code being held: keypad digits and
// operators for their characters, the Num Lock off keypad for the
// navigation keys.
std::int32_t keypad_twin(std::int32_t code)
{
    using key_table_rules::keypad_characters;
    using key_table_rules::keypad_navigation_scan;
    // Character codes finish here: one without a keypad key returns 0, which callers read as no
    // twin.
    if (code >= 1 && code <= 255) {
        for (std::int32_t i = 0; i < 16; ++i) {
            if (keypad_characters[i] == code) {
                return key_keypad_first + i;
            }
        }
        return 0;
    }
    // Extended codes carry the scan code in the high byte and 0 in the low byte, so 0x4800 is
    // looked up as scan 0x48.
    if (code >= 256 && code <= 0xFFFF && (code & 0xFF) == 0) {
        for (std::size_t i = 0; i < keypad_navigation_scan.size(); ++i) {
            if (keypad_navigation_scan[i] == (code >> 8)) {
                return key_keypad_off_first + static_cast<std::int32_t>(i);
            }
        }
    }
    return 0;
}

std::uint8_t flag_bit(std::int32_t code, std::int32_t bit)
{
    return static_cast<std::uint8_t>(held_exactly(code) ? 1U << bit : 0U);
}

rt_string* key_string(const std::uint8_t* bytes, std::int32_t len)
{
    rt_string* s = string_new(len, 1);
    if (s != nullptr) {
        std::copy(bytes, bytes + len, s->data);
    }
    return s;
}

} // namespace

// The mutex is recursive, so a function here that takes the lock can be called by code that
// already holds it.
std::recursive_mutex& key_store_lock()
{
    return keyboard.lock;
}

bool held_exactly(std::int32_t code)
{
    return held_index(code) >= 0;
}

void add_held_key(std::int32_t code)
{
    key_store_guard guard;
    auto& kb = keyboard;
    if (held_index(code) >= 0) {
        return;
    }
    // The list grows one slot at a time and removal never shrinks it, so a reallocation happens
    // only when more keys are held at once than before.
    if (kb.held_count == kb.held_capacity) {
        const auto bytes = static_cast<std::size_t>(kb.held_capacity + 1) * sizeof(std::int32_t);
        auto* grown = static_cast<std::int32_t*>(runtime_realloc(kb.held_keys, bytes));
        // The new pointer is kept apart until it is known to be good. On failure the old list and
        // capacity stay in place and the key is not recorded.
        if (grown == nullptr) {
            return;
        }
        kb.held_keys = grown;
        kb.held_capacity += 1;
    }
    kb.held_keys[kb.held_count++] = code;
}

void remove_held_key(std::int32_t code)
{
    key_store_guard guard;
    auto& kb = keyboard;
    const std::int32_t at = held_index(code);
    if (at < 0) {
        return;
    }
    // Closes the gap and keeps the order of the rest: removing B from A, B, C leaves A, C. The
    // ranges overlap, which std::copy allows because it writes below where it reads.
    std::copy(kb.held_keys + at + 1, kb.held_keys + kb.held_count, kb.held_keys + at);
    kb.held_count -= 1;
}

// The test and the change are separate steps, so the caller must hold the lock across both.
void toggle_held_key(std::int32_t code)
{
    if (held_exactly(code)) {
        remove_held_key(code);
    } else {
        add_held_key(code);
    }
}

std::int32_t is_key_held(std::int32_t code)
{
    key_store_guard guard;
    if (held_exactly(code)) {
        return 1;
    }
    // Only reached when the exact code is not held. The twin is tested with held_exactly, so the
    // lookup goes one step and cannot loop.
    const std::int32_t twin = keypad_twin(code);
    return twin != 0 && held_exactly(twin) ? 1 : 0;
}

std::int32_t key_down_query(std::int32_t code)
{
    if (error_pending()) {
        return 0;
    }
    if (code <= 0) {
        raise_error(error_illegal_function_call);
        return 0;
    }
    // Turns the 1 of is_key_held into -1, all bits set, so that a bitwise NOT of the result gives
    // 0.
    return is_key_held(code) != 0 ? -1 : 0;
}

void update_keyboard_flags()
{
    key_store_guard guard;
    // Lock and insert states are entries in held_keys like pressed keys, so one lookup serves
    // both. Left Shift held with Caps Lock on gives 0x02 | 0x40 = 0x42.
    const auto flags_1 = static_cast<std::uint8_t>(
        flag_bit(key_right_shift, 0) | flag_bit(key_left_shift, 1) |
        ((held_exactly(key_left_ctrl) || held_exactly(key_right_ctrl)) ? 4U : 0U) |
        ((held_exactly(key_left_alt) || held_exactly(key_right_alt)) ? 8U : 0U) | flag_bit(key_scroll_lock_state, 4) |
        flag_bit(key_num_lock, 5) | flag_bit(key_caps_lock, 6) | flag_bit(key_insert_state, 7));
    const auto flags_2 = static_cast<std::uint8_t>(flag_bit(key_left_ctrl, 0) | flag_bit(key_left_alt, 1) |
                                                   flag_bit(key_flag_2_bit_2, 2) | flag_bit(key_pause, 3) |
                                                   flag_bit(key_scroll_lock, 4) | flag_bit(key_insert, 7));
    // Bit 4: an enhanced keyboard is installed.
    const auto flags_3 = static_cast<std::uint8_t>(flag_bit(key_right_ctrl, 0) | flag_bit(key_right_alt, 1) | 0x10U);
    shared_store_u8(conventional_address(bios_keyboard_flags_1), flags_1);
    shared_store_u8(conventional_address(bios_keyboard_flags_2), flags_2);
    shared_store_u8(conventional_address(bios_keyboard_flags_3), flags_3);
}

void push_key_hit(std::int32_t code, std::int32_t keypad)
{
    auto& kb = keyboard;
    const std::int32_t next = (kb.key_hit_write + 1) % key_hit_queue_size;
    // Equal indexes mean empty, so one slot always stays unused and the queue holds
    // key_hit_queue_size - 1 hits. When the next write position meets the reader, the reader moves
    // on and the oldest hit is lost.
    if (next == kb.key_hit_read) {
        kb.key_hit_read = (kb.key_hit_read + 1) % key_hit_queue_size;
    }
    // The code goes in the low 32 bits and keypad in the high 32. Casting through uint32_t first
    // keeps a negative code from spreading its sign into the keypad half.
    kb.key_hit_queue[static_cast<std::size_t>(kb.key_hit_write)] =
        static_cast<std::uint64_t>(static_cast<std::uint32_t>(code)) |
        static_cast<std::uint64_t>(static_cast<std::uint32_t>(keypad)) << 32;
    kb.key_hit_write = next;
}

void push_scan_byte(std::int32_t byte)
{
    auto& kb = keyboard;
    const auto b = static_cast<std::uint8_t>(byte & 0xFF);
    // Auto-repeat presses the same key again: one byte for the run.
    if (kb.scan_count > 0 && kb.scan_queue[static_cast<std::size_t>(kb.scan_count - 1)] == b) {
        return;
    }
    // Shifts everything down one place, so index 0 is always the oldest byte and the newest is at
    // scan_count - 1, where the repeat check looks.
    if (kb.scan_count == scan_queue_size) {
        std::copy(kb.scan_queue.begin() + 1, kb.scan_queue.end(), kb.scan_queue.begin());
        kb.scan_count -= 1;
    }
    kb.scan_queue[static_cast<std::size_t>(kb.scan_count++)] = b;
}

void bios_store(std::uint8_t character, std::uint8_t scan)
{
    const std::uint8_t head = ring_position(ring_index(bios_key_head).load(std::memory_order_acquire));
    const std::uint8_t tail = ring_position(ring_index(bios_key_tail).load(std::memory_order_relaxed));
    const std::uint8_t next = next_ring_position(tail);
    // A full ring is seen one slot early, because a tail equal to the head would read as empty.
    // That is why 15 of the 16 slots can be used, and here the new key is dropped, not the oldest.
    if (next == head) {
        return;
    }
    // Ring positions are offsets from 0x400, so position 0x1E puts the character at 0x41E and the
    // scan code at 0x41F.
    shared_store_u8(conventional_address(0x400U + tail), character);
    shared_store_u8(conventional_address(0x401U + tail), scan);
    // Must follow both byte stores, since this makes the entry visible to the reader. The wake
    // comes last so that a woken program can already find the key.
    ring_index(bios_key_tail).store(next, std::memory_order_release);
    raise_wake(runtime_flags.program_wake);
}

std::int32_t bios_key_count()
{
    const std::uint8_t head = ring_position(ring_index(bios_key_head).load(std::memory_order_acquire));
    const std::uint8_t tail = ring_position(ring_index(bios_key_tail).load(std::memory_order_acquire));
    const std::int32_t ring_bytes = bios_key_ring_past - bios_key_ring_first;
    // Adding the 32 ring bytes keeps the difference from going negative after a wrap: head 0x3C
    // and tail 0x20 give (32 - 60 + 32) % 32 = 4 bytes, or 2 keys.
    return ((tail - head + ring_bytes) % ring_bytes) / 2;
}

rt_string* read_key_string()
{
    if (error_pending()) {
        return string_new(0, 1);
    }
    sleep_ms(0);
    const std::uint8_t head = ring_position(ring_index(bios_key_head).load(std::memory_order_relaxed));
    const std::uint8_t tail = ring_position(ring_index(bios_key_tail).load(std::memory_order_acquire));
    if (head == tail) {
        return string_new(0, 1);
    }
    const std::uint8_t entry[2] = {shared_load_u8(conventional_address(0x400U + head)),
                                   shared_load_u8(conventional_address(0x401U + head))};
    // Both bytes are copied out before this store, because once the head moves the writer may
    // reuse the slot.
    ring_index(bios_key_head).store(next_ring_position(head), std::memory_order_release);
    // A nonzero character gives a one-byte string. Character 0 with a scan code gives two bytes, 0
    // and the scan code, and an entry of two zeros gives a single 0 byte.
    if (entry[0] != 0 || entry[1] == 0) {
        return key_string(entry, 1);
    }
    return key_string(entry, 2);
}

std::int32_t read_key_hit()
{
    key_store_guard guard;
    auto& kb = keyboard;
    if (kb.key_hit_read == kb.key_hit_write) {
        return 0;
    }
    const std::uint64_t entry = kb.key_hit_queue[static_cast<std::size_t>(kb.key_hit_read)];
    kb.key_hit_read = (kb.key_hit_read + 1) % key_hit_queue_size;
    // Returns only the low half, the code; the keypad half is discarded with the entry. An empty
    // queue returns 0.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(entry));
}

void clear_key_buffers(std::int32_t which, std::int32_t given)
{
    if (error_pending()) {
        return;
    }
    // When given is 0, which is ignored and all three buffers are emptied; otherwise 1 picks the
    // ring, 2 the key hits and 3 the scan bytes.
    if (given != 0 && (which < 1 || which > 3)) {
        raise_error(error_illegal_function_call);
        return;
    }
    if (given == 0 || which == 1) {
        // The reader empties the ring by catching up with the tail, so the
        // producer's side stays its own.
        const std::uint8_t tail = ring_position(ring_index(bios_key_tail).load(std::memory_order_acquire));
        ring_index(bios_key_head).store(tail, std::memory_order_release);
    }
    key_store_guard guard;
    auto& kb = keyboard;
    if (given == 0 || which == 2) {
        kb.key_hit_read = kb.key_hit_write;
    }
    if (given == 0 || which == 3) {
        kb.scan_count = 0;
    }
}

void drop_key_hits()
{
    key_store_guard guard;
    auto& kb = keyboard;
    kb.key_hit_read = 0;
    kb.key_hit_write = 0;
}

// Writes both indexes, the writer's tail included, so neither side may be using the ring at the
// time. The entry bytes stay, but equal indexes make them unreachable.
void reset_bios_key_buffer()
{
    ring_index(bios_key_head).store(bios_key_ring_first, std::memory_order_release);
    ring_index(bios_key_tail).store(bios_key_ring_first, std::memory_order_release);
}

void init_scan_queue()
{
    key_store_guard guard;
    auto& kb = keyboard;
    // With the count at 0 this byte is not a queued entry: the next push skips the repeat check
    // and overwrites it.
    kb.scan_queue[0] = 0x81;
    kb.scan_count = 0;
}

void record_trapped_key(std::int32_t code)
{
    auto& kb = keyboard;
    for (std::int32_t i = 0; i < kb.trapped_count; ++i) {
        // A 0 marks a slot that take_trapped_key has freed, so 0 cannot stand for a key. Freed
        // slots are reused before trapped_count grows, and the count never goes down here.
        if (kb.trapped_keys[static_cast<std::size_t>(i)] == 0) {
            kb.trapped_keys[static_cast<std::size_t>(i)] = code;
            return;
        }
    }
    if (kb.trapped_count < trapped_key_slots) {
        kb.trapped_keys[static_cast<std::size_t>(kb.trapped_count++)] = code;
    }
}

bool take_trapped_key(std::int32_t code)
{
    auto& kb = keyboard;
    for (std::int32_t i = 0; i < kb.trapped_count; ++i) {
        if (kb.trapped_keys[static_cast<std::size_t>(i)] == code) {
            // Frees one slot only, so a code recorded twice has to be taken twice.
            kb.trapped_keys[static_cast<std::size_t>(i)] = 0;
            return true;
        }
    }
    return false;
}

void reset_keyboard()
{
    // Has to come before the record is reinitialised, which would lose the only pointer to the
    // list.
    runtime_free(keyboard.held_keys);
    reinitialise(keyboard);
    reset_bios_key_buffer();
    // The ring indexes and flag bytes lie outside the keyboard record, so they are cleared
    // separately. The third flag byte also loses its 0x10 until update_keyboard_flags runs again.
    for (const std::uint32_t offset : {bios_keyboard_flags_1, bios_keyboard_flags_2, bios_keyboard_flags_3}) {
        shared_store_u8(conventional_address(offset), 0);
    }
}
