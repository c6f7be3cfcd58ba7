// The Windows build's message box under Wine: the build made to fault in
// statement 3 (an integer division of the smallest number by -1, or by 0)
// shows the critical-error box in its own process, a helper program in the
// same Wine session presses the box's OK button as a person would, and the
// program ends with status 0. Runs only where the windows phase names the
// programs (AGE_TEST_RUNNER, AGE_TEST_DIVISION_PROBE, AGE_TEST_BOX_ANSWER).
#include "tests/e2e/program_texts.h"
#include "tests/support/x_driver.h"

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace {

using namespace std::chrono_literals;

constexpr auto box_limit = 20s;

const char* environment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0' ? value : nullptr;
}

void divide_by_minus_one()
{
    setenv("AGE_PROBE_DIVISOR", "-1", 1);
}

void divide_by_zero()
{
    setenv("AGE_PROBE_DIVISOR", "0", 1);
}

struct division_case {
    const char* name;
    void (*prepare)();
};

TEST(windows_boxes, a_faulting_division_shows_the_critical_box_and_ok_ends_with_status_zero)
{
    const char* probe = environment("AGE_TEST_DIVISION_PROBE");
    const char* answer = environment("AGE_TEST_BOX_ANSWER");
    if (environment(test_runner_variable) == nullptr || probe == nullptr || answer == nullptr ||
        std::getenv("DISPLAY") == nullptr) {
        GTEST_SKIP() << "needs the Windows build under Wine (test.sh's windows phase)";
    }
    x_connection x;
    ASSERT_TRUE(x);
    const division_case cases[] = {
        {"the smallest number by -1", divide_by_minus_one},
        {"by zero", divide_by_zero},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        program_run run;
        start_program(run, probe, {}, c.prepare);
        const x_window window = find_program_window(x, default_window_title, run.pid, appear_limit);
        ASSERT_NE(window, 0U) << program_log(run);
        // Statement 2 ran; statement 3 faults before it reads anything.
        const auto screen = wait_for_row(x, window, 2, first_question, screen_limit);
        EXPECT_EQ(right_trimmed(screen[1]), first_question);
        program_run answering;
        start_program(answering, answer, {"Critical Error", "ok", "15000"});
        ASSERT_TRUE(wait_for_end(answering, box_limit)) << "the box answerer hangs";
        EXPECT_EQ(answering.status, 0) << "no box captioned Critical Error with an OK button: "
                                       << program_log(answering);
        EXPECT_NE(program_log(answering).find("Division by zero"), std::string::npos) << program_log(answering);
        ASSERT_TRUE(wait_for_end(run, box_limit)) << "still running after OK";
        EXPECT_EQ(run.status, 0) << program_log(run);
        EXPECT_NE(program_log(run).find("[Critical Error] Division by zero\n"), std::string::npos) << program_log(run);
    }
}

} // namespace
