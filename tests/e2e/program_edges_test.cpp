// The real program at the edges of a run: no display to open, its window
// destroyed or sized past the GL driver's limits by another client, too
// little memory to start; and the driver's look at what a run reported.
#include "tests/e2e/program_texts.h"
#include "tests/support/deadline.h"
#include "tests/support/png_file.h"
#include "tests/support/x_driver.h"

#include <X11/keysym.h>
#include <chrono>
#include <cstdlib>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Generous: start-up answers "no display" before its wait for the next
// whole second, so a run that takes this long is hung, not slow.
constexpr auto no_display_limit = 5s;
constexpr auto end_limit = 5s;

std::string unused_display;

void without_display()
{
    unsetenv("DISPLAY");
}

void with_unused_display()
{
    setenv("DISPLAY", unused_display.c_str(), 1);
}

TEST(program_edges, no_display_ends_with_status_one_and_names_the_display)
{
    unused_display = free_display_name();
    struct no_display_case {
        void (*prepare)();
        std::string message;
    };
    const no_display_case cases[] = {
        {without_display, "No X display (DISPLAY is not set): the window cannot be opened."},
        {with_unused_display, "No X display '" + unused_display + "': the window cannot be opened."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        program_run run;
        const auto started = std::chrono::steady_clock::now();
        start_program(run, tested_program(AGE_PROGRAM), {}, c.prepare);
        ASSERT_TRUE(wait_for_end(run, no_display_limit)) << "still running";
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        EXPECT_EQ(run.status, 1) << program_log(run);
        EXPECT_EQ(program_log(run), c.message + "\n");
        RecordProperty("ended_after_ms", static_cast<int>(took.count()));
    }
}

// The real program with its window shown, under the test run's X server.
class program_window : public ::testing::Test {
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
        window = find_program_window(x, default_window_title, run.pid, 10s);
        ASSERT_NE(window, 0U) << program_log(run);
    }
};

TEST_F(program_window, destroyed_by_another_client_it_ends_the_run_with_status_zero)
{
    bring_into_view(x, window);
    wait_for_row(x, window, 3, "? ", 5s);
    destroy_window(x, window);
    ASSERT_TRUE(wait_for_end(run, end_limit)) << "still running without its window";
    EXPECT_EQ(run.status, 0) << program_log(run);
}

// Another client sizes the window past what the GL driver draws into, with
// no window manager to stop it: nothing is drawn through GL at that size,
// the window is asked back to its own, and its screen goes on.
TEST_F(program_window, sized_past_the_gl_drivers_limits_by_another_client_it_goes_on)
{
    bring_into_view(x, window);
    wait_for_row(x, window, 3, "? ", 5s);
    for (int attempt = 0; attempt < 3; ++attempt) {
        SCOPED_TRACE("resize " + std::to_string(attempt));
        resize_window(x, window, oversized_side, oversized_side);
        EXPECT_TRUE(size_becomes(x, window, 640, 400, end_limit)) << "not back at its own size";
        ASSERT_FALSE(wait_for_end(run, 0ms)) << "status " << run.status << ": " << program_log(run);
    }
    type_text(x, "1990");
    press_key(x, XK_Return);
    const auto screen = wait_for_row(x, window, 4, second_question, 5s);
    EXPECT_EQ(right_trimmed(screen[0]), banner);
    EXPECT_EQ(right_trimmed(screen[2]), "? 1990");
    EXPECT_EQ(right_trimmed(screen[3]), second_question);
    ASSERT_FALSE(wait_for_end(run, 0ms)) << "status " << run.status << ": " << program_log(run);
    kill_program(run);
}

TEST_F(program_window, it_introduces_itself_to_the_desktop)
{
    EXPECT_EQ(window_class(x, window), "age-calculator/Age-calculator");
    EXPECT_EQ(window_text_property(x, window, "_NET_WM_NAME"), default_window_title);
    EXPECT_EQ(window_text_property(x, window, "WM_NAME"), default_window_title);

    // Two icons, 16 x 16 then 32 x 32, each as its width, its height and
    // its pixels row by row: the menu's icon at those sizes.
    std::vector<unsigned long> expected;
    for (const int size : {16, 32}) {
        png_picture icon;
        std::string why;
        const std::string path = std::string(AGE_ICON_DIR) + "/" + std::to_string(size) + "x" + std::to_string(size) +
                                 "/apps/age-calculator.png";
        ASSERT_TRUE(read_png(path, icon, why)) << why;
        expected.push_back(static_cast<unsigned long>(icon.width));
        expected.push_back(static_cast<unsigned long>(icon.height));
        expected.insert(expected.end(), icon.pixels.begin(), icon.pixels.end());
    }
    // Xlib hands 32-bit values over as longs, sign-extended.
    std::vector<unsigned long> icons = window_property_values(x, window, "_NET_WM_ICON");
    for (auto& value : icons) {
        value &= 0xFFFFFFFFUL;
    }
    EXPECT_EQ(icons, expected);

    // No resize and no maximize: functions move, minimize and close; no
    // resize handles and no maximize button among the decorations.
    const std::vector<unsigned long> hints = window_property_values(x, window, "_MOTIF_WM_HINTS");
    ASSERT_EQ(hints.size(), 5U);
    EXPECT_EQ(hints[0], 3U) << "functions and decorations given";
    EXPECT_EQ(hints[1], (1U << 2) | (1U << 3) | (1U << 5));
    EXPECT_EQ(hints[2] & ((1U << 2) | (1U << 6)), 0U);
    EXPECT_NE(hints[2] & (1U << 3), 0U) << "the title bar stays";
    kill_program(run);
}

// Address-space limits for the child: below what the program's own tables
// and threads need, and below what the GL driver needs for the window.
[[maybe_unused]] void with_memory_for_tables_only()
{
    const rlimit limit{50'000'000, 50'000'000};
    setrlimit(RLIMIT_AS, &limit);
}

[[maybe_unused]] void with_memory_for_threads_only()
{
    const rlimit limit{150'000'000, 150'000'000};
    setrlimit(RLIMIT_AS, &limit);
}

TEST(program_edges, too_little_memory_ends_in_an_orderly_way)
{
#if defined(AGE_SANITIZED)
    GTEST_SKIP() << "a sanitizer's shadow memory does not fit under an address-space limit";
#else
    for (void (*limit)() : {with_memory_for_tables_only, with_memory_for_threads_only}) {
        program_run run;
        start_program(run, tested_program(AGE_PROGRAM), {}, limit);
        ASSERT_TRUE(wait_for_end(run, end_limit)) << "still running";
        const std::string log = program_log(run);
        // Either what start-up could not get is named in a line (status 1),
        // or the runtime's own tables ran out (its critical-error box,
        // status 0); never an abort or a signal.
        const bool named = run.status == 1 && log.find("cannot be") != std::string::npos;
        const bool critical = run.status == 0 && log.find("Out of memory") != std::string::npos;
        EXPECT_TRUE(named || critical) << "status " << run.status << ": " << log;
    }
#endif
}

// A test build's program reports each wait that slept out its (capped)
// limit unwoken; the run's end fails the test that ran it, whether the run
// ended by itself or was killed. Played by a shell that writes the report.
TEST(program_edges, a_missed_wake_up_the_program_reported_fails_the_test_that_ran_it)
{
    if (std::getenv(test_runner_variable) != nullptr) {
        GTEST_SKIP() << "the shell would be started through " << test_runner_variable;
    }
    const std::string report = std::string(missed_wake_report) + "the wait at here.cpp:12 slept out its limit.";
    const std::string say_it = "echo '" + report + "' >&2";
    {
        program_run run;
        start_program(run, "/bin/sh", {"-c", say_it});
        EXPECT_NONFATAL_FAILURE(wait_for_end(run, end_limit), report);
        EXPECT_TRUE(run.ended);
    }
    {
        program_run run;
        start_program(run, "/bin/sh", {"-c", say_it + "; exec sleep 60"});
        ASSERT_TRUE(holds_within([&run, &report] { return program_log(run).find(report) != std::string::npos; }));
        EXPECT_NONFATAL_FAILURE(kill_program(run), report);
    }
    // A run that reported nothing fails nothing.
    program_run quiet;
    start_program(quiet, "/bin/sh", {"-c", "echo 'a line of its own' >&2"});
    EXPECT_TRUE(wait_for_end(quiet, end_limit));
    EXPECT_EQ(quiet.status, 0);
}

} // namespace
