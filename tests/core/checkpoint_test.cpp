/*
 * Checks how statement_checkpoint reacts to a checkpoint request, a pause, a pending error and a
 * stop. Cases that may block run it on a second thread while the test thread changes
 * runtime_flags. A checkpoint expected to return is joined; one expected to park is checked
 * through is_parked instead.
 */
#include "runtime/base/errors.h"
#include "runtime/base/runtime_flags.h"
#include "runtime/core/checkpoint.h"
#include "runtime/core/core_reset.h"
#include "runtime/core/pacing.h"
#include "tests/core/parked_thread.h"
#include "tests/support/scripted_message_boxes.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace std::chrono_literals;

// What the key that ends a pause does (press_locked): the flag cleared,
// then the program thread woken.
void end_the_pause()
{
    runtime_flags.paused.store(0);
    // A thread woken while paused is still 1 could go back to waiting, with no later wake to
    // release it.
    raise_wake(runtime_flags.program_wake);
}

class checkpoint_test : public ::testing::Test {
  protected:
    void SetUp() override
    {
        install_scripted_message_boxes();
        reset_core_layer();
    }
};

TEST_F(checkpoint_test, clears_the_request_and_the_retry_flag)
{
    runtime_flags.checkpoint_requested.store(1);
    checkpoints.retry_statement = 1;
    statement_checkpoint(2);
    EXPECT_EQ(runtime_flags.checkpoint_requested.load(), 0);
    EXPECT_EQ(checkpoints.retry_statement, 0);
    EXPECT_TRUE(scripted_boxes.shown.empty());
}

TEST_F(checkpoint_test, pause_holds_the_program_until_it_is_cleared)
{
    std::atomic<bool> returned{false};
    runtime_flags.paused.store(1);
    std::thread program([&returned] {
        statement_checkpoint(4);
        returned = true;
    });
    // A slow thread start cannot fail the next check, since returned is then still false.
    std::this_thread::sleep_for(60ms);
    EXPECT_FALSE(returned.load()) << "the checkpoint returned while paused";
    end_the_pause();
    program.join();
    EXPECT_TRUE(returned.load());
}

TEST_F(checkpoint_test, paused_error_is_reported_after_the_pause)
{
    raise_error(6);
    runtime_flags.paused.store(1);
    std::thread program([] { statement_checkpoint(3); });
    std::this_thread::sleep_for(30ms);
    end_the_pause();
    program.join();
    // The join above orders the thread's writes before this read, and the assertion guards
    // shown[0] below.
    ASSERT_EQ(scripted_boxes.shown.size(), 1U);
    EXPECT_EQ(scripted_boxes.shown[0].caption, "Unhandled Error #6");
}

void expect_parked_after(void (*request)())
{
    const auto returned = start_program_thread([] { statement_checkpoint(1); });
    request();
    EXPECT_TRUE(is_parked(*returned));
}

TEST_F(checkpoint_test, stop_request_parks_the_program_thread)
{
    // The stop is already pending when the thread starts, so the request passed below does
    // nothing.
    request_stop();
    expect_parked_after([] {});
}

TEST_F(checkpoint_test, stop_request_ends_a_pause)
{
    runtime_flags.paused.store(1);
    // Nothing clears paused here, so the checkpoint must react to the stop itself.
    expect_parked_after(request_stop);
}

} // namespace
