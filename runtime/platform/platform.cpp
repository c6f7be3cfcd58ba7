#include "runtime/platform/platform.h"

#include "runtime/platform/key_states.h"
#include "runtime/platform/message_box.h"
#include "runtime/platform/process.h"

platform_record platform;

void reset_platform()
{
    auto& p = platform;
    p.message_box = message_box_sdl;
    p.key_state = key_state_x11;
    p.lock_toggles = lock_toggles_x11;
    p.executable_path = executable_path_linux;
    p.calendar_seconds = calendar_seconds_linux;
    p.local_time = local_time_linux;
    p.change_directory = change_directory_linux;
}
