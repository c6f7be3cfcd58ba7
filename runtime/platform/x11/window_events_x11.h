// The window's events that the runtime takes before freeglut: the close
// request, the Pause key, the keypad's decimal key and a destroyed window,
// taken on freeglut's own connection and handed on in their place among the
// other events; the exposures; and the event loop's sleep on that
// connection and the frame wake.
//
// Main thread only, with freeglut's window and GL context current (freeglut
// makes its context current when it creates the window).
#pragma once

#include "runtime/platform/platform.h"

#include <cstdint>

// Takes WM_DELETE_WINDOW, the Pause key and the keypad's decimal key of
// window out of the event stream before freeglut sees them. Atoms and
// keycodes are looked up here, once; the converters make no Xlib call and do
// not call handler: they hold the event, and deliver_window_events hands it
// to handler in its place among the other events. False when there is no
// current connection.
bool install_window_event_hooks(std::uint64_t window, window_event_function handler);

// Hands held events to the handler once every event queued before them has
// been dispatched. The key callbacks call it before (dispatching_key true)
// and after handling their key; the display callback and every round of the
// event loop call it too.
void deliver_window_events(bool dispatching_key);

// A round trip (XSync): every event the server made before it is read.
void sync_window_events();

// True once after X asked for (part of) the window to be drawn again
// (Expose): nothing keeps an obscured window's pixels, so the newest frame
// must be drawn anew even when it is not new.
bool take_window_exposed();

// A held key repeats as further presses with no synthetic releases.
void enable_detectable_auto_repeat();

// The event loop's sleep: until an event is there, a frame was published
// (true) or timeout_ms pass (-1: no limit).
bool wait_for_window_events(std::int32_t timeout_ms);
