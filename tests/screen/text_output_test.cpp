// print_string and its line breaks, control codes, wrapping and scrolling.
#include "runtime/base/errors.h"
#include "runtime/base/runtime_alloc.h"
#include "runtime/base/runtime_flags.h"
#include "runtime/platform/platform.h"
#include "runtime/screen/images.h"
#include "runtime/screen/text_output.h"
#include "runtime/strings/rt_string.h"
#include "tests/support/screen_fixture.h"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace {

using text_output_test = screen_test;

// One call of print_string, where a nonzero newline ends the line after the text. A case can hold
// several calls because a deferred break shows its effect in the output that follows it.
struct print_call {
    std::string text;
    std::int32_t newline;
};

// A start position, the calls made from it, and the cursor, deferred break and page text expected
// afterwards.
struct print_case {
    const char* name;
    std::int32_t start_column;
    std::int32_t start_row;
    std::vector<print_call> calls;
    std::int32_t column;
    std::int32_t row;
    // 1 when the text filled column 80 and the cursor waits there with the break still owed.
    // Eighty A's leave column 80, row 1 and 1 here; a following "B" first takes the break, lands
    // at column 1 of row 2 and leaves the cursor at column 2.
    std::int32_t pending_newline;
    // Rows expected to hold text (trailing blanks removed); every other row
    // stays blank.
    std::map<std::int32_t, std::string> rows;
};

std::string repeat(char c, std::size_t n)
{
    return std::string(n, c);
}

void print(const std::string& text, std::int32_t newline)
{
    print_string(test_string(text), newline);
}

// Compares all 25 rows of page 2, so a stray character on a row the case does not list fails as
// well.
void expect_page_rows(const std::map<std::int32_t, std::string>& rows)
{
    for (std::int32_t row = 1; row <= 25; ++row) {
        const auto found = rows.find(row);
        EXPECT_EQ(page_row(2, row), found != rows.end() ? found->second : "") << "row " << row;
    }
}

TEST_F(text_output_test, print_string_cases_on_a_fresh_page)
{
    const std::string a80 = repeat('A', 80);
    // Some traces: 85 A's fill row 1, put five on row 2, and the break moves to row 3. Tabs stop
    // every 8 columns, so from column 1 or column 8 the x lands in column 9 and the cursor in 10.
    // After "abc" the cursor is at 4, two lefts bring it to 2, and X replaces the b. Cursor codes
    // stop at the edges of the view, which on a fresh page ends at row 24.
    const print_case cases[] = {
        {"80 bytes with a line break", 1, 1, {{a80, 1}}, 1, 2, 0, {{1, a80}}},
        {"80 bytes defer the break", 1, 1, {{a80, 0}}, 80, 1, 1, {{1, a80}}},
        {"the deferred break and an empty line end", 1, 1, {{a80, 0}, {"", 1}}, 1, 2, 0, {{1, a80}}},
        {"a deferred break before more text", 1, 1, {{a80, 0}, {"B", 0}}, 2, 2, 0, {{1, a80}, {2, "B"}}},
        {"81 bytes wrap one byte", 1, 1, {{a80 + "X", 0}}, 2, 2, 0, {{1, a80}, {2, "X"}}},
        {"160 bytes defer at the end of row 2", 1, 1, {{a80 + a80, 0}}, 80, 2, 1, {{1, a80}, {2, a80}}},
        {"85 bytes and a break", 1, 1, {{repeat('A', 85), 1}}, 1, 3, 0, {{1, a80}, {2, "AAAAA"}}},
        {"tab at column 1", 1, 1, {{"\tx", 0}}, 10, 1, 0, {{1, "        x"}}},
        {"tab at column 8", 8, 1, {{"\tx", 0}}, 10, 1, 0, {{1, "        x"}}},
        {"tab as the last byte", 1, 1, {{"ab\t", 0}}, 9, 1, 0, {{1, "ab"}}},
        {"tab at column 80 defers", 80, 1, {{"\t", 0}}, 80, 1, 1, {}},
        {"line feed and return", 1, 1, {{"a\nb\rc", 0}}, 2, 3, 0, {{1, "a"}, {2, "b"}, {3, "c"}}},
        {"a break after a line feed", 1, 1, {{"a\n", 1}}, 1, 3, 0, {{1, "a"}}},
        {"code 8 is a glyph", 1, 1, {{"a\bb", 0}}, 4, 1, 0, {{1, "a\bb"}}},
        {"left twice", 1, 1, {{"abc\x1d\x1dX", 0}}, 3, 1, 0, {{1, "aXc"}}},
        {"left at column 1 goes up", 1, 5, {{"\x1d", 0}}, 80, 4, 0, {}},
        {"left at the top of the view stays", 1, 1, {{"\x1d", 0}}, 1, 1, 0, {}},
        {"right at column 80 goes down", 80, 5, {{"\x1c", 0}}, 1, 6, 0, {}},
        {"right at the end of the view stays", 80, 24, {{"\x1c", 0}}, 80, 24, 0, {}},
        {"right below the view moves on row 25", 5, 25, {{"\x1c", 0}}, 6, 25, 0, {}},
        {"up and down", 3, 5, {{"\x1e\x1e\x1f", 0}}, 3, 4, 0, {}},
        {"up at the top stays", 3, 1, {{"\x1e", 0}}, 3, 1, 0, {}},
        {"down at the bottom of the view stays", 3, 24, {{"\x1f", 0}}, 3, 24, 0, {}},
        {"home", 10, 5, {{"\x0bz", 0}}, 2, 1, 0, {{1, "z"}}},
        {"bell prints nothing", 1, 1, {{"a\ab", 0}}, 3, 1, 0, {{1, "ab"}}},
        {"empty string without a break", 4, 2, {{"", 0}}, 4, 2, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new screen for each case, so that text, cursor and deferred break do not carry over
        // into the next one.
        build_test_screen();
        image_record& page = destination_record();
        page.cursor_column = static_cast<std::int16_t>(c.start_column);
        page.cursor_row = static_cast<std::int16_t>(c.start_row);
        for (const auto& call : c.calls) {
            print(call.text, call.newline);
        }
        EXPECT_EQ(page.cursor_column.load(), c.column);
        EXPECT_EQ(page.cursor_row.load(), c.row);
        EXPECT_EQ(page.pending_newline.load(), c.pending_newline);
        expect_page_rows(c.rows);
        // A pending error silences all later printing, so it has to be ruled out here and not
        // mistaken for a correctly blank page.
        EXPECT_EQ(runtime_flags.pending_error.load(), 0U);
    }
}

// Argument 2 gives state -1, in which codes print as glyphs, and 0 brings the codes back. The
// newline argument is no control code and still ends the line, hence row 2.
TEST_F(text_output_test, control_codes_off_prints_every_byte_as_a_glyph)
{
    set_control_codes(2);
    EXPECT_EQ(control_codes_state(), -1);
    print("a\nb\rc\t\a", 1);
    EXPECT_EQ(page_row(2, 1), "a\nb\rc\t\a");
    EXPECT_EQ(destination_record().cursor_row.load(), 2);
    set_control_codes(0);
    EXPECT_EQ(control_codes_state(), 0);
    // This flag alone turns the line feed into a glyph, even with the control codes on. It lands
    // at column 1 of row 2, where the earlier break left the cursor.
    text_output.label_line_drawing = 1;
    print("\n", 0);
    EXPECT_EQ(cell_character(2, 1, 2), '\n');
}

TEST_F(text_output_test, characters_take_the_attribute_of_the_page_colours)
{
    struct colours {
        std::uint32_t foreground;
        std::uint32_t background;
        // The low four bits of the foreground, three bits of the background above them, and
        // foreground bit 16 moved to the top bit. For 30 on 12: 14 gives 0x0E, 12 & 7 gives 0x40,
        // and the 16 gives 0x80, together 0xCE.
        std::uint8_t attribute;
    };
    // clang-format off
    const colours cases[] = {
        {7, 0, 0x07},
        {15, 1, 0x1F},
        {0, 7, 0x70},
        {16, 7, 0xF0},
        {30, 12, 0xCE},
    };
    // clang-format on
    std::int16_t column = 1;
    // Each pass prints one character on the same row, so column keeps step with the cursor.
    for (const auto& c : cases) {
        destination_record().foreground = c.foreground;
        destination_record().background = c.background;
        print("x", 0);
        EXPECT_EQ(cell_attribute(2, column, 1), c.attribute) << c.foreground << " on " << c.background;
        ++column;
    }
}

// Rows 1 to 25 hold 'a' to 'y' in column 1.
void letter_rows()
{
    image_record& page = destination_record();
    for (std::int32_t row = 1; row <= 25; ++row) {
        // A text row takes 160 bytes, a character byte and an attribute byte for each of 80 cells.
        page.pixels[(row - 1) * 160] = static_cast<std::uint8_t>('a' + row - 1);
        // Differs from the 0x07 of blanked cells, so a row that was kept can be told from one that
        // was cleared.
        page.pixels[(row - 1) * 160 + 1] = 0x1E;
    }
}

TEST_F(text_output_test, a_break_on_row_24_scrolls_rows_1_to_24_and_leaves_row_25)
{
    letter_rows();
    image_record& page = destination_record();
    page.cursor_row = 24;
    print("", 1);
    for (std::int32_t row = 1; row <= 23; ++row) {
        // Each row now holds the letter of the row below it: row 1 has 'b', row 23 has 'x'.
        EXPECT_EQ(cell_character(2, 1, row), 'a' + row) << row;
    }
    for (std::int32_t column = 1; column <= 80; ++column) {
        EXPECT_EQ(cell_character(2, column, 24), ' ');
        EXPECT_EQ(cell_attribute(2, column, 24), 0x07);
    }
    EXPECT_EQ(cell_character(2, 1, 25), 'y');
    EXPECT_EQ(cell_attribute(2, 1, 25), 0x1E);
    EXPECT_EQ(page.cursor_row.load(), 24);
    EXPECT_EQ(page.cursor_column.load(), 1);
}

// With a view of one row there is nothing to move up, so the scroll comes down to blanking that
// row. The 'x' on row 24 shows that rows outside the view are left alone.
TEST_F(text_output_test, a_break_in_a_one_row_view_on_row_25_blanks_it)
{
    letter_rows();
    set_view_print(25, 25, 3);
    print("", 1);
    EXPECT_EQ(cell_character(2, 1, 25), ' ');
    EXPECT_EQ(cell_attribute(2, 1, 25), 0x07);
    EXPECT_EQ(cell_character(2, 1, 24), 'x');
    const image_record& page = destination_record();
    EXPECT_EQ(page.cursor_row.load(), 25);
    EXPECT_EQ(page.cursor_column.load(), 1);
    print("the bottom row, outside the view", 0);
    EXPECT_EQ(page_row(2, 25), "the bottom row, outside the view");
}

TEST_F(text_output_test, scrolling_30_lines_keeps_the_last_24_in_order)
{
    for (std::int32_t line = 1; line <= 30; ++line) {
        print("line " + std::to_string(line), line < 30 ? 1 : 0);
    }
    for (std::int32_t row = 1; row <= 24; ++row) {
        EXPECT_EQ(page_row(2, row), "line " + std::to_string(row + 6)) << row;
    }
    EXPECT_EQ(page_row(2, 25), "");
}

TEST_F(text_output_test, cursor_position_seen_by_the_program_with_a_deferred_break)
{
    struct row_case {
        std::int16_t row;
        std::uint8_t pending;
        std::int32_t seen_row;
        std::int32_t seen_column;
    };
    // A deferred break is reported as if already taken: row 10 reads as row 11, column 1. On row
    // 24 the break would scroll, so the row stays 24, and from row 25 it also reads as 24. Without
    // a deferred break the stored position is reported.
    const row_case cases[] = {
        {10, 1, 11, 1},
        {24, 1, 24, 1},
        {25, 2, 24, 1},
        {10, 0, 10, 80},
    };
    image_record& page = destination_record();
    for (const auto& c : cases) {
        page.cursor_row = c.row;
        page.cursor_column = 80;
        page.pending_newline = c.pending;
        EXPECT_EQ(cursor_row_of(), c.seen_row) << "row " << c.row;
        EXPECT_EQ(cursor_column_of(), c.seen_column) << "row " << c.row;
    }
    page.pending_newline = 0;
    page.cursor_row = 1;
    page.cursor_column = 1;
    print(repeat('z', 80), 0);
    EXPECT_EQ(cursor_row_of(), 2);
    EXPECT_EQ(cursor_column_of(), 1);
}

TEST_F(text_output_test, fit_line_breaks_only_what_would_not_fit)
{
    struct fit_case {
        std::int16_t column;
        std::uint8_t pending;
        std::int32_t row_after;
    };
    // Ten characters from column 71 end exactly at 80 and fit; from 75 they would reach 84 and
    // break. With a break already deferred at column 80, fit_line leaves the row alone and the
    // break to the next output.
    const fit_case cases[] = {
        {75, 0, 2},
        {71, 0, 1},
        {1, 0, 1},
        {80, 1, 1},
    };
    for (const auto& c : cases) {
        build_test_screen();
        image_record& page = destination_record();
        page.cursor_column = c.column;
        page.pending_newline = c.pending;
        fit_line(test_string("0123456789"));
        EXPECT_EQ(page.cursor_row.load(), c.row_after) << "column " << c.column;
    }
    build_test_screen();
    destination_record().cursor_column = 2;
    // Text longer than a whole row still gets a fresh line when the cursor is not at column 1.
    fit_line(test_string(repeat('w', 200)));
    EXPECT_EQ(destination_record().cursor_row.load(), 2);
}

TEST_F(text_output_test, new_line_and_put_character)
{
    // Only the low byte is drawn, 0x41 out of 0x141, and the cursor does not advance.
    put_character(0x141);
    EXPECT_EQ(cell_character(2, 1, 1), 0x41);
    EXPECT_EQ(destination_record().cursor_column.load(), 1);
    new_line();
    EXPECT_EQ(destination_record().cursor_row.load(), 2);
    EXPECT_EQ(destination_record().cursor_column.load(), 1);
}

TEST_F(text_output_test, printing_on_a_text_page_allocates_nothing)
{
    std::vector<rt_string*> lines;
    lines.reserve(40);
    for (std::int32_t i = 0; i < 40; ++i) {
        lines.push_back(test_string(repeat(static_cast<char>('A' + i % 26), 79)));
    }
    rt_string* empty = test_string("");
    rt_string* codes = test_string("\tx\x1c\x1d\x0b\x0c\x1e\x1f");
    // Read after all the strings are built, so that their own allocations are not counted.
    const std::int64_t before = runtime_allocations.count.load();
    for (rt_string* line : lines) {
        fit_line(line);
        print_string(line, 0);
        print_string(empty, 1);
    }
    // The form feed clears the page and homes the cursor, up stays on row 1, down goes to row 2
    // and the break to row 3. Of the two 79-character lines printed next, the second puts its
    // first B in column 80 of row 3.
    print_string(codes, 1);
    print_string(lines[0], 0);
    print_string(lines[1], 0);
    EXPECT_EQ(runtime_allocations.count.load(), before);
    EXPECT_EQ(page_row(2, 3), repeat('A', 79) + "B");
    EXPECT_EQ(runtime_flags.pending_error.load(), 0U);
}

TEST_F(text_output_test, the_console_image_writes_to_standard_output)
{
    const std::int32_t console = new_image(80, 25, 0, 1);
    // new_image returns a handle whose negation is the index of the image record.
    image_at(-console).is_console = 1;
    set_destination(console);
    testing::internal::CaptureStdout();
    // The length is passed explicitly to keep the zero byte in the string. Output to the console
    // stops at that byte, so "cd" does not appear.
    print_string(test_string(std::string("ab\0cd", 5)), 0);
    print_string(test_string("xy"), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "abxy\n");
    EXPECT_EQ(page_row(-console, 1), "");
    EXPECT_EQ(image_at(-console).cursor_column.load(), 1);
}

TEST_F(text_output_test, nothing_is_printed_while_an_error_is_pending)
{
    raise_error(error_illegal_function_call);
    print("abc", 1);
    fit_line(test_string("abc"));
    new_line();
    put_character('x');
    EXPECT_EQ(page_row(2, 1), "");
    EXPECT_EQ(destination_record().cursor_row.load(), 1);
    EXPECT_EQ(destination_record().cursor_column.load(), 1);
    // The cursor query answers 0 while an error is pending, though the stored row is still 1.
    EXPECT_EQ(cursor_row_of(), 0);
}

// Global because the pause hook is a plain function pointer and cannot carry a list of its own.
std::vector<std::int32_t> pauses_asked;

void note_pause(std::int32_t ms)
{
    pauses_asked.push_back(ms);
}

// The bell character rings by pausing the output a quarter of a second per
// bell, no less and no more; it puts nothing on the page and leaves the
// cursor where it was. The pauses asked for are noted instead of slept, so
// that a pause of the wrong length fails at once, with no clock involved.
TEST_F(text_output_test, each_bell_pauses_the_output_a_quarter_second)
{
    struct bell_case {
        const char* name;
        std::string text;
        std::vector<std::int32_t> pauses;
        std::string row;
        std::int16_t column;
    };
    const bell_case cases[] = {
        {"one bell", "\a", {250}, "", 1},         {"between letters", "a\ab", {250}, "ab", 3},
        {"two bells", "\a\a", {250, 250}, "", 1}, {"three bells after a line", "xy\a\a\a", {250, 250, 250}, "xy", 3},
        {"no bell", "xy", {}, "xy", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Must come before the hook is installed, because SetUp puts the real sleep back into
        // text_output.pause.
        SetUp();
        pauses_asked.clear();
        text_output.pause = note_pause;
        print(c.text, 0);
        EXPECT_EQ(pauses_asked, c.pauses);
        EXPECT_EQ(page_row(2, 1), c.row);
        EXPECT_EQ(destination_record().cursor_column.load(), c.column);
        EXPECT_EQ(destination_record().cursor_row.load(), 1);
    }
    // The pause itself is a sleep of that length: at least a quarter of a
    // second goes by (how much longer a busy machine makes it is not asked).
    SetUp();
    EXPECT_EQ(text_output.pause, &sleep_ms) << "the bell does not sleep";
    const std::int64_t start = clock_ms();
    print("\a", 0);
    EXPECT_GE(clock_ms() - start, 250);
}

} // namespace
