#include "runtime/platform/x11/platform_x11.h"

#include "runtime/platform/box_process.h"
#include "runtime/platform/platform.h"
#include "runtime/platform/x11/desktop_introduction_x11.h"
#include "runtime/platform/x11/display_checks_x11.h"
#include "runtime/platform/x11/display_x11.h"
#include "runtime/platform/x11/frame_rows_x11.h"
#include "runtime/platform/x11/frame_wake_x11.h"
#include "runtime/platform/x11/gl_driver_cache_x11.h"
#include "runtime/platform/x11/key_states_x11.h"
#include "runtime/platform/x11/message_box_sdl.h"
#include "runtime/platform/x11/row_presentation_x11.h"
#include "runtime/platform/x11/window_events_x11.h"
#include "runtime/platform/x11/window_placement_x11.h"
#include "runtime/platform/x11/x11_errors.h"

void install_x11_platform()
{
    reset_platform();
    auto& p = platform;
    // The box itself is SDL's (message_box_sdl), shown by a box process:
    // main serves it there.
    p.message_box = show_box_in_own_process;
    p.key_state = key_state_x11;
    p.lock_toggles = lock_toggles_x11;
    p.gl_cache_has_room = gl_shader_cache_has_room;
    p.take_display_option = take_display_option_x11;
    p.install_connection_error_handlers = install_x11_error_handlers;
    p.display_available = x_display_available;
    p.display_name = x_display_name;
    p.desktop_scale = x_desktop_scale;
    p.describe_gl_failure = describe_gl_failure_x11;
    p.release_gl_check = release_gl_check_x11;
    p.current_native_window = current_native_window;
    p.mark_window_process = mark_window_process;
    p.introduce_window = introduce_window;
    p.install_window_event_hooks = install_window_event_hooks;
    p.deliver_window_events = deliver_window_events;
    p.take_window_exposed = take_window_exposed;
    p.notify_frame_ready = notify_frame_ready;
    p.wait_for_window_events = wait_for_window_events;
    p.sync_window_events = sync_window_events;
    p.present_rows = present_rows;
    p.put_frame_rows = put_frame_rows;
    p.enable_detectable_auto_repeat = enable_detectable_auto_repeat;
    p.fix_window_size = fix_window_size;
    p.release_window_size = release_window_size;
    p.read_window_size_limits = read_window_size_limits;
    p.enter_full_screen = enter_full_screen;
    p.leave_full_screen = leave_full_screen;
    p.settle_full_screen = settle_full_screen;
    p.fitting_scale = fitting_scale;
    p.keep_window_in_work_area = keep_window_in_work_area;
    p.window_position = window_position;
    p.move_window = move_window;
    p.new_window_at_origin = new_window_at_origin;
}
