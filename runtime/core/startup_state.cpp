#include "runtime/core/startup.h"

startup_record startup;

void reset_startup()
{
    auto& s = startup;
    s.window_wanted.store(0);
    s.console_alone = 0;
    s.environment_count = 0;
    s.command_line = nullptr;
    s.start_ms = 0;
    s.midnight_ms = 0;
    s.line_end_string = nullptr;
    s.opcode_message = nullptr;
    for (auto& list : s.handle_lists) {
        list = nullptr;
    }
    s.run_window = nullptr;
}
