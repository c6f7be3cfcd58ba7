#include "runtime/base/errors.h"
#include "runtime/base/runtime_flags.h"
#include "runtime/core/checkpoint.h"
#include "runtime/core/core_reset.h"
#include "tests/support/scripted_message_boxes.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace std::chrono_literals;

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
    std::this_thread::sleep_for(60ms);
    EXPECT_FALSE(returned.load()) << "the checkpoint returned while paused";
    // As the key translation clears the pause: with a wake-up.
    runtime_flags.paused.store(0);
    raise_wake(runtime_flags.program_wake);
    program.join();
    EXPECT_TRUE(returned.load());
}

TEST_F(checkpoint_test, paused_error_is_reported_after_the_pause)
{
    raise_error(6);
    runtime_flags.paused.store(1);
    std::thread program([] { statement_checkpoint(3); });
    std::this_thread::sleep_for(30ms);
    // As the key translation clears the pause: with a wake-up.
    runtime_flags.paused.store(0);
    raise_wake(runtime_flags.program_wake);
    program.join();
    ASSERT_EQ(scripted_boxes.shown.size(), 1U);
    EXPECT_EQ(scripted_boxes.shown[0].caption, "Unhandled Error #6");
}

// Threads parked by these tests stay parked for the life of the test program.
std::atomic<int> parked_returns{0};

void expect_parked_after(void (*request)())
{
    std::thread([] {
        statement_checkpoint(1);
        ++parked_returns;
    }).detach();
    request();
    while ((runtime_flags.threads_stopped.load() & 1) == 0) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(parked_returns.load(), 0);
}

TEST_F(checkpoint_test, stop_request_parks_the_program_thread)
{
    runtime_flags.stop_requested.store(1);
    expect_parked_after([] {});
}

TEST_F(checkpoint_test, stop_request_ends_a_pause)
{
    runtime_flags.paused.store(1);
    expect_parked_after([] { runtime_flags.stop_requested.store(1); });
}

} // namespace
