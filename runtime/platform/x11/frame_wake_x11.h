// A published frame wakes the main thread's event loop: a client message to
// the window over a connection of the sending thread's own (any thread but
// the main one), which the window's event converters turn into a display
// callback and never into an exposure.
#pragma once

// The client message's type.
constexpr const char* frame_ready_atom_name = "_AGE_FRAME_READY";

// The window to wake; until it is set, a wake does nothing (main thread,
// when the converters are installed).
void set_frame_wake_window(unsigned long window);

// Sends the wake; safe from any thread but the main one.
void notify_frame_ready();
