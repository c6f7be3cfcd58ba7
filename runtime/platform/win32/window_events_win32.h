// The window's messages that the runtime takes before freeglut: the close
// request, the Pause and Break keys and the keypad's decimal key, through a
// window procedure put in front of freeglut's (messages come to it in
// order, so each goes to the runtime at once, in its place among the
// others); the exposures; the lock toggles after every keyboard message;
// and the event loop's sleep on the thread's messages and the frame wake.
//
// Main thread only (the window's), except notify_frame_ready_win32.
#pragma once

#include "runtime/platform/platform.h"

#include <cstdint>

// Puts the runtime's window procedure in front of freeglut's for window
// and makes the frame wake; false when there is no such window.
bool install_window_procedure_hook(std::uint64_t window, window_event_function handler);

// Nothing is held: every message reached the handler when it was
// dispatched.
void deliver_window_events_win32(bool dispatching_key);

// True once after Windows asked for (part of) the window to be painted.
bool take_window_exposed_win32();

// Counts a wake-up of the event loop; safe from any thread.
void notify_frame_ready_win32();

// The event loop's sleep: until a message is there for the thread, a frame
// was published (true) or timeout_ms pass (-1: no limit).
bool wait_for_window_events_win32(std::int32_t timeout_ms);
