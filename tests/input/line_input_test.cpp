// Line input on the start-up text page, driven through the BIOS buffer.
#include "runtime/base/errors.h"
#include "runtime/base/runtime_alloc.h"
#include "runtime/base/runtime_flags.h"
#include "runtime/base/shared_memory.h"
#include "runtime/display/frame_producer.h"
#include "runtime/input/input_reset.h"
#include "runtime/input/key_stores.h"
#include "runtime/input/keyboard.h"
#include "runtime/input/line_cursor.h"
#include "runtime/input/line_input.h"
#include "runtime/platform/platform.h"
#include "runtime/screen/images.h"
#include "runtime/screen/text_output.h"
#include "runtime/strings/rt_string.h"
#include "tests/input/line_driver.h"
#include "tests/support/deadline.h"
#include "tests/support/screen_fixture.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

// The low bits of a type hold the width in bits and flag bits add the kind. A width with no flag,
// as in these three, means a signed integer.
constexpr std::uint32_t type_int16 = 16;
constexpr std::uint32_t type_int32 = 32;
constexpr std::uint32_t type_int64 = 64;
constexpr std::uint32_t type_uint8 = input_type_unsigned | 8;
constexpr std::uint32_t type_double = input_type_floating | 64;
constexpr std::uint32_t type_string = input_type_string;

key_events special(std::int32_t glut_key)
{
    // The up event follows the down event so that the key is not left held. The driver waits for
    // room in the ring for the down event alone.
    return {{key_event_kind::special_down, glut_key, 0}, {key_event_kind::special_up, glut_key, 0}};
}

// Tests share one pattern: print the prompt, bind variables with read_into, run the line, then
// look at the variable and the page. The prompt fills columns 1 and 2, so typed text starts in
// column 3 and a line of k characters that fits on row 1 leaves the cursor in column k + 3.
class line_input_test : public screen_test {
  protected:
    // Table-driven tests call this again before each case with no TearDown between, so it has to
    // give a fresh page and fresh input state by itself.
    void SetUp() override
    {
        // The tests start threads, and the threadsafe style runs the test program anew for a death
        // test instead of carrying on from a plain fork.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        set_up_screen(reset_input_layer);
        // line_editor is global, so a test that changes the wait, as the stop request test does,
        // gets it put back here for the next one.
        line_editor.key_wait_ms = 0;
    }
    void TearDown() override
    {
        reset_runtime_alloc();
        reset_keyboard();
        reset_line_input();
    }

    static void prompt() { print_string(test_string("? "), 0); }

    // Binds variable i, counted from 1, for the next line_input. The target is an untyped pointer
    // that type alone explains: an rt_string for a string type, number storage of the stated width
    // otherwise. It must stay alive until the line has ended.
    static void read_into(std::int32_t i, std::uint32_t type, void* target)
    {
        line_editor.input_types[static_cast<std::size_t>(i)] = type;
        line_editor.input_targets[static_cast<std::size_t>(i)] = target;
    }

    static float read_single(const key_events& keys, std::int32_t newline = 0)
    {
        // A nonzero start shows that the variable was really written when the line gives 0, as a
        // bare Enter does.
        float value = 123.0F;
        prompt();
        read_into(1, input_type_single, &value);
        run_line_input(keys, 1, newline);
        return value;
    }

    // The variable starts as "old", so a bare Enter has to empty it to pass. The result is built
    // from data and len, which keeps control characters such as Escape in the compared text.
    static std::string read_string(const key_events& keys, std::uint32_t type = type_string)
    {
        rt_string* variable = string_new(0, 0);
        string_assign(variable, test_string("old"));
        prompt();
        read_into(1, type, variable);
        run_line_input(keys, 1, 0);
        return {reinterpret_cast<const char*>(variable->data), static_cast<std::size_t>(variable->len)};
    }

    static const image_record& page() { return destination_record(); }
    // Trailing blanks do not show in the result: after the prompt "? " and a bare Enter, the
    // expected row is "?".
    static std::string row(std::int32_t r) { return page_row(destination(), r); }
};

// row is the whole of page row 1 with the prompt, and column is the cursor's 1-based column once
// the line has ended. For 1990 that is 2 prompt columns + 4 digits + 1 = 7.
struct single_case {
    const char* name;
    key_events keys;
    std::string row;
    float value;
    std::int16_t column;
};

TEST_F(line_input_test, single_precision_lines_refuse_bad_keystrokes_at_once)
{
    const single_case cases[] = {
        {"empty Enter gives 0", keys_of("\r"), "?", 0.0F, 3},
        {"1990", keys_of("1990\r"), "? 1990", 1990.0F, 7},
        {"a letter is taken back", keys_of("19a\r"), "? 19", 19.0F, 5},
        {"a space is taken back", keys_of("19 \r"), "? 19", 19.0F, 5},
        {"a comma is taken back", keys_of("19,\r"), "? 19", 19.0F, 5},
        {"a second point is taken back", keys_of("1.5.\r"), "? 1.5", 1.5F, 6},
        {"5E3", keys_of("5E3\r"), "? 5E3", 5000.0F, 6},
        {"an exponent of zero", keys_of("5E0\r"), "? 5E0", 5.0F, 6},
        {"a negative exponent of zero", keys_of("5E-0\r"), "? 5E-0", 5.0F, 7},
        {"a fraction with an exponent of zero", keys_of("1.5e0\r"), "? 1.5e0", 1.5F, 8},
        {"a second zero of the exponent is refused", keys_of("5E00\r"), "? 5E0", 5.0F, 6},
        {"D is no exponent of a single", keys_of("5D3\r"), "? 53", 53.0F, 5},
        {"an unfinished exponent", keys_of("7E\r"), "? 7E", 7.0F, 5},
        {"a leading + is refused", keys_of("+5\r"), "? 5", 5.0F, 4},
        {"a leading - is accepted", keys_of("-5\r"), "? -5", -5.0F, 5},
        {"-0", keys_of("-0\r"), "? -0", 0.0F, 5},
        {"00 is refused at the second digit", keys_of("00\r"), "? 0", 0.0F, 4},
        {"05 is refused at the second digit", keys_of("05\r"), "? 0", 0.0F, 4},
        {"a quoted number", keys_of("\"5\"\r"), "? \"5\"", 5.0F, 6},
        {"nothing after the closing mark", keys_of("\"5\"x\r"), "? \"5\"", 5.0F, 6},
        {"one variable refuses every comma", keys_of("5,6\r"), "? 56", 56.0F, 5},
        {"Backspace after 1990", keys_of("1990\b\r"), "? 199", 199.0F, 6},
        {"Backspace on an empty line", keys_of("\b\r"), "?", 0.0F, 3},
        {"Tab spaces are refused one by one", keys_of("123\t\r"), "? 123", 123.0F, 6},
        {"Escape is an ordinary, refused character", keys_of("1\x1b\r"), "? 1", 1.0F, 4},
        {"control keys are ignored",
         keys_of("1\n\x0b\x0c\x1c\x1d\x1e\x1f"
                 "2\r"),
         "? 12", 12.0F, 5},
        {"the bell is not part of the line", keys_of("1\a2\r"), "? 12", 12.0F, 5},
        {"arrows, Home, End, Delete and F1 do nothing",
         keys_of("4") + special(glut_key_left) + special(glut_key_home) + special(glut_key_end) + keys_of("\x7f") +
             special(glut_key_f1) + keys_of("2\r"),
         "? 42", 42.0F, 5},
        {"Insert does nothing to the line", keys_of("4") + special(glut_key_insert) + keys_of("2\r"), "? 42", 42.0F, 5},
        {"Ctrl+M ends the line as Enter does", keys_of("1990") + holding(glut_key_ctrl_l, typed(13, key_modifier_ctrl)),
         "? 1990", 1990.0F, 7},
        {"Ctrl+Enter is a line feed, which does nothing",
         keys_of("19") + holding(glut_key_ctrl_l, ctrl_enter()) + keys_of("90\r"), "? 1990", 1990.0F, 7},
    };
    for (const auto& c : cases) {
        SetUp();
        SCOPED_TRACE(c.name);
        const float value = read_single(c.keys);
        EXPECT_EQ(row(1), c.row) << c.name;
        EXPECT_EQ(value, c.value) << c.name;
        EXPECT_EQ(page().cursor_column.load(), c.column) << c.name;
        EXPECT_EQ(page().cursor_row.load(), 1) << c.name;
        EXPECT_EQ(bios_key_count(), 0) << c.name;
    }
}

// Typed one key at a time, the smallest single is taken to its last digit; a
// value below it loses the key that takes it there.
TEST_F(line_input_test, the_smallest_single_is_taken_and_anything_below_it_refused_key_by_key)
{
    constexpr float smallest = std::numeric_limits<float>::denorm_min();
    const single_case cases[] = {
        {"1401298E-51", keys_of("1401298E-51\r"), "? 1401298E-51", smallest, 14},
        {"14012985E-52", keys_of("14012985E-52\r"), "? 14012985E-52", smallest, 15},
        {"1E-45", keys_of("1E-45\r"), "? 1E-45", smallest, 8},
        {"1401297E-51 loses its last 1", keys_of("1401297E-51\r"), "? 1401297E-5", 14.01297F, 13},
        {"1.0E-45 loses its 5", keys_of("1.0E-45\r"), "? 1.0E-4", 1.0E-4F, 9},
        {"1401298E-52 loses its 2", keys_of("1401298E-52\r"), "? 1401298E-5", 14.01298F, 13},
        {"1401298E-51 then a digit loses the digit", keys_of("1401298E-510\r"), "? 1401298E-51", smallest, 14},
    };
    for (const auto& c : cases) {
        SetUp();
        SCOPED_TRACE(c.name);
        const float value = read_single(c.keys);
        EXPECT_EQ(row(1), c.row) << c.name;
        EXPECT_EQ(value, c.value) << c.name;
        EXPECT_EQ(page().cursor_column.load(), c.column) << c.name;
    }
}

// The first run is the reference page with 19 alone. The second types an x that is refused, and
// has to end with the same cells, not just the same visible text.
TEST_F(line_input_test, a_refused_keystroke_leaves_the_page_as_it_was)
{
    read_single(keys_of("19\r"));
    const std::string typed_only = page_cell_dump(destination());
    SetUp();
    read_single(keys_of("19x\r"));
    EXPECT_EQ(page_cell_dump(destination()), typed_only);
    // A refusal in the middle of a row must not leave a line break waiting, or the next output
    // would start on a new row.
    EXPECT_EQ(page().pending_newline.load(), 0);
}

// With newline 0 the cursor stays behind the text, in column 2 + 2 + 1 = 5 of row 1. With 1 it
// goes to the start of row 2.
TEST_F(line_input_test, enter_moves_to_the_next_line_only_when_asked)
{
    read_single(keys_of("12\r"), 1);
    EXPECT_EQ(page().cursor_column.load(), 1);
    EXPECT_EQ(page().cursor_row.load(), 2);
    SetUp();
    read_single(keys_of("12\r"), 0);
    EXPECT_EQ(page().cursor_column.load(), 5);
    EXPECT_EQ(page().cursor_row.load(), 1);
}

TEST_F(line_input_test, minus_zero_is_stored_as_a_zero)
{
    const float value = read_single(keys_of("-0\r"));
    // Floating-point comparison finds -0 equal to 0, so this accepts a zero of either sign.
    EXPECT_EQ(value, 0.0F);
}

struct two_case {
    const char* name;
    std::string keys;
    std::string row;
    float first;
    float second;
};

TEST_F(line_input_test, two_numeric_variables_split_at_the_comma)
{
    const two_case cases[] = {
        {"one field leaves the second cleared", "5\r", "? 5", 5.0F, 0.0F},
        {"two fields", "5,7\r", "? 5,7", 5.0F, 7.0F},
        {"a second comma is refused", "5,7,8\r", "? 5,78", 5.0F, 78.0F},
        {"an empty first field", ",7\r", "? ,7", 0.0F, 7.0F},
        // The field goes empty (and its variable to 0) before its comma can
        // be taken back, so the second variable ends as if never typed.
        {"Backspace over the second field and its comma", "5,7\b\b\r", "? 5", 5.0F, 0.0F},
        {"Backspace over the comma, then a new digit", "5,7\b\b3\r", "? 53", 53.0F, 0.0F},
        {"a comma inside quotes is an ordinary character", "\"1,2\"\r", "? \"12\"", 12.0F, 0.0F},
    };
    for (const auto& c : cases) {
        SetUp();
        SCOPED_TRACE(c.name);
        float a = 99.0F;
        float b = 99.0F;
        prompt();
        read_into(1, input_type_single, &a);
        read_into(2, input_type_single, &b);
        run_line_input(keys_of(c.keys), 2, 0);
        EXPECT_EQ(row(1), c.row) << c.name;
        EXPECT_EQ(a, c.first) << c.name;
        EXPECT_EQ(b, c.second) << c.name;
    }
}

TEST_F(line_input_test, two_string_variables_end_as_if_the_deleted_field_was_never_typed)
{
    rt_string* first = string_new(0, 0);
    rt_string* second = string_new(0, 0);
    // The old text makes the empty result meaningful, as a string that was empty from the start
    // would pass without being cleared.
    string_assign(second, test_string("old"));
    prompt();
    read_into(1, type_string, first);
    read_into(2, type_string, second);
    // The first Backspace removes the b and the second the comma, so Enter finds a line with the
    // single field a.
    run_line_input(keys_of("a,b\b\b\r"), 2, 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(first->data), static_cast<std::size_t>(first->len)), "a");
    EXPECT_EQ(second->len, 0);
}

struct string_case {
    const char* name;
    std::string keys;
    std::uint32_t type;
    std::string value;
};

TEST_F(line_input_test, string_fields_take_quotes_commas_and_control_characters_as_the_rules_say)
{
    const string_case cases[] = {
        {"plain text", "abc\r", type_string, "abc"},
        {"empty Enter empties the variable", "\r", type_string, ""},
        {"a comma with one variable is refused", "a,b\r", type_string, "ab"},
        {"a comma inside quotes is kept", "\"a,b\"\r", type_string, "a,b"},
        {"nothing may follow the closing mark", "\"ab\"c\r", type_string, "ab"},
        {"a mark inside a field is ordinary", "a\"b\r", type_string, "a\"b"},
        {"two marks make an empty field", "\"\"\r", type_string, ""},
        {"the second of two marks closes the field", "\"\"x\r", type_string, ""},
        {"Escape is accepted", "a\x1b\r", type_string, "a\x1b"},
        {"Tab after three characters gives five spaces", "abc\t\r", type_string, "abc     "},
        {"Tab on an empty line gives eight spaces", "\tx\r", type_string, "        x"},
        {"Backspace", "abc\b\r", type_string, "ab"},
        {"whole-line mode keeps commas and quotes", "a,\"b\"c\r", type_string | input_type_whole_line, "a,\"b\"c"},
    };
    for (const auto& c : cases) {
        SetUp();
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read_string(keys_of(c.keys), c.type), c.value) << c.name;
    }
}

// The limit works key by key: the d would be a fourth character in a string of 3, so it is refused
// and disappears from the page as well.
TEST_F(line_input_test, a_fixed_length_string_refuses_a_longer_field_and_is_cleared_to_spaces)
{
    // The string works directly on this array, so the test reads the result from the array and not
    // through the variable.
    std::uint8_t storage[3] = {'o', 'l', 'd'};
    rt_string* variable = string_new_fixed(storage, 3, 0);
    prompt();
    read_into(1, type_string, variable);
    run_line_input(keys_of("abcd\r"), 1, 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(storage), 3), "abc");
    EXPECT_EQ(row(1), "? abc");

    SetUp();
    std::uint8_t other[3] = {'o', 'l', 'd'};
    variable = string_new_fixed(other, 3, 0);
    prompt();
    read_into(1, type_string, variable);
    run_line_input(keys_of("\r"), 1, 0);
    // A fixed string keeps its length, so an empty line fills all 3 bytes with spaces instead of
    // setting the length to 0.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(other), 3), "   ");
}

// value is 64 bits wide so that one table can hold the results of all the widths, signed and
// unsigned.
struct integer_case {
    const char* name;
    std::string keys;
    std::uint32_t type;
    std::int64_t value;
    std::string row;
};

// The range is tested after each key, so a number that is too large loses its last digit and not
// the whole line. 32768 passes as 3276 and fails at the 8, which leaves 3276. A refused sign or
// point goes the same way: -1 becomes 1 for an unsigned byte and 1.5 becomes 15 for an integer.
TEST_F(line_input_test, integer_variables_take_the_range_of_their_width)
{
    const integer_case cases[] = {
        {"int16 upper limit", "32767\r", type_int16, 32767, "? 32767"},
        {"int16 one past", "32768\r", type_int16, 3276, "? 3276"},
        {"int16 lower limit", "-32768\r", type_int16, -32768, "? -32768"},
        {"int16 one below", "-32769\r", type_int16, -3276, "? -3276"},
        {"uint8 refuses the minus", "-1\r", type_uint8, 1, "? 1"},
        {"uint8 one past", "256\r", type_uint8, 25, "? 25"},
        {"int32 hexadecimal", "&HFF\r", type_int32, 255, "? &HFF"},
        {"int64 upper limit", "9223372036854775807\r", type_int64, INT64_MAX, "? 9223372036854775807"},
        {"a point is refused", "1.5\r", type_int32, 15, "? 15"},
    };
    for (const auto& c : cases) {
        SetUp();
        // Variables of all widths are stored at the start of these 8 bytes. The repeating pattern
        // shows afterwards which bytes were left alone.
        std::int64_t value = 0x5A5A5A5A5A5A5A5A;
        prompt();
        read_into(1, c.type, &value);
        run_line_input(keys_of(c.keys), 1, 0);
        const std::uint32_t width = c.type & input_type_width_mask;
        std::int64_t stored = 0;
        // The cast keeps the low-order bytes, which on a little-endian machine are those at the
        // address given to read_into. The signed casts extend the sign, so an int16 of -32768
        // compares equal to the 64-bit value in the table.
        switch (width) {
        case 8:
            stored = static_cast<std::uint8_t>(value);
            break;
        case 16:
            stored = static_cast<std::int16_t>(value);
            break;
        case 32:
            stored = static_cast<std::int32_t>(value);
            break;
        default:
            stored = value;
            break;
        }
        EXPECT_EQ(stored, c.value) << c.name;
        EXPECT_EQ(row(1), c.row) << c.name;
        // A 64-bit variable has no bytes left over, and shifting a 64-bit value by 64 is undefined
        // in C++.
        if (width < 64) {
            // Only the variable's own bytes are written.
            EXPECT_EQ(static_cast<std::uint64_t>(value) >> width, 0x5A5A5A5A5A5A5A5AULL >> width) << c.name;
        }
    }
}

// The flag holds back the store and not the checks: the x is refused as for any int32, while the 5
// that was accepted never reaches the variable.
TEST_F(line_input_test, a_never_written_integer_keeps_its_value)
{
    std::int32_t value = 77;
    prompt();
    read_into(1, type_int32 | input_type_not_written, &value);
    run_line_input(keys_of("5x\r"), 1, 0);
    EXPECT_EQ(value, 77);
    EXPECT_EQ(row(1), "? 5") << "the field is still tested";
}

// The exponent letter depends on the type. For a double 1D3 is 1 x 10^3 = 1000, whereas a single
// refuses the D and would read 13.
TEST_F(line_input_test, a_double_reads_d_as_its_exponent_letter)
{
    double value = 1.0;
    prompt();
    read_into(1, type_double, &value);
    run_line_input(keys_of("1D3\r"), 1, 0);
    EXPECT_EQ(value, 1000.0);
    EXPECT_EQ(row(1), "? 1D3") << "the line shows what was typed";
}

TEST_F(line_input_test, the_256th_character_is_ignored_without_echo)
{
    // One character more than a line can hold. It is dropped without ending the line, so the Enter
    // that follows is still needed and still works.
    const std::string line(256, 'x');
    const std::string text = read_string(keys_of(line + "\r"));
    EXPECT_EQ(text, std::string(255, 'x'));
    // "? " and 255 characters: rows 1 to 3 full, 17 on row 4.
    EXPECT_EQ(row(1), "? " + std::string(78, 'x'));
    EXPECT_EQ(row(3), std::string(80, 'x'));
    EXPECT_EQ(row(4), std::string(17, 'x'));
    // Prompt and text take 2 + 255 = 257 cells, which is 3 rows of 80 and 17 more, so the cursor
    // stands in column 18.
    EXPECT_EQ(page().cursor_column.load(), 18);
    EXPECT_EQ(page().cursor_row.load(), 4);
}

TEST_F(line_input_test, backspace_at_a_wrap_keeps_the_deferred_line_break)
{
    // 79 characters after "? " wrap once; Backspace brings the line back to
    // the last column, and the next character must start the next row.
    const std::string expected = read_string(keys_of(std::string(78, 'y') + "z\r"));
    // This is the reference: the same final line typed straight through, with the z going to row 2
    // and no Backspace used.
    const std::string expected_page = page_cell_dump(destination());
    SetUp();
    const std::string text = read_string(keys_of(std::string(79, 'y') + "\bz\r"));
    EXPECT_EQ(text, expected);
    EXPECT_EQ(page_cell_dump(destination()), expected_page);
    EXPECT_EQ(row(1), "? " + std::string(78, 'y'));
    EXPECT_EQ(row(2), "z");
}

TEST_F(line_input_test, a_refusal_at_the_last_column_keeps_the_deferred_line_break)
{
    rt_string* first = string_new(0, 0);
    rt_string* second = string_new(0, 0);
    prompt();
    read_into(1, type_string, first);
    read_into(2, type_string, second);
    // A quoted field that ends in column 80; the refused character after the
    // closing mark is taken back, and the comma must go to the next row.
    run_line_input(keys_of("\"" + std::string(76, 'q') + "\"r,s\r"), 2, 0);
    // The two marks and 76 letters are 78 characters, which fill columns 3 to 80 exactly.
    EXPECT_EQ(row(1), "? \"" + std::string(76, 'q') + "\"");
    EXPECT_EQ(row(2), ",s");
    // The marks are shown on the page but are not part of the value, so 76 is expected and not 78.
    EXPECT_EQ(first->len, 76);
    EXPECT_EQ(second->len, 1);
}

TEST_F(line_input_test, a_wrapped_and_scrolled_line_is_redrawn_from_the_snapshot)
{
    // Sets the cursor fields directly to put a marker text on row 23 and then start the line on
    // row 24. If a scroll were not undone, the marker would be found one row higher.
    auto start_on_row_24 = [] {
        image_record& p = destination_record();
        p.cursor_row = 23;
        p.cursor_column = 1;
        print_string(test_string("row 23 text"), 0);
        p.cursor_row = 24;
        p.cursor_column = 1;
    };
    start_on_row_24();
    // The reference run stops at 78 characters, which with the prompt fill row 24 without
    // wrapping, so the page does not scroll.
    const std::string direct = read_string(keys_of(std::string(78, 'w') + "\r"));
    const std::string direct_page = page_cell_dump(destination());
    SetUp();
    start_on_row_24();
    // The 79th character wraps below the scroll region and scrolls it; the
    // Backspace redraw undoes the scroll.
    const std::string redrawn = read_string(keys_of(std::string(79, 'w') + "\b\r"));
    EXPECT_EQ(redrawn, direct);
    EXPECT_EQ(page_cell_dump(destination()), direct_page);
    EXPECT_EQ(row(23), "row 23 text");
    EXPECT_EQ(row(24), "? " + std::string(78, 'w'));
}

TEST_F(line_input_test, the_finish_restores_the_page_state_and_frees_the_copies)
{
    destination_record().cursor_visible = 0;
    set_source(1);
    const std::int32_t source = get_source();
    ASSERT_NE(source, get_destination());
    float value = 0.0F;
    prompt();
    read_into(1, input_type_single, &value);
    run_line_input(keys_of("7\r"), 1, 1);
    const auto& li = line_editor;
    EXPECT_EQ(destination_record().cursor_visible.load(), 0);
    EXPECT_EQ(get_source(), source);
    EXPECT_EQ(image_at(-li.snapshot).in_use, 0);
    EXPECT_EQ(image_at(-li.scratch_page).in_use, 0);
    EXPECT_EQ(screen_frames.auto_refresh.load(), refresh_on);
    EXPECT_EQ(li.accepted, nullptr);
}

TEST_F(line_input_test, with_auto_refresh_off_the_finish_waits_for_one_more_frame)
{
    screen_frames.auto_refresh.store(refresh_off);
    // The pacing thread's part: once the statement asks for one more frame,
    // a run of the producer, which turns auto-refresh off and wakes it.
    bool asked = false;
    std::thread producer([&asked] {
        asked = holds_within([] { return screen_frames.auto_refresh.load() == refresh_once_more; });
        produce_frame();
    });
    const float value = read_single(keys_of("3\r"));
    producer.join();
    EXPECT_TRUE(asked) << "the statement did not ask for one more frame";
    EXPECT_EQ(value, 3.0F);
    EXPECT_EQ(screen_frames.auto_refresh.load(), refresh_off);
}

TEST_F(line_input_test, a_stop_request_ends_the_wait_and_restores_nothing)
{
    screen_frames.auto_refresh.store(5);
    set_source(1);
    destination_record().cursor_visible = 0;
    float value = 0.0F;
    prompt();
    read_into(1, input_type_single, &value);
    std::thread typist([] {
        // Once the 3 has been read, the 1 and the 2 have been handled.
        play(keys_of("12"));
        const bool read = holds_within([] { return bios_key_count() == 0; });
        play(keys_of("3"));
        holds_within([] { return bios_key_count() == 0; });
        // Also when the statement never read its keys: it must not hang.
        EXPECT_TRUE(read) << "the statement did not read its keys";
        raise_stop_request();
    });
    line_input(1, 1);
    typist.join();
    EXPECT_TRUE(value == 12.0F || value == 123.0F) << value;
    EXPECT_EQ(destination_record().cursor_visible.load(), 1);
    EXPECT_EQ(get_source(), get_destination());
    EXPECT_EQ(screen_frames.auto_refresh.load(), refresh_on);
    EXPECT_EQ(image_at(-line_editor.snapshot).in_use, 1) << "the page copies are left as they are";
}

// The keys are put in the ring before the call and no second thread runs, since the statement must
// return without reading. Both the 1 and the Enter have to be there afterwards, and error 6 must
// still be the pending one.
TEST_F(line_input_test, a_pending_error_makes_the_statement_do_nothing)
{
    float value = 5.0F;
    type_keys("1\r");
    raise_error(6);
    read_into(1, input_type_single, &value);
    line_input(1, 1);
    EXPECT_EQ(value, 5.0F);
    EXPECT_EQ(bios_key_count(), 2);
    EXPECT_EQ(runtime_flags.pending_error.load(), 6U);
}

TEST_F(line_input_test, bad_arguments_raise_illegal_function_call)
{
    // target tells whether the variables get a real address or a null pointer.
    struct bad_case {
        const char* name;
        std::int32_t n;
        std::uint32_t type;
        bool target;
    };
    const bad_case cases[] = {
        {"no variables", 0, input_type_single, true},
        {"too many variables", line_input_max_variables + 1, input_type_single, true},
        {"no target", 1, input_type_single, false},
        {"a floating width the kinds lack", 1, input_type_floating | 16, true},
        {"an integer width the kinds lack", 1, 12, true},
    };
    for (const auto& c : cases) {
        SetUp();
        float value = 5.0F;
        // Slots 1 up to the limit are loaded alike, so the cases with a good type and target are
        // refused for their n.
        for (std::int32_t i = 1; i <= line_input_max_variables; ++i) {
            read_into(i, c.type, c.target ? &value : nullptr);
        }
        // No keys are waiting, so the arguments must be refused before the first read. The
        // variable keeps its 5 because nothing is stored.
        line_input(c.n, 1);
        EXPECT_EQ(runtime_flags.pending_error.load(), 5U) << c.name;
        EXPECT_EQ(value, 5.0F) << c.name;
    }
}

TEST_F(line_input_test, a_failed_snapshot_is_critical_error_16)
{
    // The critical error ends the process, so the call runs in a child, where the armed allocation
    // failure stays too. The message is matched as a regular expression, hence the escaped
    // brackets.
    EXPECT_EXIT(
        {
            float value = 0.0F;
            read_into(1, input_type_single, &value);
            fail_allocation_after(1);
            line_input(1, 1);
        },
        ::testing::ExitedWithCode(0), "\\[Critical Error #16\\] Out of memory");
}

TEST_F(line_input_test, a_failed_scratch_page_is_critical_error_17)
{
    // Count the allocations one page copy takes, then let the second copy fail.
    const std::int64_t before = runtime_allocations.count.load();
    // The probe copies the same page that line_input will copy, so it takes as many allocations as
    // the snapshot will.
    const std::int32_t probe = copy_image(get_destination(), 0, 0);
    const std::int64_t per_copy = runtime_allocations.count.load() - before;
    free_image(probe, 1);
    // With 0 here, per_copy + 1 would be 1, and the failure would hit the snapshot as in the test
    // above instead of the scratch page.
    ASSERT_GT(per_copy, 0);
    EXPECT_EXIT(
        {
            float value = 0.0F;
            read_into(1, input_type_single, &value);
            fail_allocation_after(per_copy + 1);
            line_input(1, 1);
        },
        ::testing::ExitedWithCode(0), "\\[Critical Error #17\\] Out of memory");
}

// split_last_field gets the line as bytes and a length, so no page or key is needed here. It is
// also used on unfinished lines: a quoted field without its closing mark is accepted, while a
// comma too many or a character after the closing mark is not.
TEST(line_split_test, the_last_field_of_a_line)
{
    // In field, index is the variable counted from 1, start is the 0-based offset of the text
    // behind an opening mark, and length leaves the marks out. For "ab",c the comma is at offset
    // 4, so the last field is variable 2, start 5, length 1.
    struct split_case {
        const char* line;
        std::int32_t n;
        bool whole_line;
        bool ok;
        last_field field;
    };
    // clang-format off
    const split_case cases[] = {
        {"", 1, false, true, {1, 0, 0}},
        {"12", 1, false, true, {1, 0, 2}},
        {"1,2", 1, false, false, {}},
        {"1,2", 2, false, true, {2, 2, 1}},
        {"1,", 2, false, true, {2, 2, 0}},
        {"1,2,", 2, false, false, {}},
        {"\"a,b\"", 1, false, true, {1, 1, 3}},
        {"\"a,b", 1, false, true, {1, 1, 3}},
        {"\"ab\"c", 1, false, false, {}},
        {"\"ab\",c", 2, false, true, {2, 5, 1}},
        {"a\"b\"", 1, false, true, {1, 0, 4}},
        {"\"\"", 1, false, true, {1, 1, 0}},
        {"\"\"\"", 1, false, false, {}},
        {"x,\"y", 2, false, true, {2, 3, 1}},
        {"a,\"b\"c", 1, true, true, {1, 0, 6}},
        {",,", 3, false, true, {3, 2, 0}},
    };
    // clang-format on
    for (const auto& c : cases) {
        last_field f;
        const auto* line = reinterpret_cast<const std::uint8_t*>(c.line);
        const bool ok = split_last_field(line, static_cast<std::int32_t>(std::strlen(c.line)), c.n, c.whole_line, &f);
        EXPECT_EQ(ok, c.ok) << c.line;
        // The field is compared for accepted lines alone; the entries of refused lines leave it
        // empty.
        if (ok && c.ok) {
            EXPECT_EQ(f.index, c.field.index) << c.line;
            EXPECT_EQ(f.start, c.field.start) << c.line;
            EXPECT_EQ(f.length, c.field.length) << c.line;
        }
    }
}

// A graphics image as the destination page, its pixels all 0.
std::int32_t graphics_destination(std::int32_t mode)
{
    const std::int32_t handle = new_image(32, 32, mode, 1);
    set_destination(handle);
    image_record& r = destination_record();
    // Column 2, row 2 keeps the cell away from the image corner, so a wrong offset shows. With the
    // 16-pixel font this row is y 16-31, the last one that fits into 32 lines.
    r.cursor_column = 2;
    r.cursor_row = 2;
    return handle;
}

// The index counts pixels and not bytes, so a 32-bit image is cast before it is indexed. In an
// image 32 wide, x 8, y 20 is index 20 * 32 + 8 = 648.
std::uint32_t pixel_at(const image_record& r, std::int32_t x, std::int32_t y)
{
    const std::size_t at = static_cast<std::size_t>(y) * r.width + static_cast<std::size_t>(x);
    if (r.bytes_per_pixel == 4) {
        return reinterpret_cast<const std::uint32_t*>(r.pixels)[at];
    }
    return r.pixels[at];
}

TEST_F(line_input_test, the_graphics_cursor_covers_the_cell_and_erases_cleanly)
{
    graphics_destination(13);
    const image_record& r = destination_record();
    show_graphics_cursor();
    EXPECT_EQ(line_editor.cursor_drawn, 1) << "a whole-cell cursor does not blink";
    // Font 8 is 8 x 8: the cell of column 2, row 2 is x 8-15, y 8-15.
    for (std::int32_t y = 0; y < 32; ++y) {
        for (std::int32_t x = 0; x < 32; ++x) {
            const bool in_cell = x >= 8 && x < 16 && y >= 8 && y < 16;
            ASSERT_EQ(pixel_at(r, x, y), in_cell ? 15U : 0U) << x << "," << y;
        }
    }
    EXPECT_EQ(r.no_blend, 0) << "no_blend is set only while drawing";
    // Hiding has to bring back what the cell held before, which here is 0 in the whole image.
    hide_graphics_cursor();
    for (std::int32_t y = 0; y < 32; ++y) {
        for (std::int32_t x = 0; x < 32; ++x) {
            ASSERT_EQ(pixel_at(r, x, y), 0U) << x << "," << y;
        }
    }
}

TEST_F(line_input_test, the_thin_cursor_of_32_bit_images_is_one_pixel_and_keeps_alpha)
{
    graphics_destination(32);
    const image_record& r = destination_record();
    show_graphics_cursor();
    // Both phases are valid, so the test takes the state the editor reports and checks that the
    // pixels agree: one bar if drawn, nothing at all if not.
    const bool drawn = line_editor.cursor_drawn != 0; // the blink phase decides
    // Font 16 is 8 x 16: x 8, y 16-31 when drawn.
    for (std::int32_t y = 0; y < 32; ++y) {
        for (std::int32_t x = 0; x < 32; ++x) {
            const bool in_bar = drawn && x == 8 && y >= 16;
            // The three colour bytes are full and the top byte, the alpha, stays 0 like the
            // background it was drawn on.
            ASSERT_EQ(pixel_at(r, x, y), in_bar ? 0x00FFFFFFU : 0U) << x << "," << y;
        }
    }
    hide_graphics_cursor();
    EXPECT_EQ(pixel_at(r, 8, 20), 0U);
}

// While the line waits and no key comes, the thin cursor of the 32-bit and
// 256-colour modes goes on and off with the clock: bit 9 of it, 512 ms
// each. The wait's own limit is far off, so only the blink wakes it.
TEST_F(line_input_test, the_thin_cursor_blinks_while_no_key_comes)
{
    for (const std::int32_t mode : {32, 256}) {
        SCOPED_TRACE(mode);
        SetUp();
        line_editor.key_wait_ms = wait_safety_ms;
        graphics_destination(mode);
        // Room in the image table for line input's two page copies, so that
        // the table does not grow, and move, while this thread reads the
        // page.
        const std::int32_t room[] = {new_image(32, 32, mode, 1), new_image(32, 32, mode, 1)};
        for (const std::int32_t handle : room) {
            free_image(handle, 1);
        }
        const image_record& r = destination_record();
        float value = 0.0F;
        read_into(1, input_type_single, &value);
        std::thread reader([] { line_input(1, 0); });
        // Font 16's cell of column 2, row 2 starts at x 8, y 16; the reader
        // draws it while this thread looks.
        const auto drawn = [&r] {
            const std::size_t at = static_cast<std::size_t>(20) * r.width + 8;
            return (r.bytes_per_pixel == 4 ? relaxed_load(reinterpret_cast<const std::uint32_t*>(r.pixels) + at)
                                           : relaxed_load(r.pixels + at)) != 0;
        };
        const auto deadline = std::chrono::steady_clock::now() + 3s;
        bool seen = drawn();
        std::int32_t changes = 0;
        while (changes < 3 && std::chrono::steady_clock::now() < deadline) {
            const bool now = drawn();
            if (now != seen) {
                // Each change comes at a step of the clock's bit 9.
                EXPECT_EQ(now, (clock_ms() & 512) == 0) << "change " << changes;
                seen = now;
                ++changes;
            }
            std::this_thread::sleep_for(1ms);
        }
        EXPECT_EQ(changes, 3) << "the cursor did not blink while the line waited";
        type_keys("\r");
        reader.join();
        EXPECT_FALSE(drawn()) << "the cursor stayed behind";
    }
}

TEST_F(line_input_test, a_line_read_on_a_graphics_page_leaves_no_cursor_behind)
{
    graphics_destination(13);
    float value = 0.0F;
    read_into(1, input_type_single, &value);
    // There is no prompt here, so the digits go to columns 2 and 3. The cursor then stands in
    // column 4, which starts at x = 3 * 8 = 24.
    run_line_input(keys_of("12\r"), 1, 0);
    EXPECT_EQ(value, 12.0F);
    EXPECT_EQ(line_editor.cursor_drawn, 0);
    const image_record& r = destination_record();
    // The cursor stands after the two digits: column 4, x 24-31, y 8-15.
    for (std::int32_t y = 8; y < 16; ++y) {
        for (std::int32_t x = 24; x < 32; ++x) {
            ASSERT_EQ(pixel_at(r, x, y), 0U) << x << "," << y;
        }
    }
}

// On a console page the keys come from standard input and not from the BIOS ring, so line_input is
// called directly without a typist thread.
TEST_F(line_input_test, a_console_page_reads_standard_input_without_echo)
{
    const std::string path = ::testing::TempDir() + "line_input_console.txt";
    std::FILE* keys = std::fopen(path.c_str(), "w");
    ASSERT_NE(keys, nullptr);
    std::fputs("1x2\n", keys);
    std::fclose(keys);
    // This redirects standard input for the whole process, and it stays redirected after the test.
    ASSERT_NE(std::freopen(path.c_str(), "r", stdin), nullptr);
    const std::string before = page_cell_dump(destination());
    destination_record().is_console = 1;
    float value = 0.0F;
    read_into(1, input_type_single, &value);
    line_input(1, 1);
    // The flag is cleared before the second dump, so both dumps are taken with the page in the
    // same mode.
    destination_record().is_console = 0;
    EXPECT_EQ(value, 12.0F) << "the x was refused, the line feed ended the line";
    EXPECT_EQ(page_cell_dump(destination()), before) << "nothing is echoed on the page";
    std::remove(path.c_str());
}

} // namespace
