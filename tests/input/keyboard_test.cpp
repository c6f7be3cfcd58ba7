// The keyboard translation, as tables of window events and the key stores
// they leave behind.
#include "runtime/base/conventional_memory.h"
#include "runtime/base/errors.h"
#include "runtime/base/runtime_alloc.h"
#include "runtime/base/runtime_flags.h"
#include "runtime/display/frame_producer.h"
#include "runtime/display/window.h"
#include "runtime/input/input_reset.h"
#include "runtime/input/key_stores.h"
#include "runtime/input/key_table.h"
#include "runtime/input/key_traps.h"
#include "runtime/input/keyboard.h"
#include "runtime/strings/rt_string.h"
#include "tests/input/key_driver.h"
#include "tests/support/scripted_message_boxes.h"

#include <gtest/gtest.h>

namespace {

// Short names keep the event tables below readable.
constexpr std::int32_t shift = key_modifier_shift;
constexpr std::int32_t ctrl = key_modifier_ctrl;
constexpr std::int32_t alt = key_modifier_alt;

// Starts a test from a reset input layer. The allocator is reset afterwards because one test
// arranges for an allocation to fail, and that must not carry over.
class keyboard_test : public ::testing::Test {
  protected:
    void SetUp() override
    {
        install_scripted_message_boxes();
        reset_input_layer();
    }
    void TearDown() override
    {
        reset_runtime_alloc();
        reset_keyboard();
    }
};

// One row: the events to play and the full content expected in each store afterwards. Flags left
// as {} mean the resting state, with 0x10 in the third byte.
struct store_case {
    const char* name;
    key_events events;
    std::vector<bios_entry> bios;
    std::vector<key_hit_entry> hits;
    std::vector<std::uint8_t> scans;
    keyboard_flag_bytes flags;
};

key_event down(std::int32_t character, std::int32_t modifiers = 0)
{
    return {key_event_kind::char_down, character, modifiers};
}

key_event up(std::int32_t character, std::int32_t modifiers = 0)
{
    return {key_event_kind::char_up, character, modifiers};
}

key_event press(std::int32_t code)
{
    return {key_event_kind::press, code, 0};
}

// The direction, 1 for down and -1 for up, travels in the modifiers field.
key_event hook(std::int32_t code, std::int32_t direction)
{
    return {key_event_kind::hook, code, direction};
}

// How to read the rows: a hit is a code and a keypad mark, with the code negated for a release. A
// scan byte gets 128 added on release, so 0x1E becomes 0x9E. The BIOS scan code can differ from
// the scan byte: Ctrl+Left stores 0x73 but sends 0x4B, and F11 stores 0x85 but sends 0x57. The
// BIOS ring takes presses alone, and modifier and lock keys leave no entry there.
const std::vector<store_case>& store_cases()
{
    // Some rows have a release without its press: Alt+Enter, Pause, Break and the key that ends a
    // pause are used up when pressed, yet their release still reaches the key-hit queue. Character
    // 0 is queued as key_character_zero, because 0 is what read_key_hit returns for an empty
    // queue. Caps Lock and Num Lock in the mixed rows are pressed and not released, so they show
    // no negative hit.
    static const std::vector<store_case> cases = {
        {"a", typed('a'), {{97, 0x1E}}, {{97, 0}, {-97, 0}}, {0x1E, 0x9E}, {}},
        {"Shift+A",
         holding(glut_key_shift_l, typed('A', shift)),
         {{65, 0x1E}},
         {{key_left_shift, 0}, {65, 0}, {-65, 0}, {-key_left_shift, 0}},
         {42, 0x1E, 0x9E, 42 + 128},
         {}},
        {"Ctrl+A",
         holding(glut_key_ctrl_l, typed(1, ctrl)),
         {{1, 0x1E}},
         {{key_left_ctrl, 0}, {97, 0}, {-97, 0}, {-key_left_ctrl, 0}},
         {29, 0x1E, 0x9E, 29 + 128},
         {}},
        // The X server reports a lit Caps Lock as Shift: the letter still
        // comes back as the lower-case key that was pressed.
        {"Ctrl+A with Caps Lock on",
         key_events{press(key_caps_lock)} + holding(glut_key_ctrl_l, typed(1, ctrl | shift)),
         {{1, 0x1E}},
         {{key_caps_lock, 0}, {key_left_ctrl, 0}, {97, 0}, {-97, 0}, {-key_left_ctrl, 0}},
         {58, 29, 0x1E, 0x9E, 29 + 128},
         {0x40, 0, 0x10}},
        {"Ctrl+Shift+A",
         holding(glut_key_shift_l, holding(glut_key_ctrl_l, typed(1, ctrl | shift))),
         {{1, 0x1E}},
         {{key_left_shift, 0}, {key_left_ctrl, 0}, {65, 0}, {-65, 0}, {-key_left_ctrl, 0}, {-key_left_shift, 0}},
         {42, 29, 0x1E, 0x9E, 29 + 128, 42 + 128},
         {}},
        {"Alt+A",
         holding(glut_key_alt_l, typed('a', alt)),
         {{0, 0x1E}},
         {{key_left_alt, 0}, {97, 0}, {-97, 0}, {-key_left_alt, 0}},
         {56, 0x1E, 0x9E, 56 + 128},
         {}},
        {"Left", holding(glut_key_left, {}), {{0, 0x4B}}, {{0x4B00, 0}, {-0x4B00, 0}}, {0x4B, 0xCB}, {}},
        {"Ctrl+Left",
         holding(glut_key_ctrl_l, holding(glut_key_left, {})),
         {{0, 0x73}},
         {{key_left_ctrl, 0}, {0x4B00, 0}, {-0x4B00, 0}, {-key_left_ctrl, 0}},
         {29, 0x4B, 0xCB, 29 + 128},
         {}},
        {"Delete arrives as 127", typed(127), {{0, 0x53}}, {{0x5300, 0}, {-0x5300, 0}}, {0x53, 0xD3}, {}},
        {"Enter", typed(13), {{13, 0x1C}}, {{13, 0}, {-13, 0}}, {0x1C, 0x9C}, {}},
        {"Ctrl+Enter arriving as 10",
         holding(glut_key_ctrl_l, typed(10, ctrl)),
         {{10, 0x1C}},
         {{key_left_ctrl, 0}, {13, 0}, {-13, 0}, {-key_left_ctrl, 0}},
         {29, 0x1C, 0x9C, 29 + 128},
         {}},
        {"Ctrl+Enter told apart by its key (X11)",
         holding(glut_key_ctrl_l, ctrl_enter()),
         {{10, 0x1C}},
         {{key_left_ctrl, 0}, {13, 0}, {-13, 0}, {-key_left_ctrl, 0}},
         {29, 0x1C, 0x9C, 29 + 128},
         {}},
        // Ctrl+M arrives as 13, the character Ctrl gives the M key.
        {"Ctrl+M",
         holding(glut_key_ctrl_l, typed(13, ctrl)),
         {{13, 0x32}},
         {{key_left_ctrl, 0}, {'m', 0}, {-'m', 0}, {-key_left_ctrl, 0}},
         {29, 0x32, 0xB2, 29 + 128},
         {}},
        {"Ctrl+Shift+M",
         holding(glut_key_shift_l, holding(glut_key_ctrl_l, typed(13, ctrl | shift))),
         {{13, 0x32}},
         {{key_left_shift, 0}, {key_left_ctrl, 0}, {'M', 0}, {-'M', 0}, {-key_left_ctrl, 0}, {-key_left_shift, 0}},
         {42, 29, 0x32, 0xB2, 29 + 128, 42 + 128},
         {}},
        {"Alt+Enter stores nothing",
         holding(glut_key_alt_l, typed(13, alt)),
         {},
         {{key_left_alt, 0}, {-13, 0}, {-key_left_alt, 0}},
         {56, 0x9C, 56 + 128},
         {}},
        {"Backspace", typed(8), {{8, 0x0E}}, {{8, 0}, {-8, 0}}, {0x0E, 0x8E}, {}},
        {"Shift+Tab",
         holding(glut_key_shift_l, typed(9, shift)),
         {{0, 0x0F}},
         {{key_left_shift, 0}, {9, 0}, {-9, 0}, {-key_left_shift, 0}},
         {42, 0x0F, 0x8F, 42 + 128},
         {}},
        {"Alt+Space gives no BIOS key",
         holding(glut_key_alt_l, typed(32, alt)),
         {},
         {{key_left_alt, 0}, {32, 0}, {-32, 0}, {-key_left_alt, 0}},
         {56, 0x39, 0xB9, 56 + 128},
         {}},
        {"keypad 7 with Num Lock on",
         key_events{press(key_num_lock)} + pressed(key_keypad_first + 7),
         {{55, 0x47}},
         {{key_num_lock, 0}, {55, 1}, {-55, 1}},
         {69, 0x47, 0xC7},
         {0x20, 0, 0x10}},
        {"Shift+keypad 7 with Num Lock on",
         key_events{press(key_num_lock)} + holding(glut_key_shift_l, pressed(key_keypad_first + 7)),
         {{0, 0x47}},
         {{key_num_lock, 0}, {key_left_shift, 0}, {55, 1}, {-55, 1}, {-key_left_shift, 0}},
         {69, 42, 0x47, 0xC7, 42 + 128},
         {0x20, 0, 0x10}},
        {"keypad 7 with Num Lock off",
         pressed(key_keypad_off_first + 7),
         {{0, 0x47}},
         {{0x4700, 1}, {-0x4700, 1}},
         {0x47, 0xC7},
         {}},
        {"keypad 5 with Num Lock off",
         pressed(key_keypad_off_first + 5),
         {{0, 0x4C}},
         {{0x4C00, 1}, {-0x4C00, 1}},
         {0x4C, 0xCC},
         {}},
        {"keypad plus", pressed(key_keypad_first + 14), {{43, 0x4E}}, {{43, 1}, {-43, 1}}, {0x4E, 0xCE}, {}},
        {"keypad Enter", pressed(key_keypad_last), {{13, 0x1C}}, {{13, 1}, {-13, 1}}, {0x1C, 0x9C}, {}},
        {"Insert toggles insert mode",
         holding(glut_key_insert, {}),
         {{0, 0x52}},
         {{0x5200, 0}, {-0x5200, 0}},
         {0x52, 0xD2},
         {0x80, 0, 0x10}},
        {"Insert twice toggles it back",
         holding(glut_key_insert, {}) + holding(glut_key_insert, {}),
         {{0, 0x52}, {0, 0x52}},
         {{0x5200, 0}, {-0x5200, 0}, {0x5200, 0}, {-0x5200, 0}},
         {0x52, 0xD2, 0x52, 0xD2},
         {}},
        {"Insert repeating toggles once",
         key_events{press(key_insert), press(key_insert), {key_event_kind::release, key_insert, 0}},
         {{0, 0x52}, {0, 0x52}},
         {{0x5200, 0}, {0x5200, 0}, {-0x5200, 0}},
         {0x52, 0xD2},
         {0x80, 0, 0x10}},
        {"Shift+Insert leaves insert mode",
         holding(glut_key_shift_l, holding(glut_key_insert, {})),
         {{0, 0x52}},
         {{key_left_shift, 0}, {0x5200, 0}, {-0x5200, 0}, {-key_left_shift, 0}},
         {42, 0x52, 0xD2, 42 + 128},
         {}},
        {"Pause, then a key that only releases the pause",
         key_events{hook(key_pause, 1), hook(key_pause, -1)} + typed('a'),
         {},
         {{-key_pause, 0}, {-97, 0}},
         {0x9E},
         {}},
        {"Ctrl+Break",
         holding(glut_key_ctrl_l, {hook(key_break, 1), hook(key_break, -1)}),
         {},
         {{key_left_ctrl, 0}, {-key_break, 0}, {-key_left_ctrl, 0}},
         {29, 29 + 128},
         {}},
        {"auto-repeat gives one scan byte",
         key_events{down('a'), down('a'), down('a'), up('a')},
         {{97, 0x1E}, {97, 0x1E}, {97, 0x1E}},
         {{97, 0}, {97, 0}, {97, 0}, {-97, 0}},
         {0x1E, 0x9E},
         {}},
        {"a character without a key position", typed(0xE9), {{0xE9, 0}}, {{0xE9, 0}, {-0xE9, 0}}, {}, {}},
        {"character 0", pressed(0), {{0, 0}}, {{key_character_zero, 0}, {-key_character_zero, 0}}, {}, {}},
        {"F11", pressed(0x8500), {{0, 0x85}}, {{0x8500, 0}, {-0x8500, 0}}, {0x57, 0xD7}, {}},
        {"Scroll Lock key",
         pressed(key_scroll_lock),
         {},
         {{key_scroll_lock, 0}, {-key_scroll_lock, 0}},
         {70, 70 + 128},
         {0x10, 0, 0x10}},
    };
    return cases;
}

TEST_F(keyboard_test, events_fill_the_stores_as_a_pc_keyboard_would)
{
    for (const auto& c : store_cases()) {
        // GoogleTest runs SetUp once per test, so each row resets the stores itself; otherwise it
        // would see the entries of the row before.
        SetUp();
        play(c.events);
        // The readers do not consume, so the same store can be read again for the failure message.
        EXPECT_EQ(bios_entries(), c.bios) << c.name << ": " << describe(bios_entries());
        EXPECT_EQ(key_hit_entries(), c.hits) << c.name << ": " << describe(key_hit_entries());
        EXPECT_EQ(scan_bytes(), c.scans) << c.name;
        EXPECT_EQ(flag_bytes(), c.flags) << c.name << ": " << int{flag_bytes().flags_1} << " "
                                         << int{flag_bytes().flags_2} << " " << int{flag_bytes().flags_3};
    }
}

// The bytes read_key_string returns, oldest entry first, until the ring is empty.
std::vector<std::string> read_all_keys()
{
    std::vector<std::string> keys;
    // The limit lies above the 15 entries that the ring can hold, and it ends the loop if a read
    // should fail to consume.
    for (int i = 0; i < 20; ++i) {
        rt_string* s = read_key_string();
        if (s->len == 0) {
            break;
        }
        // Built with an explicit length, because a key string may contain a zero byte.
        keys.emplace_back(reinterpret_cast<const char*>(s->data), static_cast<std::size_t>(s->len));
    }
    // The bytes have been copied into keys by now, so nothing here refers to the returned strings
    // after the cleanup.
    temp_cleanup(1, 0);
    return keys;
}

TEST_F(keyboard_test, read_key_string_gives_one_or_two_bytes_per_entry)
{
    struct read_case {
        const char* name;
        key_events events;
        std::vector<std::string> keys;
    };
    // An entry with a character gives that one byte; an entry with character 0 and a scan code
    // gives a zero byte followed by the scan code, so Left is 0 and K (0x4B). Character 0 without
    // a scan code gives a single zero byte. The expected strings state their length because a
    // literal would otherwise end at its first zero.
    const read_case cases[] = {
        {"a", typed('a'), {"a"}},
        {"Alt+A", holding(glut_key_alt_l, typed('a', alt)), {std::string("\0\x1E", 2)}},
        {"Ctrl+A", holding(glut_key_ctrl_l, typed(1, ctrl)), {"\x01"}},
        {"Left", holding(glut_key_left, {}), {std::string("\0K", 2)}},
        {"Shift+Tab", holding(glut_key_shift_l, typed(9, shift)), {std::string("\0\x0F", 2)}},
        {"character 0", pressed(0), {std::string(1, '\0')}},
        {"Enter, Ctrl+Enter", typed(13) + holding(glut_key_ctrl_l, typed(10, ctrl)), {"\r", "\n"}},
        {"Ctrl+M is Enter's character", holding(glut_key_ctrl_l, typed(13, ctrl)), {"\r"}},
        {"nothing", {}, {}},
    };
    for (const auto& c : cases) {
        SetUp();
        play(c.events);
        EXPECT_EQ(read_all_keys(), c.keys) << c.name;
        // Unlike the readers of the test driver, read_key_string takes entries out.
        EXPECT_EQ(bios_key_count(), 0) << c.name;
    }
}

TEST_F(keyboard_test, sixteen_keys_read_back_as_the_first_fifteen_in_order)
{
    type_keys("abcdefghijklmnop");
    std::string read;
    for (const auto& k : read_all_keys()) {
        read += k;
    }
    // The ring has 16 slots but holds 15 keys: with the 16th stored, head and tail would be equal
    // and the ring would look empty. The last letter, p, is the one lost.
    EXPECT_EQ(read, "abcdefghijklmno");
}

TEST_F(keyboard_test, read_key_string_leaves_the_ring_alone_while_an_error_is_pending)
{
    type_keys("a");
    raise_error(error_illegal_function_call);
    // An empty string comes back, and the typed key must still be there afterwards.
    EXPECT_EQ(read_key_string()->len, 0);
    EXPECT_EQ(bios_key_count(), 1);
}

TEST_F(keyboard_test, flag_bytes_follow_the_held_modifiers)
{
    // A code that is pressed and held, with the three flag bytes expected while it is down.
    struct flag_case {
        std::int32_t code;
        keyboard_flag_bytes flags;
    };
    // clang-format off
    const flag_case cases[] = {
        {key_right_shift, {0x01, 0, 0x10}},
        {key_left_shift, {0x02, 0, 0x10}},
        {key_right_ctrl, {0x04, 0, 0x11}},
        {key_left_ctrl, {0x04, 0x01, 0x10}},
        {key_right_alt, {0x08, 0, 0x12}},
        {key_left_alt, {0x08, 0x02, 0x10}},
        {key_num_lock, {0x20, 0, 0x10}},
        {key_caps_lock, {0x40, 0, 0x10}},
        {key_scroll_lock, {0x10, 0x10, 0x10}},
        {key_flag_2_bit_2, {0, 0x04, 0x10}},
        {key_pause, {0, 0x08, 0x10}},
        {key_insert, {0x80, 0x80, 0x10}},
    };
    // clang-format on
    for (const auto& c : cases) {
        // The reset matters here because lock and insert bits are toggles that would stay set for
        // the next row.
        SetUp();
        key_press(c.code);
        // The first byte does not tell left Ctrl or Alt from right; the side shows in the second
        // byte for left and in the third for right. Insert sets 0x80 twice, once for insert mode
        // being on and once for the key being down. Scroll Lock likewise shows as lit and as held.
        EXPECT_EQ(flag_bytes(), c.flags) << c.code << ": " << int{flag_bytes().flags_1} << " "
                                         << int{flag_bytes().flags_2} << " " << int{flag_bytes().flags_3};
    }
}

TEST_F(keyboard_test, pause_holds_until_the_next_press)
{
    window_event_hook(2, key_pause, 1);
    // Bit 0 of paused is the one that a Pause key sets, so the other bits are masked off.
    EXPECT_EQ(runtime_flags.paused.load() & 1, 1);
    EXPECT_EQ(runtime_flags.checkpoint_requested.load(), 1);
    window_event_hook(2, key_pause, -1);
    EXPECT_EQ(runtime_flags.paused.load() & 1, 1) << "a release does not end the pause";
    on_key_char('a', 1, 0);
    // The press that ends the pause is used up: the key counts as held but does not enter the BIOS
    // ring.
    EXPECT_EQ(runtime_flags.paused.load() & 1, 0);
    EXPECT_EQ(held_codes(), std::vector<std::int32_t>{'a'});
    EXPECT_TRUE(bios_entries().empty());
}

TEST_F(keyboard_test, ctrl_num_lock_pauses_too)
{
    play(holding(glut_key_ctrl_l, {press(key_num_lock)}));
    // The pause outlasts the release of Ctrl, which holding plays after Num Lock.
    EXPECT_EQ(runtime_flags.paused.load() & 1, 1);
}

TEST_F(keyboard_test, break_ends_the_program_or_asks_the_intercepting_program)
{
    struct break_case {
        const char* name;
        key_events events;
        // Stored in close_intercepted before the events: with 1, a break becomes a close request
        // that the program can answer, and exit_requested stays 0.
        std::int32_t intercepted;
        std::uint8_t exit_requested;
        std::int32_t close_requested;
    };
    // Code 100296 breaks just while Ctrl is held; alone it raises neither flag. Scroll Lock with
    // Ctrl has the same effect as the Break key.
    const break_case cases[] = {
        {"Break key", {hook(key_break, 1)}, 0, 1, 0},
        {"Ctrl+Scroll Lock", holding(glut_key_ctrl_l, {press(key_scroll_lock)}), 0, 1, 0},
        {"Ctrl+100296", holding(glut_key_ctrl_l, {press(key_ctrl_break_alias)}), 0, 1, 0},
        {"100296 without Ctrl", {press(key_ctrl_break_alias)}, 0, 0, 0},
        {"Break while closing is intercepted", {hook(key_break, 1)}, 1, 0, close_by_break_key},
    };
    for (const auto& c : cases) {
        SetUp();
        // Set after SetUp, so that the reset cannot undo it.
        runtime_flags.close_intercepted.store(c.intercepted);
        play(c.events);
        EXPECT_EQ(runtime_flags.exit_requested.load(), c.exit_requested) << c.name;
        EXPECT_EQ(runtime_flags.close_requested.load(), c.close_requested) << c.name;
        EXPECT_TRUE(bios_entries().empty()) << c.name;
    }
    // Played once more from a reset state, to look at the lock bit without anything left from the
    // table.
    SetUp();
    play(holding(glut_key_ctrl_l, {press(key_scroll_lock)}));
    EXPECT_EQ(flag_bytes().flags_1 & 0x10, 0) << "Ctrl+Scroll Lock breaks instead of toggling the lock";
}

// The display callback carries out a full-screen request between presses.
void display_takes_request()
{
    auto& w = window;
    // Reading the request and clearing it to -1 is one atomic step, so a request stored in between
    // is not lost. Here -1 means that nothing was asked; 0 is a real request, for windowed mode.
    const std::int32_t request = w.full_screen_request.exchange(-1);
    if (request != -1) {
        w.full_screen_mode.store(request);
    }
}

TEST_F(keyboard_test, alt_enter_cycles_the_full_screen_settings)
{
    struct mode_and_smooth {
        std::int32_t mode;
        std::int32_t smooth;
        bool operator==(const mode_and_smooth&) const = default;
    };
    // Five presses make a full round: modes 1 and 2 come first with smooth 0 and then with smooth
    // 1, and mode 0 follows. The sixth entry equals the first, which shows that the round starts
    // again.
    const mode_and_smooth expected[] = {{1, 0}, {1, 1}, {2, 0}, {2, 1}, {0, 1}, {1, 0}};
    for (const auto& e : expected) {
        // Cleared before the press, so the 1 checked below must come from this press and not from
        // an earlier one.
        frame_producer.full_redraw_request.store(0);
        play(holding(glut_key_alt_l, typed(13, alt)));
        EXPECT_EQ(frame_producer.full_redraw_request.load(), 1);
        // Applies the request before the mode is read; full_screen_mode does not change until the
        // display side has taken it.
        display_takes_request();
        const mode_and_smooth now{window.full_screen_mode.load(), window.full_screen_smooth.load()};
        EXPECT_TRUE(now == e) << "(" << now.mode << "," << now.smooth << ") expected (" << e.mode << "," << e.smooth
                              << ")";
    }
    EXPECT_TRUE(bios_entries().empty());
}

TEST_F(keyboard_test, presses_faster_than_the_display_still_end_where_the_cycle_says)
{
    // Five presses before the display callback runs: the cycle is back at
    // windowed, so no change may be left pending.
    for (int i = 0; i < 5; ++i) {
        play(holding(glut_key_alt_l, typed(13, alt)));
    }
    // The mode asked for last is 0 and the display is still in mode 0, so the request has to be
    // withdrawn. A leftover 1 or 2 would switch to full screen after the cycle had returned to
    // windowed.
    EXPECT_EQ(window.full_screen_request.load(), -1);
    EXPECT_EQ(window.full_screen_smooth.load(), 1);
    display_takes_request();
    // With nothing pending the display callback changes nothing, and the mode stays 0.
    EXPECT_EQ(window.full_screen_mode.load(), 0);
}

TEST_F(keyboard_test, sixteen_keys_without_reading_keep_the_first_fifteen)
{
    const std::string keys = "abcdefghijklmnop";
    type_keys(keys);
    const auto entries = bios_entries();
    // An assertion that stops the test, because the loop below pairs each entry with the letter at
    // the same index.
    ASSERT_EQ(entries.size(), 15U);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].character, keys[i]) << i;
        EXPECT_EQ(entries[i].scan, key_scan_of(keys[i])) << i;
    }
    EXPECT_EQ(bios_key_count(), 15);
    // Sixteen letters give a press and a release each, 32 entries, although the BIOS ring had no
    // room for the last one.
    EXPECT_EQ(key_hit_entries().size(), 32U) << "the lost key still enters the key-hit queue";
}

TEST_F(keyboard_test, ring_wraps_and_head_and_tail_stay_on_slots)
{
    // Two keys a round for 40 rounds makes 80 entries, five trips around the 16 slots, so the step
    // from the last slot back to the first is taken several times.
    for (int round = 0; round < 40; ++round) {
        type_keys("xy");
        const auto entries = bios_entries();
        ASSERT_EQ(entries.size(), 2U);
        // Consume as the reader does, by moving the head two slots.
        for (int i = 0; i < 2; ++i) {
            std::uint8_t head = conventional_memory[bios_key_head];
            // Two bytes make a slot: from 0x3C the next offset would be past the ring, so the head
            // goes back to 0x1E.
            head = static_cast<std::uint8_t>(head + 2 == bios_key_ring_past ? bios_key_ring_first : head + 2);
            conventional_memory[bios_key_head] = head;
        }
        for (const std::uint32_t at : {bios_key_head, bios_key_tail}) {
            const std::uint8_t v = conventional_memory[at];
            // Slots start at the even offsets 0x1E to 0x3C, 16 in number. An odd or outside value
            // would make a reader take scan codes for characters, or leave the ring.
            EXPECT_TRUE(v >= 0x1E && v <= 0x3C && v % 2 == 0) << int{v};
            EXPECT_EQ(conventional_memory[at + 1], 0) << "high byte of the word stays 0";
        }
    }
}

TEST_F(keyboard_test, held_keys_keep_press_order_without_duplicates)
{
    // The second a stands for auto-repeat: it must neither add an entry nor move a to the end.
    play({press('a'), press('b'), press('a'), press('c')});
    EXPECT_EQ(held_codes(), (std::vector<std::int32_t>{'a', 'b', 'c'}));
    key_release('b');
    EXPECT_EQ(held_codes(), (std::vector<std::int32_t>{'a', 'c'}));
    // Releasing a key that is not held leaves the list as it is.
    key_release('z');
    EXPECT_EQ(held_codes(), (std::vector<std::int32_t>{'a', 'c'}));
}

TEST_F(keyboard_test, a_letter_released_in_the_other_case_is_no_longer_held)
{
    // Shift let go before the letter: the release arrives as 'a'.
    play({{key_event_kind::special_down, glut_key_shift_l, 0},
          down('A', shift),
          {key_event_kind::special_up, glut_key_shift_l, 0},
          up('a')});
    EXPECT_TRUE(held_codes().empty());
    // The queued release is that of A (-65), the code that was pressed, and not -97 for the a that
    // arrived. A program matching releases to presses would otherwise see A stay down.
    EXPECT_EQ(key_hit_entries().back(), (key_hit_entry{-65, 0}));
}

TEST_F(keyboard_test, held_keys_growth_failure_leaves_the_list_and_the_key_goes_on)
{
    play({press('a'), press('b')});
    // Set after a and b are held, so that the failure meets the growth needed for c.
    fail_allocation_after(1);
    key_press('c');
    EXPECT_EQ(held_codes(), (std::vector<std::int32_t>{'a', 'b'}));
    EXPECT_EQ(bios_entries().size(), 3U) << "the key still reaches the BIOS buffer";
    // Key c did not get into the list, so its release removes nothing. The press of d then shows
    // that the list can grow again after the failure.
    key_release('c');
    key_press('d');
    EXPECT_EQ(held_codes(), (std::vector<std::int32_t>{'a', 'b', 'd'}));
}

// The twin works one way: asking for the main key finds the keypad key, as 7 does for keypad 7,
// but asking for keypad 7 does not find the main 7. With Num Lock off, the keypad's code is
// matched to the navigation key, so the keypad 7 position answers to 0x4700. The near miss 0x4701
// shows that the whole code counts.
TEST_F(keyboard_test, held_test_tries_the_keypad_twin)
{
    struct twin_case {
        std::int32_t pressed;
        std::int32_t asked;
        std::int32_t held;
    };
    // clang-format off
    const twin_case cases[] = {
        {key_keypad_first + 7, '7', 1},
        {key_keypad_first + 10, '.', 1},
        {key_keypad_first + 11, '/', 1},
        {key_keypad_first + 12, '*', 1},
        {key_keypad_first + 13, '-', 1},
        {key_keypad_first + 14, '+', 1},
        {key_keypad_last, 13, 1},
        {key_keypad_off_first, 0x5200, 1},
        {key_keypad_off_first + 5, 0x4C00, 1},
        {key_keypad_off_last, 0x5300, 1},
        {key_keypad_off_first + 7, 0x4700, 1},
        {'7', key_keypad_first + 7, 0},
        {key_keypad_first + 7, '8', 0},
        {key_keypad_off_first + 7, 0x4701, 0},
    };
    // clang-format on
    for (const auto& c : cases) {
        SetUp();
        key_press(c.pressed);
        EXPECT_EQ(is_key_held(c.asked), c.held) << c.pressed << " asked as " << c.asked;
        // The query gives -1 for a held key and 0 otherwise, the truth values of BASIC, while
        // is_key_held gives 1.
        EXPECT_EQ(key_down_query(c.asked), -c.held) << c.pressed << " asked as " << c.asked;
    }
}

TEST_F(keyboard_test, key_down_query_refuses_codes_below_one)
{
    // Code 0 is refused with error 5, and the answer is still 0.
    EXPECT_EQ(key_down_query(0), 0);
    EXPECT_EQ(runtime_flags.pending_error.load(), 5U);
    EXPECT_EQ(key_down_query('a'), 0) << "nothing runs while the error is pending";
}

TEST_F(keyboard_test, key_hits_are_read_oldest_first)
{
    type_keys("ab");
    // Releases come back negated, and the closing 0 is the answer of an empty queue.
    const std::int32_t expected[] = {97, -97, 98, -98, 0};
    for (const std::int32_t e : expected) {
        EXPECT_EQ(read_key_hit(), e);
    }
}

TEST_F(keyboard_test, a_full_key_hit_queue_loses_its_oldest_entry)
{
    for (std::int32_t i = 0; i < key_hit_queue_size; ++i) {
        // Repeated presses without a release each add an entry to the queue, though the held list
        // takes the code once.
        key_press(key_flag_2_bit_2);
    }
    // 8191 entries fit; the 8192nd press pushed the first out.
    EXPECT_EQ(key_hit_entries().size(), static_cast<std::size_t>(key_hit_queue_size - 1));
    // A release needs a place too: it pushes out another old entry, so the size stays the same and
    // the newest entry is the release.
    key_release(key_flag_2_bit_2);
    EXPECT_EQ(key_hit_entries().back().code, -key_flag_2_bit_2);
    EXPECT_EQ(key_hit_entries().size(), static_cast<std::size_t>(key_hit_queue_size - 1));
}

TEST_F(keyboard_test, a_full_scan_queue_drops_its_oldest_byte)
{
    for (int i = 0; i < 200; ++i) {
        // Four scan bytes a round, 800 in 200 rounds. The queue keeps the last 256 and so drops
        // 544, which is a multiple of four, and the oldest byte left is again the press of a.
        type_keys("ab");
    }
    const auto scans = scan_bytes();
    ASSERT_EQ(scans.size(), 256U);
    EXPECT_EQ(scans.back(), 0x30 + 128) << "b released last";
    EXPECT_EQ(scans.front(), 0x1E) << "the queue still runs a, a up, b, b up";
}

TEST_F(keyboard_test, clear_key_buffers_empties_the_chosen_store)
{
    struct clear_case {
        std::int32_t which;
        // Tells whether the caller named a store. A which of 0 with given 0 clears the three
        // stores together; the same 0 with given 1 is out of range and raises error 5, as 4 does.
        std::int32_t given;
        bool bios_empty;
        bool hits_empty;
        bool scans_empty;
        std::uint32_t error;
    };
    // clang-format off
    const clear_case cases[] = {
        {1, 1, true, false, false, 0},
        {2, 1, false, true, false, 0},
        {3, 1, false, false, true, 0},
        {0, 0, true, true, true, 0},
        {0, 1, false, false, false, 5},
        {4, 1, false, false, false, 5},
    };
    // clang-format on
    for (const auto& c : cases) {
        SetUp();
        type_keys("ab");
        // Called after typing, so that a store which should be left alone has something in it to
        // show that.
        clear_key_buffers(c.which, c.given);
        EXPECT_EQ(bios_entries().empty(), c.bios_empty) << c.which << "/" << c.given;
        EXPECT_EQ(key_hit_entries().empty(), c.hits_empty) << c.which << "/" << c.given;
        EXPECT_EQ(scan_bytes().empty(), c.scans_empty) << c.which << "/" << c.given;
        EXPECT_EQ(runtime_flags.pending_error.load(), c.error) << c.which << "/" << c.given;
        // Typing goes on working even in the rows that left an error pending, because the keyboard
        // side does not look at it.
        type_keys("c");
        EXPECT_EQ(bios_entries().back(), (bios_entry{'c', 0x2E})) << "the ring still works after clearing";
    }
    SetUp();
    type_keys("ab");
    // With an error already pending, even the form that clears everything must do nothing.
    raise_error(error_illegal_function_call);
    clear_key_buffers(0, 0);
    EXPECT_EQ(bios_entries().size(), 2U) << "nothing is cleared while an error is pending";
}

TEST_F(keyboard_test, start_up_steps_set_the_stores_up)
{
    // Two different offsets inside the ring make it look filled, so the reset has to move both to
    // the first slot and not just make them equal.
    conventional_memory[bios_key_head] = 0x30;
    conventional_memory[bios_key_tail] = 0x24;
    reset_bios_key_buffer();
    EXPECT_EQ(conventional_memory[bios_key_head], 0x1E);
    EXPECT_EQ(conventional_memory[bios_key_tail], 0x1E);
    type_keys("a");
    drop_key_hits();
    // The press and release of a were queued before the drop, so 0 here means that both are gone.
    EXPECT_EQ(read_key_hit(), 0);
    init_scan_queue();
    EXPECT_TRUE(scan_bytes().empty());
    // The byte lies in the queue's storage while the queue counts as empty, so it must not show up
    // in scan_bytes.
    EXPECT_EQ(keyboard.scan_queue[0], 0x81);
}

TEST_F(keyboard_test, special_keys_press_and_release_their_codes)
{
    const std::int32_t codes[] = {key_function(1), key_function(10), key_f11,        key_f12,        key_left,
                                  key_insert,      key_page_down,    key_left_shift, key_right_ctrl, key_right_alt};
    for (const std::int32_t code : codes) {
        SetUp();
        on_special(code, 1);
        // Stops the test here, because front on an empty vector in the next check would be
        // undefined.
        ASSERT_FALSE(held_codes().empty()) << code;
        EXPECT_EQ(held_codes().front(), code) << code;
        on_special(code, 0);
        // Asks for the exact code, without the keypad twin that is_key_held also tries.
        EXPECT_FALSE(held_exactly(code)) << code;
        EXPECT_EQ(key_hit_entries(), (std::vector<key_hit_entry>{{code, 0}, {-code, 0}})) << code;
    }
}

TEST_F(keyboard_test, window_hook_answers_by_event_type)
{
    struct hook_case {
        std::int32_t type;
        std::int32_t a;
        std::int32_t b;
        // The answer is 0 for an event that was handled and -1 for one that was not: an unknown
        // type such as 0 or 7, or type 2 with a code other than Pause or Break.
        std::int32_t result;
        std::int32_t close_requested;
        std::int32_t held;
    };
    const hook_case cases[] = {
        {1, 0, 0, 0, close_by_window, 0},
        {2, key_pause, 1, 0, 0, key_pause},
        {2, key_break, 1, 0, 0, key_break},
        {2, 'a', 1, -1, 0, 0},
        {3, 4, -3, 0, 0, 0},
        {5, 1, 1, 0, 0, '.'},
        // Enter with Ctrl is the line feed it gives under Ctrl (no Ctrl
        // key is held here to turn it back into Enter).
        {6, 0, 1, 0, 0, key_line_feed},
        {0, 0, 0, -1, 0, 0},
        {7, 0, 0, -1, 0, 0},
    };
    for (const auto& c : cases) {
        SetUp();
        EXPECT_EQ(window_event_hook(c.type, c.a, c.b), c.result) << c.type << " " << c.a;
        EXPECT_EQ(runtime_flags.close_requested.load(), c.close_requested) << c.type;
        // A held value of 0 in the table stands for an empty list, since no row expects code 0 to
        // be held.
        EXPECT_EQ(held_codes(), c.held != 0 ? std::vector<std::int32_t>{c.held} : std::vector<std::int32_t>{})
            << c.type << " " << c.a;
    }
}

// The keypad's decimal key arrives as its own window event in every layout:
// with Num Lock it types the point (the key of that character), without it
// it is Delete; its release lets go of what its press held.
TEST_F(keyboard_test, keypad_decimal_key_types_a_point_whatever_the_layout)
{
    struct keypad_case {
        const char* name;
        // Passed as the hook's first argument: 1 when the key types the point, 0 when it acts as
        // Delete.
        std::int32_t types;
        std::vector<bios_entry> bios;
        std::vector<key_hit_entry> hits;
        std::int32_t held_while_down;
    };
    const keypad_case cases[] = {
        {"Num Lock on", 1, {{'.', 0x34}}, {{'.', 0}, {-'.', 0}}, '.'},
        {"Num Lock off", 0, {{0, 0x53}}, {{key_delete, 0}, {-key_delete, 0}}, key_delete},
    };
    for (const auto& c : cases) {
        SetUp();
        EXPECT_EQ(window_event_hook(window_event_keypad_decimal, c.types, 1), 0) << c.name;
        // Checked between press and release, as the finished stores alone would not show which
        // code was held in the meantime.
        EXPECT_EQ(held_codes(), std::vector<std::int32_t>{c.held_while_down}) << c.name;
        EXPECT_EQ(window_event_hook(window_event_keypad_decimal, c.types, -1), 0) << c.name;
        EXPECT_TRUE(held_codes().empty()) << c.name;
        // The release adds nothing to the BIOS ring, so it still holds the one entry of the press.
        EXPECT_EQ(bios_entries(), c.bios) << c.name << ": " << describe(bios_entries());
        EXPECT_EQ(key_hit_entries(), c.hits) << c.name << ": " << describe(key_hit_entries());
    }
}

TEST_F(keyboard_test, on_key_char_takes_the_modifiers_it_is_given)
{
    // No Ctrl key has been pressed here: the modifier bit alone turns character 1 back into the
    // key a.
    on_key_char(1, 1, key_modifier_ctrl);
    EXPECT_EQ(held_codes(), std::vector<std::int32_t>{'a'});
}

TEST_F(keyboard_test, without_installed_modifiers_the_held_ctrl_key_counts)
{
    on_special(key_left_ctrl, 1);
    // Without a third argument the held Ctrl key decides, so character 1 is again taken as Ctrl+A:
    // the ring gets 1, and the key-hit queue gets 97. The releases have to come in this order,
    // with the character's while Ctrl is still down.
    on_key_char(1, 1);
    on_key_char(1, 0);
    on_special(key_left_ctrl, 0);
    EXPECT_EQ(bios_entries(), (std::vector<bios_entry>{{1, 0x1E}}));
    EXPECT_EQ(describe(key_hit_entries()), "100306 97 -97 -100306 ");
}

TEST_F(keyboard_test, every_press_wakes_the_sleep_statement)
{
    key_press(key_left_shift);
    EXPECT_EQ(runtime_flags.sleep_wake.load(), 1);
    // Cleared first, so that the second check can be met by the Pause press alone; the Shift press
    // had already set the flag.
    runtime_flags.sleep_wake.store(0);
    window_event_hook(2, key_pause, 1);
    EXPECT_EQ(runtime_flags.sleep_wake.load(), 1);
}

TEST_F(keyboard_test, negative_codes_change_nothing)
{
    // The key-hit queue writes a release as the negated code, so a press of -97 let through would
    // read as the release of a.
    key_press(-97);
    key_release(-97);
    EXPECT_TRUE(held_codes().empty());
    EXPECT_TRUE(key_hit_entries().empty());
    EXPECT_TRUE(bios_entries().empty());
}

} // namespace
