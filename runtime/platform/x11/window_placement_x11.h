// Where the window is and how large it may be: its size limits, full screen
// and its place on the screen. Main thread only, on freeglut's connection
// (the current GL context's display).
#pragma once

#include "runtime/platform/platform.h"

#include <cstdint>

// A window without a sizing border: minimum and maximum size both the given
// size. Release lifts both limits (for full screen).
void fix_window_size(std::uint64_t window, std::int32_t width, std::int32_t height);
void release_window_size(std::uint64_t window);

// The window's current WM_NORMAL_HINTS minimum and maximum size (tests).
bool read_window_size_limits(std::uint64_t window, window_size_limits* out);

// Full screen through the window manager's full-screen state where one
// offers it; without one the window is moved and sized to cover the screen
// itself. Leaving takes the state back; without a window manager the window
// layer gives the window its size and place again.
void enter_full_screen(std::uint64_t window);
void leave_full_screen(std::uint64_t window);

// The screen position of the window's top-left client pixel.
bool window_position(std::uint64_t window, std::int32_t* x, std::int32_t* y);
// Moves the window so that its top-left client pixel lands at x, y: a window
// manager's frame puts the client inside it, so the frame is asked for the
// place that leaves the client there.
void move_window(std::uint64_t window, std::int32_t x, std::int32_t y);

// Whether a window manager running now takes a new window's position as
// where the window must go even when no one asked for it (weston's
// Xwayland window manager does: freeglut's default position of -1, -1 puts
// the title bar under weston's panel, which then takes the clicks meant for
// the close button). Asks over a connection of its own, before the window
// exists.
bool window_manager_takes_any_position();
