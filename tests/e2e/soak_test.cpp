// The real program under load and faults: closed at random moments, a key
// storm, the error box, and the X server going away.
#include "runtime/base/runtime_alloc.h"
#include "runtime/strings/number_field.h"
#include "runtime/strings/rt_string.h"
#include "tests/e2e/program_texts.h"
#include "tests/support/x_driver.h"

#include <X11/keysym.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <thread>

#ifndef AGE_ERROR_PROBE
#error "AGE_ERROR_PROBE must name the error-box test build of the program"
#endif

namespace {

using namespace std::chrono_literals;
using steady = std::chrono::steady_clock;

// Twelve random closes, three at each moment on average; AGE_SOAK_RUNS=100
// is the long run. The ThreadSanitizer build runs a quarter of them: each of
// its runs costs several seconds. How long a close takes is reported, not
// asserted (the machines are shared); a run that does not end within its
// limit fails.
#if defined(AGE_SANITIZED_THREADS)
constexpr int sanitizer_share = 4;
#else
constexpr int sanitizer_share = 1;
#endif

// Whole-number division, with max keeping at least one run: 12 runs over a share of 4 give 3,
// while 3 runs over 4 would give 0 and are raised to 1.
int random_close_runs()
{
    return std::max(1, soak_runs(12) / sanitizer_share);
}

bool have_display()
{
    return std::getenv("DISPLAY") != nullptr;
}

double ms_since(steady::time_point t)
{
    return std::chrono::duration<double, std::milli>(steady::now() - t).count();
}

// The random test draws a number from 0 to 3 and casts it to this type, so a new moment also needs
// a wider distribution there. The order matters to reach as well: each moment includes the steps
// of the ones before it.
enum class close_moment { window_appears, first_input, second_input, closing_prompt };

// Plays the run forward and returns as soon as the wanted moment is reached. The key calls name no
// window, so for every moment but window_appears the caller has to bring the window into view
// first. Rows count from 1: the first answer is typed on row 3, the second on row 5.
void reach(x_connection& x, x_window window, close_moment moment)
{
    if (moment == close_moment::window_appears) {
        return;
    }
    wait_for_row(x, window, 3, "? ", 5s);
    if (moment == close_moment::first_input) {
        return;
    }
    type_text(x, "1990");
    press_key(x, XK_Return);
    wait_for_row(x, window, 5, "? ", 5s);
    if (moment == close_moment::second_input) {
        return;
    }
    // Return alone sends an empty second answer, which is enough to bring up the closing prompt.
    press_key(x, XK_Return);
    wait_for_row(x, window, 25, closing_prompt, 5s);
}

TEST(soak, closed_at_random_moments_every_run_ends_with_status_zero)
{
    if (!have_display()) {
        GTEST_SKIP() << "needs an X display";
    }
    x_connection x;
    ASSERT_TRUE(x);
    // Fixed, so that the same moments and delays come in the same order each time and a failing
    // run number can be reached again.
    const unsigned seed = 20261221;
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> moments(0, 3);
    std::uniform_int_distribution<int> extra_delay_ms(0, 40);
    double slowest_close_ms = 0.0;
    const int runs = random_close_runs();
    for (int run = 0; run < runs; ++run) {
        const auto moment = static_cast<close_moment>(moments(random));
        program_run program;
        start_program(program, AGE_PROGRAM);
        const x_window window = find_program_window(x, default_window_title, program.pid, 10s);
        ASSERT_NE(window, 0U) << "run " << run << "\n" << program_log(program);
        // For window_appears nothing is typed or read, so the step is left out and the close
        // request follows sooner after the window is found.
        if (moment != close_moment::window_appears) {
            bring_into_view(x, window);
        }
        reach(x, window, moment);
        std::this_thread::sleep_for(std::chrono::milliseconds(extra_delay_ms(random)));
        // Taken before the request goes out, so the figure covers sending it and the shutdown up
        // to where wait_for_end returns.
        const auto requested = steady::now();
        send_close_request(x, window);
        ASSERT_TRUE(wait_for_end(program, 6s)) << "run " << run << " (seed " << seed << ") still running";
        slowest_close_ms = std::max(slowest_close_ms, ms_since(requested));
        EXPECT_EQ(program.status, 0) << "run " << run << "\n" << program_log(program);
        EXPECT_FALSE(process_exists(program.pid)) << "run " << run;
        // A line now and then, for whoever watches the run.
        if ((run + 1) % 10 == 0) {
            std::printf("[ progress ] %d of %d random closes\n", run + 1, runs);
            // Into a pipe, stdout is buffered in blocks; without the flush the line could stay
            // unseen until much later.
            std::fflush(stdout);
        }
    }
    RecordProperty("slowest_close_ms", static_cast<int>(slowest_close_ms));
}

// The text typed after "? " on the rows from first_row up to the row of the
// second question (a long line wraps and may scroll).
std::string typed_line(const std::array<std::string, screen_rows>& screen)
{
    // Rows are joined as they stand and only the end is trimmed, so blanks typed in the middle of
    // a wrapped line survive. The first row that starts with "? " loses those two characters;
    // later rows are taken whole. With no such row before the second question the result is empty.
    std::string text;
    bool started = false;
    for (const auto& row : screen) {
        if (row.rfind(second_question, 0) == 0) {
            break;
        }
        if (!started) {
            if (row.rfind("? ", 0) == 0) {
                started = true;
                text = row.substr(2);
            }
            continue;
        }
        text += row;
    }
    return right_trimmed(text);
}

// Judges the line with the runtime's own number_field_accept, called in this test process, instead
// of a rule written for the test. The string is made at the field's exact length and copy adds no
// terminating zero. The converted value is dropped; only the verdict counts.
bool accepted_as_single(const std::string& field)
{
    reset_strings();
    rt_string* s = string_new(static_cast<std::int32_t>(field.size()), 0);
    field.copy(reinterpret_cast<char*>(s->data), field.size());
    float value = 0.0F;
    return number_field_accept(s, number_kind::single, &value);
}

TEST(soak, key_storm_during_line_input)
{
    if (!have_display()) {
        GTEST_SKIP() << "needs an X display";
    }
    x_connection x;
    ASSERT_TRUE(x);
    program_run program;
    start_program(program, AGE_PROGRAM);
    const x_window window = find_program_window(x, default_window_title, program.pid, 10s);
    ASSERT_NE(window, 0U) << program_log(program);
    bring_into_view(x, window);
    wait_for_row(x, window, 3, "? ", 5s);

    // 2500 presses and 2500 releases within one second: digits, letters,
    // points, signs, commas, quotes and spaces, mostly refused.
    const unsigned long keys[] = {XK_1,      XK_9,     XK_0,    XK_5,     XK_a,        XK_e,     XK_d,         XK_x,
                                  XK_period, XK_minus, XK_plus, XK_comma, XK_quotedbl, XK_space, XK_BackSpace, XK_Tab};
    std::mt19937 random(7);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(keys) - 1);
    const auto storm_start = steady::now();
    // 100 batches of 25 keys make the 2500. Each pause ends at a time counted from the start of
    // the storm, not from the batch, so slow sending shortens the next pause instead of adding up:
    // the last batch is due at 99 * 9 = 891 ms.
    for (int batch = 0; batch < 100; ++batch) {
        for (int i = 0; i < 25; ++i) {
            press_key(x, keys[pick(random)]);
        }
        std::this_thread::sleep_until(storm_start + std::chrono::milliseconds(batch * 9));
    }

    // It settles: the keyboard ring keeps at most 15 keys, polled every 10 ms.
    std::string line;
    // Differs from the empty line, so at least one reading is taken. The loop stops when a reading
    // equals the one before it, or after 20 readings 250 ms apart, about 5 s.
    std::string previous = "(none)";
    for (int tries = 0; tries < 20 && line != previous; ++tries) {
        std::this_thread::sleep_for(250ms);
        previous = line;
        line = typed_line(decode_screen(window_pixels(x, window, 640, 400)));
    }
    EXPECT_EQ(line, previous) << "the line still changes after the storm";
    EXPECT_LE(line.size(), 255U);
    EXPECT_TRUE(accepted_as_single(line)) << "refused keystroke shows in \"" << line << "\"";

    // And a normal run follows.
    press_key(x, XK_Return);
    // A wrapped line can push the second question down or scroll the screen, so its row is not
    // known beforehand and wait_for_row, which takes a fixed row, does not fit. Every row is
    // searched instead, and the joined text of each reading goes to the watch, which decides
    // whether to go on.
    picture_watch watch({program.pid}, 5s);
    bool asked = false;
    screen_text screen{};
    std::string reading;
    do {
        screen = decode_screen(window_pixels(x, window, 640, 400));
        reading.clear();
        for (const auto& row : screen) {
            asked = asked || row.rfind(second_question, 0) == 0;
            reading += row;
        }
    } while (!asked && watch.goes_on(reading));
    ASSERT_TRUE(asked) << "the second question did not appear: " << watch.why
                       << "; the screen shows:" << describe_screen(screen);
    std::this_thread::sleep_for(100ms);
    type_text(x, "2014");
    press_key(x, XK_Return);
    // Row 25 here is screen[24] below: the wait counts rows from 1, the array from 0.
    screen = wait_for_row(x, window, 25, closing_prompt, 5s);
    EXPECT_EQ(right_trimmed(screen[24]), closing_prompt);
    press_key(x, XK_space);
    ASSERT_TRUE(wait_for_end(program, 5s));
    EXPECT_EQ(program.status, 0) << program_log(program);
}

TEST(soak, error_box_yes_continues_with_the_next_statement)
{
    if (!have_display()) {
        GTEST_SKIP() << "needs an X display";
    }
    x_connection x;
    ASSERT_TRUE(x);
    program_run program;
    // The test never answers the box itself; the argument is all it gives, and the checks below
    // show the run going on past the error.
    start_program(program, AGE_ERROR_PROBE, {"yes"});
    const x_window window = find_program_window(x, default_window_title, program.pid, 10s);
    ASSERT_NE(window, 0U) << program_log(program);
    bring_into_view(x, window);
    // Statement 3 failed before it printed its prompt, so statement 4 asks
    // on the row the prompt would have taken.
    const auto screen = wait_for_row(x, window, 4, "? ", 5s);
    EXPECT_EQ(right_trimmed(screen[1]), first_question);
    // Ordinarily the first "? " is on row 3, the second question on row 4 and its "? " on row 5.
    // With the first prompt missing, the last two move up to rows 3 and 4.
    EXPECT_EQ(right_trimmed(screen[2]), second_question);
    const std::string log = program_log(program);
    // Searched for, not compared with the whole log, so other lines around the box's text do not
    // fail the test.
    EXPECT_NE(log.find("[Unhandled Error #6] Line:3\nOverflow\nContinue?\n"), std::string::npos) << log;
    type_text(x, "2014");
    press_key(x, XK_Return);
    wait_for_row(x, window, 25, closing_prompt, 5s);
    press_key(x, XK_space);
    ASSERT_TRUE(wait_for_end(program, 5s));
    EXPECT_EQ(program.status, 0);
}

TEST(soak, error_box_no_ends_with_status_zero)
{
    if (!have_display()) {
        GTEST_SKIP() << "needs an X display";
    }
    x_connection x;
    ASSERT_TRUE(x);
    program_run program;
    start_program(program, AGE_ERROR_PROBE, {"no"});
    // No window is looked for, so these 10 s cover start-up, the box and the end together.
    ASSERT_TRUE(wait_for_end(program, 10s)) << program_log(program);
    EXPECT_EQ(program.status, 0);
    const std::string log = program_log(program);
    EXPECT_NE(log.find("[Unhandled Error #6] Line:3\nOverflow\nContinue?\n"), std::string::npos) << log;
}

TEST(soak, x_server_going_away_ends_the_program)
{
    if (!have_display()) {
        GTEST_SKIP() << "needs Xvfb";
    }
    // A server of the test's own, because stopping the shared one would take the display away from
    // the other tests.
    own_x_server server;
    ASSERT_TRUE(server.start(1024, 768));
    // Has to come before the connection and the program start, since both find their server
    // through DISPLAY.
    const display_override on_server(server.display);
    {
        x_connection x;
        ASSERT_TRUE(x);
        program_run program;
        start_program(program, AGE_PROGRAM);
        const x_window window = find_program_window(x, default_window_title, program.pid, 10s);
        ASSERT_NE(window, 0U) << program_log(program);
        bring_into_view(x, window);
        wait_for_row(x, window, 3, "? ", 5s);
        server.stop();
        // The clock starts once stop has returned, so the time the server itself takes to go is
        // not counted.
        const auto gone = steady::now();
        // Only the end is checked here; the status and the line for a lost connection are checked
        // in the start_failures tests.
        EXPECT_TRUE(wait_for_end(program, 6s)) << "still running after the X server went away";
        RecordProperty("ended_after_ms", static_cast<int>(ms_since(gone)));
        // Its server is gone: closing it would end this test program.
        forget_connection(x);
    }
}

} // namespace
