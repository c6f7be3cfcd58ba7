// Key traps and macros: keys that the program takes for itself.
#include "runtime/base/conventional_memory.h"
#include "runtime/base/runtime_flags.h"
#include "runtime/input/input_reset.h"
#include "runtime/input/key_traps.h"
#include "runtime/input/keyboard.h"
#include "runtime/strings/rt_string.h"
#include "tests/input/key_driver.h"
#include "tests/support/scripted_message_boxes.h"

#include <gtest/gtest.h>

namespace {

// Does nothing; the tests need a non-null handler, since a trap without one lets its key through.
void trap_handler()
{
}

class key_traps_test : public ::testing::Test {
  protected:
    // Tests with a table of cases call this again for each row, so that traps, stores and flags of
    // one row do not reach the next.
    void SetUp() override
    {
        install_scripted_message_boxes();
        reset_input_layer();
    }
    void TearDown() override
    {
        reset_key_traps();
        reset_keyboard();
    }

    // A macro text over bytes this fixture owns.
    rt_string* macro_of(const char* text)
    {
        // The string points into macro_bytes, so a second call replaces the text of the first. The
        // fixture must outlive the trap's use of it, which the reset in TearDown sees to.
        macro_bytes = text;
        macro = rt_string{};
        macro.data = reinterpret_cast<std::uint8_t*>(macro_bytes.data());
        macro.len = static_cast<std::int32_t>(macro_bytes.size());
        macro.is_external = 1;
        return &macro;
    }

    std::string macro_bytes;
    rt_string macro{};
};

TEST_F(key_traps_test, a_trapped_press_reaches_no_store_and_its_release_is_swallowed)
{
    struct trap_case {
        const char* name;
        std::uint8_t state;
        std::int32_t code;
        std::int32_t alt_code;
        std::int32_t pressed;
        // The value of pending after the key was pressed and released twice.
        std::uint8_t pending_after_two;
    };
    // State 1 counts presses, so two of them leave pending at 2; state 2 leaves it at 1. The
    // keypad rows show that a trap matches by either code, or by the key-hit code that the pressed
    // key turns into.
    const trap_case cases[] = {
        {"F1 by key-hit code, counting", 1, 0x3B00, 0, 0x3B00, 2},
        {"F1 by key-hit code, once", 2, 0x3B00, 0, 0x3B00, 1},
        {"keypad 8 by its second code", 1, 0x4800, key_keypad_first + 8, key_keypad_first + 8, 2},
        {"keypad 8 off Num Lock by key-hit code", 1, 0x4800, 0, key_keypad_off_first + 8, 2},
    };
    for (const auto& c : cases) {
        SetUp();
        auto& trap = key_traps[3];
        trap.handler = trap_handler;
        trap.state = c.state;
        trap.code = c.code;
        trap.alt_code = c.alt_code;
        key_press(c.pressed);
        EXPECT_EQ(trap.pending, 1) << c.name;
        // The press also asks for a checkpoint, the flag by which a running program is told to
        // stop and look.
        EXPECT_EQ(runtime_flags.checkpoint_requested.load(), 1) << c.name;
        key_release(c.pressed);
        key_press(c.pressed);
        key_release(c.pressed);
        EXPECT_EQ(trap.pending, c.pending_after_two) << c.name;
        EXPECT_TRUE(bios_entries().empty()) << c.name;
        EXPECT_TRUE(key_hit_entries().empty()) << c.name;
        EXPECT_TRUE(scan_bytes().empty()) << c.name;
        EXPECT_TRUE(held_codes().empty()) << c.name;
    }
}

TEST_F(key_traps_test, inactive_or_handlerless_traps_let_the_key_through)
{
    key_traps[1].code = 0x3B00; // as start-up gives it: no handler, inactive
    key_traps[2].code = 0x3C00;
    key_traps[2].state = 1; // active but without a handler
    play(pressed(0x3B00) + pressed(0x3C00));
    // Both keys arrive as ordinary function keys: character 0 with the scan code in the second
    // byte.
    EXPECT_EQ(bios_entries(), (std::vector<bios_entry>{{0, 0x3B}, {0, 0x3C}}));
    EXPECT_EQ(key_traps[1].pending, 0);
    EXPECT_EQ(key_traps[2].pending, 0);
}

TEST_F(key_traps_test, user_defined_traps_match_scan_code_and_modifiers)
{
    struct user_case {
        const char* name;
        std::uint8_t scan_code;
        // The modifiers wanted, in the bits of the BIOS flag byte: 0x02 stands for either Shift,
        // 0x04 for Ctrl, 0x40 for Caps Lock, and 0x80 marks an extended key.
        std::uint8_t shift_flags;
        key_events events;
        std::uint8_t pending;
    };
    const key_events a = typed('a');
    // Ctrl has to match both ways: wanted but absent and present but not wanted both refuse the
    // key. A lit Caps Lock that was not asked for does not refuse it.
    const user_case cases[] = {
        {"plain a", 0x1E, 0x00, a, 1},
        {"plain a refuses Ctrl", 0x1E, 0x00, holding(glut_key_ctrl_l, typed(1, key_modifier_ctrl)), 0},
        {"Ctrl+A", 0x1E, 0x04, holding(glut_key_ctrl_l, typed(1, key_modifier_ctrl)), 1},
        {"Ctrl+A wants Ctrl", 0x1E, 0x04, a, 0},
        {"Shift+A by either Shift bit", 0x1E, 0x02, holding(glut_key_shift_l, typed('A', key_modifier_shift)), 1},
        {"Caps Lock wanted and off", 0x1E, 0x40, a, 0},
        {"Caps Lock wanted and on", 0x1E, 0x40, key_events{{key_event_kind::press, key_caps_lock, 0}} + a, 1},
        {"Caps Lock on but not asked", 0x1E, 0x00, key_events{{key_event_kind::press, key_caps_lock, 0}} + a, 1},
        {"extended key needs bit 7", 0x4B, 0x00, pressed(0x4B00), 0},
        {"extended key with bit 7", 0x4B, 0x80, pressed(0x4B00), 1},
        {"left Shift itself, Shift not required of it", 42, 0x00, pressed(key_left_shift), 1},
        {"right Ctrl is an extended key", 29, 0x80, pressed(key_right_ctrl), 1},
    };
    for (const auto& c : cases) {
        SetUp();
        auto& trap = key_traps[20];
        trap.handler = trap_handler;
        trap.state = 1;
        trap.scan_code = c.scan_code;
        trap.shift_flags = c.shift_flags;
        play(c.events);
        EXPECT_EQ(trap.pending, c.pending) << c.name;
        // The ring is empty exactly when the key was trapped, except for scan codes 42 and 29:
        // Shift and Ctrl put nothing in the ring, trapped or not.
        EXPECT_EQ(bios_entries().empty(), c.pending != 0 || c.scan_code == 42 || c.scan_code == 29) << c.name;
    }
}

TEST_F(key_traps_test, a_macro_types_its_text_and_swallows_its_key)
{
    key_traps[2].code = 0x3C00; // F2
    key_traps[2].macro = macro_of("hi");
    play(pressed(0x3C00));
    // F2 itself leaves no entry; h and i appear with the scan codes of their own keys, as if
    // typed.
    EXPECT_EQ(bios_entries(), (std::vector<bios_entry>{{'h', 0x23}, {'i', 0x17}}));
    EXPECT_EQ(describe(key_hit_entries()), "104 -104 105 -105 ");
    EXPECT_TRUE(held_codes().empty());
    // The mark that a macro is being typed must be down again, or later keys would still be taken
    // for macro text.
    EXPECT_EQ(keyboard.macro_typing, 0);
}

TEST_F(key_traps_test, a_macro_containing_its_own_key_types_it_once)
{
    key_traps[5].code = 'a';
    key_traps[5].macro = macro_of("aa");
    play(pressed('a'));
    // Two entries, one for each letter of the text: the typed letters do not start the macro
    // again, which would otherwise not end.
    EXPECT_EQ(bios_entries(), (std::vector<bios_entry>{{'a', 0x1E}, {'a', 0x1E}}));
}

TEST_F(key_traps_test, an_empty_macro_is_no_macro)
{
    key_traps[5].code = 'a';
    key_traps[5].macro = macro_of("");
    play(pressed('a'));
    // The single entry is the key itself, which passes as if no macro were set.
    EXPECT_EQ(bios_entries(), (std::vector<bios_entry>{{'a', 0x1E}}));
}

TEST_F(key_traps_test, trapped_keys_fill_freed_slots_and_stop_recording_when_full)
{
    auto& trap = key_traps[0];
    trap.handler = trap_handler;
    trap.state = 1;
    trap.scan_code = 0;
    // Trap every code 1000..1255 by its key-hit code: 256 distinct codes
    // held at once fill trapped_keys.
    for (std::int32_t i = 0; i < 257; ++i) {
        // The trap's code moves along with the press, so one trap catches all 257 codes, 1000 to
        // 1256, while none of them is released.
        trap.code = 1000 + i;
        key_press(1000 + i);
    }
    EXPECT_EQ(keyboard.trapped_count, trapped_key_slots);
    // The 257th trapped press found no slot: its release is stored.
    key_release(1256);
    // Its press was still trapped, so the queue holds the release alone.
    EXPECT_EQ(key_hit_entries(), (std::vector<key_hit_entry>{{-1256, 0}}));
    // A release frees a slot, which the next trapped press takes.
    key_release(1000);
    // A freed slot is set to 0 in place and the others do not move up, so slot 0 is the one the
    // next press finds.
    EXPECT_EQ(keyboard.trapped_keys[0], 0);
    trap.code = 2000;
    key_press(2000);
    EXPECT_EQ(keyboard.trapped_keys[0], 2000);
    // The count is still the full number of slots because the press reused a slot instead of
    // adding one.
    EXPECT_EQ(keyboard.trapped_count, trapped_key_slots);
}

} // namespace
