// What the window layer needs from X11 beyond freeglut: the native window,
// the window's fixed size, and the interception of the close request and the
// Pause key on freeglut's own connection.
//
// Main thread only, with freeglut's window and GL context current (freeglut
// makes its context current when it creates the window).
#pragma once

#include "runtime/platform/platform.h"

#include <cstdint>

// The X window of the current GL context, 0 when there is none.
std::uint64_t current_native_window();

// Tells the window manager (and test drivers) which process owns window:
// _NET_WM_PID, which freeglut does not set.
void mark_window_process(std::uint64_t window);

// WM_CLASS, _NET_WM_NAME, _NET_WM_ICON and _MOTIF_WM_HINTS of window.
void introduce_window(std::uint64_t window, const window_introduction& introduction);

// Takes WM_DELETE_WINDOW and the Pause key of window out of the event
// stream before freeglut sees them. Atoms and keycodes are looked up here,
// once; the converters make no Xlib call and do not call handler: they hold
// the event, and deliver_window_events hands it to handler in its place among
// the other events. False when there is no current connection.
bool install_window_event_hooks(std::uint64_t window, window_event_function handler);

// Hands held events to the handler once every event queued before them has
// been dispatched. The key callbacks call it before (dispatching_key true)
// and after handling their key; the timer and display callbacks call it too.
void deliver_window_events(bool dispatching_key);

// Wakes the main thread's event loop for a published frame: a client
// message to the window over a connection of the calling thread's own
// (any thread but the main one), which the converters turn into a display
// callback and never into an exposure.
void notify_frame_ready();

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

// A window without a sizing border: minimum and maximum size both the given
// size. Release lifts both limits (for full screen).
void fix_window_size(std::uint64_t window, std::int32_t width, std::int32_t height);
void release_window_size(std::uint64_t window);

// The window's current WM_NORMAL_HINTS minimum and maximum size (tests).
bool read_window_size_limits(std::uint64_t window, window_size_limits* out);
