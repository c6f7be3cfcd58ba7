// The real runtime in a process of its own, for tests of how the process
// ends. The first argument picks what the program routine does:
//   end   asks for the end, as the end statement does
//   no    raises error 6 and answers No in the error box
//   close presses the window's close button from another thread
//   late  asks for the end and stops only once the exit sequence sleeps,
//         with every safety limit at a minute: only the wake-ups of the
//         stopping threads end the process in time
// The window step is replaced by a wait, so no display is needed.
#include "runtime/base/errors.h"
#include "runtime/base/runtime_flags.h"
#include "runtime/core/checkpoint.h"
#include "runtime/core/pacing.h"
#include "runtime/core/startup.h"
#include "runtime/core/timer.h"
#include "runtime/input/keyboard.h"
#include "runtime/platform/platform.h"

#include <cstring>
#include <string>
#include <thread>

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

void child_program()
{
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
