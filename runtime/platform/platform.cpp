#include "runtime/platform/platform.h"

#include "runtime/platform/process.h"

#include <cstdlib>

namespace {

// Without a window-system backend every key reads as off, no box can be
// shown and no display answers.
std::int32_t no_message_box(const char*, const char*, std::uint32_t)
{
    return box_result_none;
}

std::uint16_t no_key_state(std::int32_t)
{
    return 0;
}

std::uint32_t no_lock_toggles()
{
    return 0;
}

void no_error_handlers()
{
}

void no_display_option(int, char**)
{
}

bool room_for_any_gl_cache()
{
    return true;
}

bool no_display(char* refusal, std::int32_t size)
{
    // The caller may print refusal after a false result, so it is made an empty text; with size 0
    // not even the NUL fits.
    if (size > 0) {
        refusal[0] = '\0';
    }
    return false;
}

bool no_gl_failure(char*, std::int32_t, bool)
{
    return false;
}

void no_gl_check()
{
}

const char* no_display_name()
{
    return nullptr;
}

std::uint64_t no_native_window()
{
    return 0;
}

void no_window_process(std::uint64_t)
{
}

void no_introduction(std::uint64_t, const window_introduction&)
{
}

bool no_window_event_hooks(std::uint64_t, window_event_function)
{
    return false;
}

void no_window_events(bool)
{
}

std::int32_t no_desktop_scale(std::int32_t, std::int32_t)
{
    // A neutral factor: 1 leaves sizes that are multiplied or divided by it as they are, where 0
    // would not.
    return 1;
}

bool no_exposure()
{
    return false;
}

void no_frame_ready()
{
}

bool no_row_presenting(std::int32_t, std::int32_t, std::int32_t, std::int32_t)
{
    return false;
}

bool no_window_wait(std::int32_t timeout_ms)
{
    // Sleeping keeps a caller that waits in a loop from spinning. A negative timeout becomes one
    // second instead of an endless wait, since no event could end it here: -1 sleeps 1000 ms, 250
    // sleeps 250 ms and 0 asks for no pause.
    sleep_ms(timeout_ms < 0 ? 1000 : timeout_ms);
    return false;
}

void no_window_sync()
{
}

bool no_frame_rows(std::uint64_t, const std::uint32_t*, std::int32_t, std::int32_t, std::int32_t, std::int32_t)
{
    return false;
}

void no_auto_repeat()
{
}

void no_fixed_size(std::uint64_t, std::int32_t, std::int32_t)
{
}

void no_released_size(std::uint64_t)
{
}

bool no_size_limits(std::uint64_t, window_size_limits*)
{
    return false;
}

void no_full_screen(std::uint64_t)
{
}

bool no_window_position(std::uint64_t, std::int32_t*, std::int32_t*)
{
    return false;
}

void no_window_move(std::uint64_t, std::int32_t, std::int32_t)
{
}

std::int32_t no_fitting_scale(std::uint64_t, std::int32_t, std::int32_t, std::int32_t scale)
{
    // With no work area to measure against, the scale asked for is taken as fitting: 3 comes back
    // as 3.
    return scale;
}

void no_window_placing(std::uint64_t)
{
}

bool no_window_manager()
{
    return false;
}

constexpr platform_record start_values{
    .message_box = no_message_box,
    .key_state = no_key_state,
    .lock_toggles = no_lock_toggles,
    .executable_path = system_executable_path,
    .calendar_ms = system_calendar_ms,
    .local_time = system_local_time,
    .change_directory = system_change_directory,
    .paths = &system_paths,
    .start_thread = system_start_thread,
    .look_at_file = system_look_at_file,
    .open_file = system_open_file,
    .look_at_open_file = system_look_at_open_file,
    .read_file = system_read_file,
    .close_file = system_close_file,
    .delete_file = system_delete_file,
    .is_directory = system_is_directory,
    .gl_cache_has_room = room_for_any_gl_cache,
    .take_display_option = no_display_option,
    .install_connection_error_handlers = no_error_handlers,
    .display_available = no_display,
    .display_name = no_display_name,
    .desktop_scale = no_desktop_scale,
    .describe_gl_failure = no_gl_failure,
    .release_gl_check = no_gl_check,
    .current_native_window = no_native_window,
    .mark_window_process = no_window_process,
    .introduce_window = no_introduction,
    .install_window_event_hooks = no_window_event_hooks,
    .deliver_window_events = no_window_events,
    .take_window_exposed = no_exposure,
    .notify_frame_ready = no_frame_ready,
    .wait_for_window_events = no_window_wait,
    .sync_window_events = no_window_sync,
    .present_rows = no_row_presenting,
    .put_frame_rows = no_frame_rows,
    .enable_detectable_auto_repeat = no_auto_repeat,
    .fix_window_size = no_fixed_size,
    .release_window_size = no_released_size,
    .read_window_size_limits = no_size_limits,
    .enter_full_screen = no_full_screen,
    .leave_full_screen = no_full_screen,
    .settle_full_screen = no_window_placing,
    .fitting_scale = no_fitting_scale,
    .keep_window_in_work_area = no_window_placing,
    .window_position = no_window_position,
    .move_window = no_window_move,
    .new_window_at_origin = no_window_manager,
};

} // namespace

platform_record platform = start_values;

void reset_platform()
{
    // Copies the whole record, dropping every replaced entry at once. The assignment is not
    // atomic, so no other thread may be calling through platform meanwhile.
    platform = start_values;
}

const char* environment_value(const char* name)
{
    // Null when the variable is unset, which differs from one set to an empty text. The text
    // belongs to the environment: it must not be freed, and a later change to the environment may
    // invalidate it.
    return std::getenv(name);
}
