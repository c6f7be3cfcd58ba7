#include <chrono>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#ifndef AGE_RUNTIME_CHILD
#error "AGE_RUNTIME_CHILD must name the runtime_child program"
#endif

namespace {

using namespace std::chrono_literals;

struct child_end {
    bool ended = false;
    int status = -1;
};

// Runs the runtime child with mode; waits up to limit for it to end, and
// kills it when it does not.
child_end run_child(const char* mode, std::chrono::milliseconds limit)
{
    const pid_t pid = fork();
    if (pid == 0) {
        execl(AGE_RUNTIME_CHILD, AGE_RUNTIME_CHILD, mode, static_cast<char*>(nullptr));
        _exit(127);
    }
    child_end end;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            end.ended = true;
            end.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return end;
        }
        std::this_thread::sleep_for(2ms);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return end;
}

TEST(exit_sequence, end_request_ends_the_process_with_status_zero_every_time)
{
    for (int run = 0; run < 50; ++run) {
        const child_end end = run_child("end", 10s);
        ASSERT_TRUE(end.ended) << "run " << run << " hung";
        ASSERT_EQ(end.status, 0) << "run " << run;
    }
}

TEST(exit_sequence, no_in_the_error_box_ends_with_status_zero)
{
    const child_end end = run_child("no", 10s);
    ASSERT_TRUE(end.ended);
    EXPECT_EQ(end.status, 0);
}

// The exit sequence sleeps until the program and timer threads have
// stopped; each wakes it as it stops, long before its minute-long limit.
TEST(exit_sequence, the_stopping_threads_end_its_wait)
{
    const child_end end = run_child("late", 10s);
    ASSERT_TRUE(end.ended) << "the exit sequence slept through the threads that stopped";
    EXPECT_EQ(end.status, 0);
}

TEST(exit_sequence, close_button_ends_with_status_zero)
{
    const child_end end = run_child("close", 10s);
    ASSERT_TRUE(end.ended);
    EXPECT_EQ(end.status, 0);
}

// The box of critical error 11 comes from the signal thread, never from
// inside the handler (status 3), and a thread that divided by zero stays
// parked in the handler instead of running its division again (status 4);
// the process then ends after the box with status 0.
TEST(exit_sequence, floating_point_signal_is_reported_outside_its_handler)
{
#if !defined(__i386__) && !defined(__x86_64__)
    GTEST_SKIP() << "an integer division by zero traps only on x86";
#endif
    for (const char* mode : {"divide", "killed"}) {
        const child_end end = run_child(mode, 20s);
        ASSERT_TRUE(end.ended) << mode << ": hung";
        EXPECT_EQ(end.status, 0) << mode;
    }
}

} // namespace
