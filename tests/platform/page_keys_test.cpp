// The page's keyboard events as the page's window library hands them on:
// what freeglut gives for the same key on X11 (characters as XLookupString
// makes them, special-key numbers), and the window events the runtime takes
// itself. One table of keys, each pressed and released.
#include "runtime/platform/web/key_translation_web.h"

#include <GL/freeglut.h>
#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace {

// Feeds keyboard events to translate_page_key and compares the page_event that comes back with the
// values a table row expects. One suite sends each row as a press and then a release with the same
// text and modifiers. The other sends a release that differs from its press and checks the
// release's event. The translator remembers presses between calls, so both fixtures reset it
// before each test, and a press has to be sent before its release. A last test covers the bits
// that held_modifier_bit gives for key codes.
struct page_key_case {
    // Only labels the row in gtest's output, through PrintTo; the translator never gets it.
    const char* name;
    // The physical key, which stays the same whatever the layout types: Digit1 comes with "1" in
    // one row and with "'" in another.
    const char* code;
    // The text the key types, in UTF-8, or the key's name, such as "Enter". The two bytes C3 A9 of
    // latin1_letter have to come out as the single code 0xE9.
    const char* key;
    bool shift;
    bool control;
    bool alt;
    // Needed beside control and alt, because an AltGr row sets all three: KeyC with Ctrl and Alt
    // gives the control character 3, but with this flag too, the text "&" comes through as it is.
    bool alt_graph;
    // What the press gives: none, or the event (the release's is the same
    // with b 0 for keys, -1 for window events).
    bool gives;
    // A row that gives nothing still has to fill this and the two numbers below, but the test
    // moves on before comparing them.
    page_event_kind kind;
    // A character code, a GLUT special-key number or a window event's number, depending on kind.
    // Zero can be a real result: Ctrl+2 expects character 0, so only gives tells whether an event
    // comes.
    std::int32_t a;
    // Compared with the event's b, not its a, and only for window events. It tells variants of one
    // event apart: the keypad's decimal key expects 1 when it types a point or a comma and 0 when
    // it acts as Delete.
    std::int32_t window_a;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of
// page_key_case; without it a failing row would be shown as raw bytes.
void PrintTo(const page_key_case& c, std::ostream* os)
{
    *os << c.name;
}

constexpr page_event_kind character = page_event_kind::character;
constexpr page_event_kind special = page_event_kind::special_key;
// The tests branch on this kind, because its events carry press or release in c, while characters
// and special keys carry it in b.
constexpr page_event_kind window = page_event_kind::window_event;

class page_keys_table : public ::testing::TestWithParam<page_key_case> {
  protected:
    // The translator's state lives outside the fixture, so a fresh fixture object does not clear
    // it. Without the reset, a press whose release was never sent, as when an assertion ends a
    // test early, could change what a later row's release gives.
    void SetUp() override { reset_page_keys(); }
};

// Sends one half of a row; only down differs between the two halves. Whether an event came is
// handed back apart from the event, since the event's fields alone can't show it.
page_event translated(const page_key_case& c, bool down, bool& gave)
{
    // Zeroed so that the returned copy holds defined values even when no event is given.
    page_event e{};
    // The braces fill the key event by position: code, key, down, shift, control, alt, alt_graph.
    // The last five are all bool, so two of them swapped would still compile and test another key
    // combination.
    gave = translate_page_key({c.code, c.key, down, c.shift, c.control, c.alt, c.alt_graph}, e);
    return e;
}

// Traced for ctrl_letter: KeyA with "a" and Ctrl has to give character 1 with b 1 on the press,
// then character 1 with b 0 on the release. For keypad_decimal_point, a and b are the same both
// times and c goes from 1 to -1.
TEST_P(page_keys_table, press_and_release_come_as_freeglut_gives_them)
{
    const page_key_case c = GetParam();
    // The press goes first and nothing is reset in between, because the release is matched to the
    // press the translator has just seen.
    for (const bool down : {true, false}) {
        bool gave = false;
        const page_event e = translated(c, down, gave);
        // An assertion rather than an expectation: when an event is missing or unexpected, its
        // fields mean nothing, so the row ends here, and a failed press leaves the release
        // untried.
        ASSERT_EQ(gave, c.gives) << (down ? "press" : "release");
        // Goes on to the release instead of returning, since a key that gives nothing when pressed
        // has to give nothing when released as well.
        if (!gave) {
            continue;
        }
        EXPECT_EQ(e.kind, c.kind);
        if (c.kind == window) {
            EXPECT_EQ(e.a, c.a);
            EXPECT_EQ(e.b, c.window_a);
            EXPECT_EQ(e.c, down ? 1 : -1);
        } else {
            EXPECT_EQ(e.a, c.a);
            EXPECT_EQ(e.b, down ? 1 : 0);
        }
    }
}

// Rows are filled by position, in the order of the struct's fields. Ctrl with a letter keeps the
// low five bits: 'a' is 0x61 and gives 1, 'm' is 0x6D and gives 13. The digits do not follow that
// rule: '6' is 0x36, whose low five bits are 22, yet 30 is expected. KeyC shows how modifiers
// choose the outcome: alone it is 'c', with Ctrl the break event, with Ctrl and Shift or Ctrl and
// Alt the character 3.
INSTANTIATE_TEST_SUITE_P(
    page_keys, page_keys_table,
    ::testing::Values(
        page_key_case{"digit", "Digit1", "1", false, false, false, false, true, character, '1', 0},
        // Shift's characters come from the layout, not from a US table.
        page_key_case{"shifted_digit_ampersand", "Digit7", "&", true, false, false, false, true, character, '&', 0},
        page_key_case{"shifted_digit_on_another_layout", "Digit1", "'", true, false, false, false, true, character,
                      '\'', 0},
        page_key_case{"letter", "KeyH", "h", false, false, false, false, true, character, 'h', 0},
        page_key_case{"capital_letter", "KeyH", "H", true, false, false, false, true, character, 'H', 0},
        page_key_case{"space", "Space", " ", false, false, false, false, true, character, ' ', 0},
        page_key_case{"minus", "Minus", "-", false, false, false, false, true, character, '-', 0},
        page_key_case{"backspace_is_a_character", "Backspace", "Backspace", false, false, false, false, true, character,
                      8, 0},
        page_key_case{"enter", "Enter", "Enter", false, false, false, false, true, character, 13, 0},
        page_key_case{"keypad_enter", "NumpadEnter", "Enter", false, false, false, false, true, character, 13, 0},
        page_key_case{"tab", "Tab", "Tab", false, false, false, false, true, character, 9, 0},
        page_key_case{"escape", "Escape", "Escape", false, false, false, false, true, character, 27, 0},
        page_key_case{"delete_is_127", "Delete", "Delete", false, false, false, false, true, character, 127, 0},
        page_key_case{"latin1_letter", "Semicolon", "\xC3\xA9", false, false, false, false, true, character, 0xE9, 0},
        page_key_case{"no_latin1_keysym", "KeyE", "\xE2\x82\xAC", false, false, true, false, false, character, 0, 0},
        page_key_case{"dead_key", "Equal", "Dead", false, false, false, false, false, character, 0, 0},
        page_key_case{"alt_letter_is_the_letter", "KeyA", "a", false, false, true, false, true, character, 'a', 0},
        // Ctrl as XLookupString applies it.
        page_key_case{"ctrl_letter", "KeyA", "a", false, true, false, false, true, character, 1, 0},
        page_key_case{"ctrl_shift_letter", "KeyA", "A", true, true, false, false, true, character, 1, 0},
        page_key_case{"ctrl_m_as_on_x11", "KeyM", "m", false, true, false, false, true, character, 13, 0},
        // Enter with Ctrl is the runtime's, as on X11: as a character it
        // would be Ctrl+M's 13.
        page_key_case{"ctrl_enter", "Enter", "Enter", false, true, false, false, true, window, window_event_ctrl_enter,
                      0},
        page_key_case{"ctrl_keypad_enter", "NumpadEnter", "Enter", false, true, false, false, true, window,
                      window_event_ctrl_enter, 0},
        page_key_case{"ctrl_2", "Digit2", "2", false, true, false, false, true, character, 0, 0},
        page_key_case{"ctrl_6", "Digit6", "6", false, true, false, false, true, character, 30, 0},
        page_key_case{"ctrl_8", "Digit8", "8", false, true, false, false, true, character, 127, 0},
        page_key_case{"ctrl_slash", "Slash", "/", false, true, false, false, true, character, 31, 0},
        page_key_case{"ctrl_backspace", "Backspace", "Backspace", false, true, false, false, true, character, 8, 0},
        // The keypad types what the page says it types (Num Lock on).
        page_key_case{"keypad_digit", "Numpad7", "7", false, false, false, false, true, character, '7', 0},
        page_key_case{"keypad_plus", "NumpadAdd", "+", false, false, false, false, true, character, '+', 0},
        page_key_case{"keypad_without_num_lock", "Numpad1", "End", false, false, false, false, true, special,
                      GLUT_KEY_END, 0},
        page_key_case{"keypad_five_without_num_lock", "Numpad5", "Clear", false, false, false, false, true, special,
                      GLUT_KEY_BEGIN, 0},
        page_key_case{"keypad_decimal_point", "NumpadDecimal", ".", false, false, false, false, true, window,
                      window_event_keypad_decimal, 1},
        page_key_case{"keypad_decimal_comma_layout", "NumpadDecimal", ",", false, false, false, false, true, window,
                      window_event_keypad_decimal, 1},
        page_key_case{"keypad_decimal_as_delete", "NumpadDecimal", "Delete", false, false, false, false, true, window,
                      window_event_keypad_decimal, 0},
        page_key_case{"f1", "F1", "F1", false, false, false, false, true, special, GLUT_KEY_F1, 0},
        page_key_case{"f12", "F12", "F12", false, false, false, false, true, special, GLUT_KEY_F12, 0},
        page_key_case{"left", "ArrowLeft", "ArrowLeft", false, false, false, false, true, special, GLUT_KEY_LEFT, 0},
        page_key_case{"page_down", "PageDown", "PageDown", false, false, false, false, true, special,
                      GLUT_KEY_PAGE_DOWN, 0},
        page_key_case{"insert", "Insert", "Insert", false, false, false, false, true, special, GLUT_KEY_INSERT, 0},
        page_key_case{"num_lock", "NumLock", "NumLock", false, false, false, false, true, special, GLUT_KEY_NUM_LOCK,
                      0},
        page_key_case{"left_shift", "ShiftLeft", "Shift", true, false, false, false, true, special, GLUT_KEY_SHIFT_L,
                      0},
        page_key_case{"right_control", "ControlRight", "Control", false, true, false, false, true, special,
                      GLUT_KEY_CTRL_R, 0},
        page_key_case{"left_alt", "AltLeft", "Alt", false, false, true, false, true, special, GLUT_KEY_ALT_L, 0},
        page_key_case{"alt_gr_is_no_alt", "AltRight", "AltGraph", false, false, false, false, false, special, 0, 0},
        page_key_case{"caps_lock_gives_no_key", "CapsLock", "CapsLock", false, false, false, false, false, special, 0,
                      0},
        page_key_case{"meta_gives_no_key", "MetaLeft", "Meta", false, false, false, false, false, special, 0, 0},
        // The runtime's own keys.
        page_key_case{"pause", "Pause", "Pause", false, false, false, false, true, window, window_event_pause_key,
                      pause_key_plain},
        page_key_case{"ctrl_pause_is_break", "Pause", "Cancel", false, true, false, false, true, window,
                      window_event_pause_key, pause_key_break},
        page_key_case{"ctrl_c_is_break", "KeyC", "c", false, true, false, false, true, window, window_event_pause_key,
                      pause_key_break},
        page_key_case{"c", "KeyC", "c", false, false, false, false, true, character, 'c', 0},
        page_key_case{"ctrl_shift_c_is_a_control_character", "KeyC", "C", true, true, false, false, true, character, 3,
                      0},
        page_key_case{"ctrl_alt_c", "KeyC", "c", false, true, true, false, true, character, 3, 0},
        // AltGr as Windows reports it, with Ctrl and Alt: the layout's
        // character (a Hungarian AltGr+C), untouched by Ctrl.
        page_key_case{"alt_gr_character", "KeyC", "&", false, true, true, true, true, character, '&', 0},
        page_key_case{"alt_gr_at_sign", "KeyV", "@", false, true, true, true, true, character, '@', 0}));

// A release that comes with other modifiers or another lock state than its
// press still matches the press.
struct release_case {
    const char* name;
    // Its down flag is written by hand in each row and has to be true here and false in release.
    page_key_event press;
    page_key_event release;
    // This and the two numbers describe the release's event; of the press it is only required that
    // it gives one.
    page_event_kind kind;
    // The release keeps its press's kind but not always its code: c pressed alone and released
    // with Ctrl expects character 3, and not the break event that pressing Ctrl+C gives.
    std::int32_t a;
    // For a character, 0 marks the release. For a window event it is the variant fixed by the
    // press: the keypad's decimal key pressed as "," and released as "Delete" expects 1, though
    // pressed as "Delete" it would give 0.
    std::int32_t b;
};

void PrintTo(const release_case& c, std::ostream* os)
{
    *os << c.name;
}

class page_key_releases : public ::testing::TestWithParam<release_case> {
  protected:
    // Starts each case with no press remembered, so the release can only be matched to the press
    // of its own row.
    void SetUp() override { reset_page_keys(); }
};

TEST_P(page_key_releases, match_their_press)
{
    const release_case c = GetParam();
    page_event e{};
    ASSERT_TRUE(translate_page_key(c.press, e));
    // Overwrites the press's event in e, so the checks below see the release alone.
    ASSERT_TRUE(translate_page_key(c.release, e));
    EXPECT_EQ(e.kind, c.kind);
    EXPECT_EQ(e.a, c.a);
    EXPECT_EQ(e.b, c.b);
}

INSTANTIATE_TEST_SUITE_P(page_keys, page_key_releases,
                         ::testing::Values(release_case{"break_c_released_after_ctrl",
                                                        {"KeyC", "c", true, false, true, false, false},
                                                        {"KeyC", "c", false, false, false, false, false},
                                                        window,
                                                        window_event_pause_key,
                                                        pause_key_break},
                                           release_case{"letter_c_released_with_ctrl",
                                                        {"KeyC", "c", true, false, false, false, false},
                                                        {"KeyC", "c", false, false, true, false, false},
                                                        character,
                                                        3,
                                                        0},
                                           release_case{"break_released_after_ctrl",
                                                        {"Pause", "Cancel", true, false, true, false, false},
                                                        {"Pause", "Pause", false, false, false, false, false},
                                                        window,
                                                        window_event_pause_key,
                                                        pause_key_break},
                                           release_case{"decimal_point_released_after_num_lock_went_off",
                                                        {"NumpadDecimal", ",", true, false, false, false, false},
                                                        {"NumpadDecimal", "Delete", false, false, false, false, false},
                                                        window,
                                                        window_event_keypad_decimal,
                                                        1}));

// The lookup goes by code, not by key text, because the text "Shift" is the same for both sides
// while the codes tell left from right.
TEST(page_keys, modifier_codes_have_their_held_bits)
{
    EXPECT_EQ(held_modifier_bit("ShiftLeft"), held_left_shift);
    EXPECT_EQ(held_modifier_bit("ShiftRight"), held_right_shift);
    EXPECT_EQ(held_modifier_bit("ControlLeft"), held_left_control);
    EXPECT_EQ(held_modifier_bit("ControlRight"), held_right_control);
    EXPECT_EQ(held_modifier_bit("AltLeft"), held_left_alt);
    EXPECT_EQ(held_modifier_bit("AltRight"), held_right_alt);
    EXPECT_EQ(held_modifier_bit("ScrollLock"), held_scroll_lock);
    // A key that is no modifier has no bit; the 0 would leave a mask unchanged when combined with
    // it by OR.
    EXPECT_EQ(held_modifier_bit("KeyA"), 0U);
}

} // namespace
