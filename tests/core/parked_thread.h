// The program thread as the runtime parks it: a statement run on a detached
// thread, which a stop leaves parked for the rest of the test program's life.
#pragma once

#include "runtime/base/runtime_flags.h"
#include "tests/support/deadline.h"

#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

// Runs body on a detached thread; the flag it returns is set if body ever
// returns.
inline std::shared_ptr<std::atomic<bool>> start_program_thread(std::function<void()> body)
{
    auto returned = std::make_shared<std::atomic<bool>>(false);
    std::thread([returned, body = std::move(body)] {
        body();
        returned->store(true);
    }).detach();
    return returned;
}

// Long enough for a thread that stop_program_thread let go to return.
constexpr std::chrono::milliseconds returns_within{100};

// The program thread has marked itself stopped and sleeps in no wait (it
// waits for nothing but the process's end), within the deadline, and does
// not return: it is parked.
inline ::testing::AssertionResult is_parked(const std::atomic<bool>& returned)
{
    const auto& f = runtime_flags;
    const auto stopped = [&f] { return (f.threads_stopped.load() & thread_stopped_program) != 0; };
    if (!holds_within([&f, &stopped] { return stopped() && f.program_wake.waiters.load() == 0; })) {
        return ::testing::AssertionFailure() << (stopped() ? "the stopped program thread still sleeps in a wait"
                                                           : "the program thread did not mark itself stopped");
    }
    if (holds_within([&returned] { return returned.load(); }, returns_within)) {
        return ::testing::AssertionFailure() << "the program thread returned instead of staying parked";
    }
    return ::testing::AssertionSuccess();
}
