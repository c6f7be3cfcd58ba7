// The real program under the test run's X server, typed at with XTest and
// read back from the window's pixels.
#include "runtime/fonts/glyph_data.h"
#include "tests/e2e/program_texts.h"
#include "tests/support/x_driver.h"

#include <X11/keysym.h>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr auto end_limit = 5s;
// How long a run that should still wait for its closing key is watched: a
// key ends a run within a few tens of milliseconds.
constexpr auto still_waiting_check = 500ms;
// Keys of a burst follow each other this closely, about fifteen times the
// pace of the frame step.
constexpr auto fast_key_gap = 2ms;
// Only against hanging: the screen shows a burst's effect as soon as the
// program has read it, however long a busy machine holds it back.
constexpr auto burst_limit = 30s;

// Pixels of the cell at 0-based column and row of a 640x400 frame that differ
// from glyph code of the 8x16 table in light grey on black (attribute 7),
// listed as "(x,y)"; empty when the cell is exact.
std::string cell_differences(const std::vector<std::uint32_t>& pixels, int column, int row, std::uint8_t code)
{
    const std::uint32_t foreground = palette_rgb(7);
    const std::uint32_t background = palette_rgb(0);
    std::ostringstream differences;
    for (int y = 0; y < 16; ++y) {
        const std::uint8_t glyph_row = glyph_rows_8x16[static_cast<std::size_t>(code * 16 + y)];
        for (int x = 0; x < 8; ++x) {
            const std::uint32_t wanted = (glyph_row & (0x80U >> x)) != 0 ? foreground : background;
            const std::uint32_t shown = pixels[static_cast<std::size_t>((row * 16 + y) * 640 + column * 8 + x)];
            if ((shown & 0xFFFFFFU) != wanted) {
                differences << " (" << x << "," << y << ")";
            }
        }
    }
    return differences.str();
}

class program_run_test : public ::testing::Test {
  protected:
    x_connection x;
    program_run run;
    x_window window = 0;

    void SetUp() override
    {
        if (std::getenv("DISPLAY") == nullptr || !x) {
            GTEST_SKIP() << "needs an X display";
        }
        start_program(run, tested_program(AGE_PROGRAM));
        window = find_program_window(x, default_window_title, run.pid, appear_limit);
        ASSERT_NE(window, 0U) << program_log(run);
        bring_into_view(x, window);
    }

    std::array<std::string, screen_rows> screen_when(int row, const std::string& text)
    {
        return wait_for_row(x, window, row, text, screen_limit);
    }

    // Waits for the first question's prompt, as a person would.
    void wait_for_first_prompt()
    {
        const auto screen = screen_when(3, "? ");
        ASSERT_EQ(right_trimmed(screen[1]), first_question);
    }

    void expect_ends_with_status_zero()
    {
        ASSERT_TRUE(wait_for_end(run, end_limit)) << "still running";
        EXPECT_EQ(run.status, 0) << program_log(run);
    }
};

// Fifteen keys, as many as the keyboard buffer holds: pairs of a digit and
// Backspace, then one digit that stays. The line grows by that digit only if
// every key arrived, in order: a lost digit leaves a Backspace that eats one
// more, a lost Backspace leaves a digit.
std::vector<unsigned long> fifteen_keys_leaving(unsigned long digit)
{
    std::vector<unsigned long> keys;
    for (std::int32_t i = 0; i < 7; ++i) {
        keys.push_back(i % 2 == 0 ? XK_5 : XK_7);
        keys.push_back(XK_BackSpace);
    }
    keys.push_back(digit);
    return keys;
}

TEST_F(program_run_test, keys_faster_than_the_frame_step_all_reach_the_line)
{
    wait_for_first_prompt();
    press_key(x, XK_1);
    std::string line = "? 1";
    ASSERT_EQ(right_trimmed(screen_when(3, line)[2]), line);
    // 13 bursts of fifteen keys, one every 2 ms: no key may be lost between
    // the X server, the window and the line, however many come between two
    // frames. A burst is as many keys as the keyboard buffer holds and the
    // next one waits until the screen shows this one's digit, so a program
    // held back by a busy machine still has room for every key.
    const unsigned long digits[] = {XK_2, XK_3, XK_4, XK_6, XK_8, XK_9, XK_0};
    for (std::int32_t burst = 0; burst < 13; ++burst) {
        const unsigned long digit = digits[burst % 7];
        for (const unsigned long key : fifteen_keys_leaving(digit)) {
            press_key(x, key);
            std::this_thread::sleep_for(fast_key_gap);
        }
        line += static_cast<char>(digit);
        const auto typed = wait_for_row(x, window, 3, line, burst_limit);
        ASSERT_EQ(right_trimmed(typed[2]), line) << "keys of burst " << burst + 1 << " were lost";
    }

    // Fifteen keys at once: the keyboard buffer holds them all.
    press_key(x, XK_Return);
    screen_when(5, "? ");
    press_keys_at_once(x, fifteen_keys_leaving(XK_2));
    const auto batch = wait_for_row(x, window, 5, "? 2", burst_limit);
    EXPECT_EQ(right_trimmed(batch[4]), "? 2") << "a batch of fifteen keys lost some";
}

TEST_F(program_run_test, two_years_give_the_age_and_a_key_ends_the_run)
{
    wait_for_first_prompt();
    type_text(x, "1990");
    press_key(x, XK_Return);
    screen_when(5, "? ");
    type_text(x, "2014");
    press_key(x, XK_Return);
    const auto screen = screen_when(25, closing_prompt);
    EXPECT_EQ(right_trimmed(screen[0]), banner);
    EXPECT_EQ(right_trimmed(screen[1]), first_question);
    EXPECT_EQ(right_trimmed(screen[2]), "? 1990");
    EXPECT_EQ(right_trimmed(screen[3]), second_question);
    EXPECT_EQ(right_trimmed(screen[4]), "? 2014");
    EXPECT_EQ(right_trimmed(screen[5]), your_age_is);
    EXPECT_EQ(screen[6].substr(0, 4), " 24 ");
    EXPECT_EQ(right_trimmed(screen[6]), " 24");
    for (int row = 8; row <= 24; ++row) {
        EXPECT_EQ(right_trimmed(screen[static_cast<std::size_t>(row - 1)]), "") << "row " << row;
    }
    EXPECT_EQ(right_trimmed(screen[24]), closing_prompt);
    press_key(x, XK_space);
    expect_ends_with_status_zero();
}

// The first question has the m and v of the prompts, the typed year the 0:
// every pixel of both lines is the glyph table's, in the text colours.
TEST_F(program_run_test, prompt_and_year_cells_are_the_glyph_table_pixel_for_pixel)
{
    wait_for_first_prompt();
    type_text(x, "1990");
    press_key(x, XK_Return);
    screen_when(5, "? ");
    const auto pixels = window_pixels(x, window, 640, 400);
    ASSERT_EQ(pixels.size(), 640U * 400U);
    const std::string lines[] = {first_question, "? 1990"};
    for (int row = 1; row <= 2; ++row) {
        std::string text = lines[row - 1];
        text.resize(screen_columns, ' ');
        for (int column = 0; column < screen_columns; ++column) {
            const char c = text[static_cast<std::size_t>(column)];
            EXPECT_EQ(cell_differences(pixels, column, row, static_cast<std::uint8_t>(c)), "")
                << "'" << c << "' at column " << column + 1 << ", row " << row + 1;
        }
    }
}

TEST_F(program_run_test, refused_keystrokes_never_show_in_the_final_line)
{
    wait_for_first_prompt();
    type_text(x, "1a9 9,0x.5.");
    press_key(x, XK_Return);
    const auto screen = screen_when(4, second_question);
    EXPECT_EQ(right_trimmed(screen[2]), "? 1990.5");
}

TEST_F(program_run_test, birth_year_after_the_current_year_gives_a_negative_age)
{
    wait_for_first_prompt();
    type_text(x, "2014");
    press_key(x, XK_Return);
    screen_when(5, "? ");
    type_text(x, "1990");
    press_key(x, XK_Return);
    const auto screen = screen_when(25, closing_prompt);
    EXPECT_EQ(right_trimmed(screen[6]), "-24");
}

// Ctrl+M gives Enter's character and ends the line; Enter with Ctrl held is
// a line feed, which the line ignores, though the X server gives both the
// same character.
TEST_F(program_run_test, ctrl_m_ends_the_line_and_ctrl_enter_does_not)
{
    wait_for_first_prompt();
    type_text(x, "19");
    press_key(x, XK_Return, {XK_Control_L});
    type_text(x, "90");
    press_key(x, XK_m, {XK_Control_L});
    auto screen = screen_when(5, "? ");
    EXPECT_EQ(right_trimmed(screen[2]), "? 1990");
    EXPECT_EQ(right_trimmed(screen[3]), second_question);
    type_text(x, "2014");
    press_key(x, XK_m, {XK_Control_L});
    screen = screen_when(25, closing_prompt);
    EXPECT_EQ(right_trimmed(screen[4]), "? 2014");
    EXPECT_EQ(right_trimmed(screen[6]), " 24");
    press_key(x, XK_space);
    expect_ends_with_status_zero();
}

// A key that comes right behind the last Enter, as a paste, a script or key
// rollover types it, reaches the program before the closing prompt is on
// the screen: it does not end the run, the next key does. The key follows
// in the same batch of events, or a fraction of a millisecond later, after
// the program has read the Enter but well before its frame can be shown.
class closing_key_test : public program_run_test, public ::testing::WithParamInterface<std::chrono::microseconds> {};

TEST_P(closing_key_test, a_key_right_behind_the_last_enter_leaves_the_closing_prompt_waiting)
{
    wait_for_first_prompt();
    type_text(x, "1990");
    press_key(x, XK_Return);
    screen_when(5, "? ");
    type_text(x, "2014");
    if (GetParam().count() == 0) {
        press_keys_at_once(x, {XK_Return, XK_x});
    } else {
        press_key(x, XK_Return);
        std::this_thread::sleep_for(GetParam());
        press_key(x, XK_x);
    }
    const auto screen = screen_when(25, closing_prompt);
    EXPECT_EQ(right_trimmed(screen[24]), closing_prompt);
    // A run that a key ends is gone within a few passes of the pacing
    // thread; this one must still be there well after that.
    EXPECT_FALSE(wait_for_end(run, still_waiting_check)) << "the key typed with Enter ended the run";
    EXPECT_EQ(right_trimmed(decode_screen(window_pixels(x, window, 640, 400))[24]), closing_prompt);
    press_key(x, XK_space);
    expect_ends_with_status_zero();
}

INSTANTIATE_TEST_SUITE_P(gaps, closing_key_test, ::testing::Values(0us, 100us, 200us, 300us),
                         [](const auto& gap) { return std::to_string(gap.param.count()) + "_us"; });

TEST_F(program_run_test, close_button_during_line_input_ends_with_status_zero)
{
    wait_for_first_prompt();
    type_text(x, "19");
    send_close_request(x, window);
    expect_ends_with_status_zero();
}

TEST_F(program_run_test, close_button_at_the_closing_prompt_ends_with_status_zero)
{
    wait_for_first_prompt();
    press_key(x, XK_Return);
    screen_when(5, "? ");
    press_key(x, XK_Return);
    screen_when(25, closing_prompt);
    send_close_request(x, window);
    expect_ends_with_status_zero();
}

TEST_F(program_run_test, ctrl_break_ends_with_status_zero)
{
    wait_for_first_prompt();
    press_key(x, XK_Pause, {XK_Control_L});
    expect_ends_with_status_zero();
}

TEST_F(program_run_test, pause_holds_the_program_and_the_next_key_only_releases_it)
{
    wait_for_first_prompt();
    type_text(x, "199");
    EXPECT_EQ(right_trimmed(screen_when(3, "? 199")[2]), "? 199");
    // Pause, then a key that only releases the pause and is not typed.
    press_key(x, XK_Pause);
    type_text(x, "7");
    type_text(x, "0");
    EXPECT_EQ(right_trimmed(screen_when(3, "? 1990")[2]), "? 1990");
    // Enter and Pause in one go. When the Pause key is handled before the
    // program has finished the input, the program is held at the statement
    // boundary and the second question does not appear; a busy machine may
    // let the program pass the boundary first, and the frame held while
    // paused may show the question partly written. Either way the next key
    // only releases the pause. (checkpoint_test and presentation_test hold a
    // program and its frames without this race.)
    press_key(x, XK_Return);
    press_key(x, XK_Pause);
    std::this_thread::sleep_for(400ms);
    auto screen = decode_screen(window_pixels(x, window, 640, 400));
    const std::string fourth_row = right_trimmed(screen[3]);
    EXPECT_EQ(std::string(second_question).substr(0, fourth_row.size()), fourth_row)
        << "the fourth row holds neither nothing nor the second question";
    type_text(x, "5");
    screen = screen_when(5, "? ");
    EXPECT_EQ(right_trimmed(screen[2]), "? 1990");
    EXPECT_EQ(right_trimmed(screen[3]), second_question);
    EXPECT_EQ(right_trimmed(screen[4]), "?") << "the releasing key was typed";
}

// The window at the desktop's whole-number scale, where a run names the
// size it must have (AGE_TEST_EXPECTED_SIZE, WIDTHxHEIGHT: the windows phase
// sets Wine's display resolution): each frame pixel a sharp block, the
// page read back from the blocks' centres.
TEST_F(program_run_test, the_window_takes_the_desktops_scale)
{
    const char* expected = std::getenv("AGE_TEST_EXPECTED_SIZE");
    int wanted_width = 0;
    int wanted_height = 0;
    if (expected == nullptr || std::sscanf(expected, "%dx%d", &wanted_width, &wanted_height) != 2) {
        GTEST_SKIP() << "no AGE_TEST_EXPECTED_SIZE";
    }
    wait_for_first_prompt();
    int width = 0;
    int height = 0;
    read_window_size(x, window, width, height);
    EXPECT_EQ(width, wanted_width);
    EXPECT_EQ(height, wanted_height);
    const std::vector<std::uint32_t> picture = window_pixels(x, window, width, height);
    const auto screen = decode_screen(sample_frame(picture, width, {0, 0, width, height}));
    EXPECT_EQ(right_trimmed(screen[0]), banner);
    EXPECT_EQ(right_trimmed(screen[1]), first_question);
    EXPECT_EQ(blended_pixels(picture), 0) << "colours the page does not have: the scale is not sharp";
}

TEST_F(program_run_test, alt_enter_covers_the_screen_and_the_fifth_press_comes_back)
{
    wait_for_first_prompt();
    int root_width = 0;
    int root_height = 0;
    read_window_size(x, root_window(x), root_width, root_height);
    const auto size_after = [this](int width, int height) { return size_becomes(x, window, width, height, 3s); };
    press_key(x, XK_Return, {XK_Alt_L});
    EXPECT_TRUE(size_after(root_width, root_height)) << "first press: full screen";
    for (int press = 2; press <= 4; ++press) {
        press_key(x, XK_Return, {XK_Alt_L});
        std::this_thread::sleep_for(100ms);
        EXPECT_TRUE(size_after(root_width, root_height)) << "press " << press << " stays full screen";
    }
    press_key(x, XK_Return, {XK_Alt_L});
    EXPECT_TRUE(size_after(640, 400)) << "fifth press: back to the window";
    // Alt+Enter typed nothing.
    type_text(x, "7");
    press_key(x, XK_Return);
    bring_into_view(x, window);
    const auto screen = screen_when(4, second_question);
    EXPECT_EQ(right_trimmed(screen[2]), "? 7");
}

} // namespace
