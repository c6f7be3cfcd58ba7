// What the window layer needs from X11 beyond freeglut: the native window,
// its introduction to the desktop, and the interception of the close
// request, the Pause key and the keypad's decimal key on freeglut's own
// connection.
//
// Main thread only, with freeglut's window and GL context current (freeglut
// makes its context current when it creates the window).
#pragma once

#include "runtime/platform/platform.h"

#include <cstdint>

// Whether an X display can be opened at all (freeglut ends the process
// through exit() when it cannot).
bool x_display_available();

// The display XOpenDisplay would open; null when DISPLAY is not set.
const char* x_display_name();

// The X window of the current GL context, 0 when there is none.
std::uint64_t current_native_window();

// Tells the window manager (and test drivers) which process owns window:
// _NET_WM_PID, which freeglut does not set.
void mark_window_process(std::uint64_t window);

// WM_CLASS, _NET_WM_NAME, _NET_WM_ICON and _MOTIF_WM_HINTS of window.
void introduce_window(std::uint64_t window, const window_introduction& introduction);

// Takes WM_DELETE_WINDOW, the Pause key and the keypad's decimal key of
// window out of the event stream before freeglut sees them. Atoms and keycodes are looked up here,
// once; the converters make no Xlib call and do not call handler: they hold
// the event, and deliver_window_events hands it to handler in its place among
// the other events. False when there is no current connection.
bool install_window_event_hooks(std::uint64_t window, window_event_function handler);

// Hands held events to the handler once every event queued before them has
// been dispatched. The key callbacks call it before (dispatching_key true)
// and after handling their key; the timer and display callbacks call it too.
void deliver_window_events(bool dispatching_key);

// Wakes the main thread's event loop for a published frame, from any
// thread: a count on a descriptor the loop polls beside the connection.
void notify_frame_ready();

// The event loop's sleep: until an event is there, a frame was published
// (true) or timeout_ms pass (-1: no limit).
bool wait_for_window_events(std::int32_t timeout_ms);

// GLX_MESA_copy_sub_buffer of those rows of the current drawable; false
// without the extension.
bool present_rows(std::int32_t first_row, std::int32_t row_count, std::int32_t window_width,
                  std::int32_t window_height);

// True once after X asked for (part of) the window to be drawn again
// (Expose): nothing keeps an obscured window's pixels, so the newest frame
// must be drawn anew even when it is not new.
bool take_window_exposed();

// A held key repeats as further presses with no synthetic releases.
void enable_detectable_auto_repeat();
