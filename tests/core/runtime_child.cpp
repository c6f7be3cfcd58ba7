// The real runtime in a process of its own, for tests of how the process
// ends. The first argument picks what the program routine does:
//   end     asks for the end, as the end statement does
//   no      raises error 6 and answers No in the error box
//   close   presses the window's close button from another thread
//   late    asks for the end and stops only once the exit sequence sleeps,
//           with every safety limit at a minute: only the wake-ups of the
//           stopping threads end the process in time
//   divide  a thread divides by zero, a floating-point signal of its own
//           instruction
//   killed  a floating-point signal sent to the process from outside
// The window step is replaced by a wait, so no display is needed. For the
// floating-point signals the box's responder ends the process with status 3
// when it runs inside the signal handler, and with 4 when the thread that
// divided by zero is not parked; otherwise the process ends after the box
// with status 0.
#include "runtime/base/errors.h"
#include "runtime/base/runtime_flags.h"
#include "runtime/core/checkpoint.h"
#include "runtime/core/pacing.h"
#include "runtime/core/startup.h"
#include "runtime/core/timer.h"
#include "runtime/input/keyboard.h"
#include "runtime/platform/platform.h"
#include "runtime/platform/signals.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/types.h>
#include <thread>
#include <unistd.h>

namespace {

std::string mode;

constexpr std::int32_t minute_ms = 60000;

void wait_instead_of_window(int, char**)
{
    for (;;) {
        sleep_ms(1000);
    }
}

std::int32_t answer_no(const char*, const char*, std::uint32_t)
{
    return box_result_no;
}

// The thread that divided by zero; 0 when none did.
std::atomic<pid_t> dividing_thread{0};

bool inside_signal_handler()
{
    sigset_t blocked;
    pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
    // The handler runs with its own signal blocked.
    return sigismember(&blocked, SIGFPE) == 1;
}

// Parked: asleep in the handler. A thread that went back to the faulting
// instruction faults again and again and never sleeps.
bool dividing_thread_parked()
{
    const pid_t thread = dividing_thread.load();
    if (thread == 0) {
        return true;
    }
    const std::string stat = "/proc/self/task/" + std::to_string(thread) + "/stat";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream in(stat);
        std::string line;
        std::getline(in, line);
        const std::size_t end_of_name = line.rfind(')');
        if (end_of_name != std::string::npos && line.compare(end_of_name, 3, ") S") == 0) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

std::int32_t check_floating_point_box(const char*, const char*, std::uint32_t)
{
    if (inside_signal_handler()) {
        std::_Exit(3);
    }
    if (!dividing_thread_parked()) {
        std::_Exit(4);
    }
    return box_result_ok;
}

void report_division()
{
    raise_error(error_division_by_zero);
}

// Both operands unknown to the compiler, so that it emits the division
// (x86 traps an integer division by zero).
[[gnu::noinline, gnu::no_sanitize("integer-divide-by-zero")]] int quotient(volatile int* dividend,
                                                                           volatile int* divisor)
{
    // The division by zero is the point.
    return *dividend / *divisor; // NOLINT(clang-analyzer-core.DivideZero)
}

void divide_by_zero()
{
    dividing_thread.store(gettid());
    volatile int one = 1;
    volatile int zero = 0;
    quotient(&one, &zero);
}

void watch_floating_point_signal()
{
    platform.message_box = check_floating_point_box;
    install_fpe_handler(report_division);
    if (mode == "divide") {
        std::thread(divide_by_zero).detach();
    } else {
        kill(getpid(), SIGFPE);
    }
}

void child_program()
{
    if (mode == "divide" || mode == "killed") {
        watch_floating_point_signal();
    }
    if (mode == "end") {
        runtime_flags.exit_requested.store(1);
        stop_program_thread();
    }
    if (mode == "no") {
        platform.message_box = answer_no;
        raise_error(6);
        statement_checkpoint(3);
    }
    if (mode == "close") {
        std::thread([] { window_event_hook(1, 0, 0); }).detach();
    }
    if (mode == "late") {
        auto& f = runtime_flags;
        request_exit();
        // The exit sequence has asked the threads to stop and sleeps until
        // they have.
        while (f.stop_requested.load() == 0 || f.pacing_wake.waiters.load() == 0) {
            sleep_ms(1);
        }
        stop_program_thread();
    }
    // Like a program waiting for input: honour the stop request.
    for (;;) {
        if (runtime_flags.stop_requested.load() != 0) {
            stop_program_thread();
        }
        sleep_ms(10);
    }
}

std::int64_t no_calendar()
{
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    mode = argc > 1 ? argv[1] : "end";
    reset_platform();
    // Skip the wait for the next whole second; start-up tests cover it.
    platform.calendar_ms = no_calendar;
    static_init_runtime();
    static_init_program_module();
    if (mode == "late") {
        pacing.exit_wait_ms = minute_ms;
        timer.idle_wait_ms = minute_ms;
        checkpoints.stop_wait_ms = minute_ms;
    }
    startup.run_window = wait_instead_of_window;
    return runtime_main(argc, argv, {child_program, nullptr});
}
