// The real runtime in a process of its own, for tests of how the process
// ends. The first argument picks what the program routine does:
//   end   asks for the end, as the end statement does
//   no    raises error 6 and answers No in the error box
//   close presses the window's close button from another thread
// The window step is replaced by a wait, so no display is needed.
#include "runtime/core/base/errors.h"
#include "runtime/core/base/runtime_flags.h"
#include "runtime/core/checkpoint.h"
#include "runtime/core/startup.h"
#include "runtime/input/keyboard.h"
#include "runtime/platform/platform.h"

#include <cstring>
#include <string>
#include <thread>

namespace {

std::string mode;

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
    startup.run_window = wait_instead_of_window;
    return runtime_main(argc, argv, child_program);
}
