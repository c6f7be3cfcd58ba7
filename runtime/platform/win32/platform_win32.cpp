#include "runtime/platform/win32/platform_win32.h"

#include "runtime/platform/platform.h"
#include "runtime/platform/wide_text_win32.h"
#include "runtime/platform/win32/desktop_win32.h"
#include "runtime/platform/win32/key_states_win32.h"
#include "runtime/platform/win32/message_box_win32.h"
#include "runtime/platform/win32/window_events_win32.h"
#include "runtime/platform/win32/window_placement_win32.h"

#include <windows.h>
// After windows.h.
#include <cstdlib>
#include <cstring>
#include <shellapi.h>
#include <string>

namespace {

// A Windows desktop is always there to open a window on.
bool desktop_available(char* refusal, std::int32_t size)
{
    if (size > 0) {
        refusal[0] = '\0';
    }
    return true;
}

const char* no_display_name()
{
    return nullptr;
}

bool gl_failure_unknown(char*, std::int32_t, bool)
{
    return false;
}

void nothing_to_release()
{
}

void no_error_handlers()
{
}

void no_process_mark(std::uint64_t)
{
}

// Rows go to the screen by a swap: GDI and a GL window's pixel format do
// not mix.
bool no_row_presenting(std::int32_t, std::int32_t, std::int32_t, std::int32_t)
{
    return false;
}

bool no_frame_rows(std::uint64_t, const std::uint32_t*, std::int32_t, std::int32_t, std::int32_t, std::int32_t)
{
    return false;
}

// Windows repeats a held key as further presses without releases anyway.
void repeat_as_it_is()
{
}

// Windows places a window that asks for no place (freeglut's default) on
// the screen itself.
bool never_at_origin()
{
    return false;
}

} // namespace

void install_win32_platform()
{
    reset_platform();
    auto& p = platform;
    p.message_box = message_box_win32;
    p.key_state = key_state_win32;
    p.lock_toggles = lock_toggles_win32;
    p.install_connection_error_handlers = no_error_handlers;
    p.display_available = desktop_available;
    p.display_name = no_display_name;
    p.desktop_scale = desktop_scale_win32;
    p.describe_gl_failure = gl_failure_unknown;
    p.release_gl_check = nothing_to_release;
    p.current_native_window = current_native_window_win32;
    p.mark_window_process = no_process_mark;
    p.introduce_window = introduce_window_win32;
    p.install_window_event_hooks = install_window_procedure_hook;
    p.deliver_window_events = deliver_window_events_win32;
    p.take_window_exposed = take_window_exposed_win32;
    p.notify_frame_ready = notify_frame_ready_win32;
    p.wait_for_window_events = wait_for_window_events_win32;
    p.present_rows = no_row_presenting;
    p.put_frame_rows = no_frame_rows;
    p.enable_detectable_auto_repeat = repeat_as_it_is;
    p.fix_window_size = fix_window_size_win32;
    p.release_window_size = release_window_size_win32;
    p.read_window_size_limits = read_window_size_limits_win32;
    p.enter_full_screen = enter_full_screen_win32;
    p.leave_full_screen = leave_full_screen_win32;
    p.window_position = window_position_win32;
    p.move_window = move_window_win32;
    p.new_window_at_origin = never_at_origin;
    // The lock keys as they are now, for the pacing thread until the
    // window's thread reads them again.
    publish_lock_toggles_here();
}

char** utf8_arguments(int* count)
{
    int wide_count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &wide_count);
    if (wide == nullptr || wide_count < 1) {
        *count = 0;
        static char* none[] = {nullptr};
        return none;
    }
    auto** arguments = static_cast<char**>(std::calloc(static_cast<std::size_t>(wide_count) + 1, sizeof(char*)));
    if (arguments == nullptr) {
        *count = 0;
        static char* none[] = {nullptr};
        return none;
    }
    // Without memory for one, the arguments end before it.
    int kept = 0;
    for (; kept < wide_count; ++kept) {
        const std::string utf8 = utf8_of_wide(wide[kept]);
        arguments[kept] = static_cast<char*>(std::malloc(utf8.size() + 1));
        if (arguments[kept] == nullptr) {
            break;
        }
        std::memcpy(arguments[kept], utf8.c_str(), utf8.size() + 1);
    }
    LocalFree(wide);
    *count = kept;
    return arguments;
}
