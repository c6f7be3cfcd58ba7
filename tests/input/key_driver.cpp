/*
 * Feeds scripted window events into the keyboard code and reads back what they left behind. The
 * small builders return event lists that can be nested and joined with +, and play hands them one
 * by one to the press, character, special-key or hook entry point. The readers copy the BIOS ring,
 * key-hit queue, scan queue, held list and flag bytes without moving a read position, so a test
 * can look at the same store repeatedly. Those that read the keyboard object hold a
 * key_store_guard while copying.
 */
#include "tests/input/key_driver.h"

#include "runtime/base/conventional_memory.h"
#include "runtime/input/keyboard.h"
#include "runtime/platform/platform.h"

#include <cstdio>

namespace {

// A freeglut special key as the window callbacks hand it on: its runtime
// key code, and nothing for a number the runtime has no key for.
void play_special(std::int32_t glut_key, std::int32_t down)
{
    // A result of 0 means that there is no runtime key, and the event is dropped.
    const std::int32_t code = key_code_of_glut_special(glut_key);
    if (code != 0) {
        on_special(code, down);
    }
}

} // namespace

void play(const key_events& events)
{
    for (const auto& e : events) {
        switch (e.kind) {
        case key_event_kind::press:
            key_press(e.code);
            break;
        case key_event_kind::release:
            key_release(e.code);
            break;
        case key_event_kind::char_down:
            on_key_char(e.code, 1, e.modifiers);
            break;
        case key_event_kind::char_up:
            on_key_char(e.code, 0, e.modifiers);
            break;
        case key_event_kind::special_down:
        case key_event_kind::special_up:
            play_special(e.code, e.kind == key_event_kind::special_down ? 1 : 0);
            break;
        case key_event_kind::hook:
            // For a hook event the modifiers field carries the direction, 1 for down and -1 for
            // up.
            window_event_hook(window_event_pause_key, e.code, e.modifiers);
            break;
        case key_event_kind::ctrl_enter:
            window_event_hook(window_event_ctrl_enter, 0, e.modifiers);
            break;
        }
    }
}

key_events typed(std::int32_t character, std::int32_t modifiers)
{
    return {{key_event_kind::char_down, character, modifiers}, {key_event_kind::char_up, character, modifiers}};
}

key_events holding(std::int32_t glut_key, const key_events& events)
{
    // Calls nest like real keys: Shift around Ctrl gives Shift down, Ctrl down, the events, Ctrl
    // up, Shift up.
    key_events all{{key_event_kind::special_down, glut_key, 0}};
    all.insert(all.end(), events.begin(), events.end());
    all.push_back({key_event_kind::special_up, glut_key, 0});
    return all;
}

key_events ctrl_enter()
{
    return {{key_event_kind::ctrl_enter, 0, 1}, {key_event_kind::ctrl_enter, 0, -1}};
}

key_events pressed(std::int32_t code)
{
    return {{key_event_kind::press, code, 0}, {key_event_kind::release, code, 0}};
}

key_events operator+(key_events a, const key_events& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

void type_keys(const std::string& text)
{
    for (const char c : text) {
        // Without the cast a byte such as 0xE9 would become a negative code where char is signed.
        play(typed(static_cast<std::uint8_t>(c)));
    }
}

std::vector<bios_entry> bios_entries()
{
    std::vector<bios_entry> entries;
    std::uint8_t at = conventional_memory[bios_key_head];
    const std::uint8_t tail = conventional_memory[bios_key_tail];
    // Equal head and tail mean an empty ring. The limit of 16 ends the walk even if the tail holds
    // a value that the steps of two do not meet.
    while (at != tail && entries.size() < 16) {
        // Head and tail are offsets from 0x400: 0x1E means the character at 0x41E and its scan
        // code at 0x41F.
        entries.push_back({conventional_memory[0x400U + at], conventional_memory[0x401U + at]});
        at = static_cast<std::uint8_t>(at + 2 == bios_key_ring_past ? bios_key_ring_first : at + 2);
    }
    return entries;
}

std::vector<key_hit_entry> key_hit_entries()
{
    key_store_guard guard;
    const auto& kb = keyboard;
    std::vector<key_hit_entry> entries;
    for (std::int32_t i = kb.key_hit_read; i != kb.key_hit_write; i = (i + 1) % key_hit_queue_size) {
        // The low half is the code and the high half the keypad mark. Going back through a signed
        // 32-bit value restores releases: 0xFFFFFF9F becomes -97.
        const std::uint64_t v = kb.key_hit_queue[static_cast<std::size_t>(i)];
        entries.push_back(
            {static_cast<std::int32_t>(static_cast<std::uint32_t>(v)), static_cast<std::int32_t>(v >> 32)});
    }
    return entries;
}

std::vector<std::uint8_t> scan_bytes()
{
    key_store_guard guard;
    const auto& kb = keyboard;
    // The first scan_count bytes are the live ones, oldest first; what follows them is left over.
    return {kb.scan_queue.begin(), kb.scan_queue.begin() + kb.scan_count};
}

std::vector<std::int32_t> held_codes()
{
    key_store_guard guard;
    const auto& kb = keyboard;
    return {kb.held_keys, kb.held_keys + kb.held_count};
}

keyboard_flag_bytes flag_bytes()
{
    return {conventional_memory[bios_keyboard_flags_1], conventional_memory[bios_keyboard_flags_2],
            conventional_memory[bios_keyboard_flags_3]};
}

std::string describe(const std::vector<bios_entry>& entries)
{
    std::string text;
    for (const auto& e : entries) {
        // The longest item, "(255,0xFF) ", takes 11 characters and the terminator.
        char item[24];
        std::snprintf(item, sizeof item, "(%u,0x%02X) ", e.character, e.scan);
        text += item;
    }
    return text;
}

std::string describe(const std::vector<key_hit_entry>& entries)
{
    std::string text;
    for (const auto& e : entries) {
        text += std::to_string(e.code) + (e.keypad != 0 ? "k " : " ");
    }
    return text;
}
