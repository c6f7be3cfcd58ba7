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
// offers it; otherwise the window is moved and sized so that its client
// area covers the screen itself (any frame beyond the screen's edges).
// Leaving takes the state back; otherwise the window layer gives the window
// its size and place again.
void enter_full_screen(std::uint64_t window);
void leave_full_screen(std::uint64_t window);
// Once the window manager has answered a full screen without the state:
// when it kept the window from covering the screen, the window fills the
// work area with its whole frame inside instead.
void settle_full_screen(std::uint64_t window);

// The screen position of the window's top-left client pixel.
bool window_position(std::uint64_t window, std::int32_t* x, std::int32_t* y);
// Moves the window so that its top-left client pixel lands at x, y: a window
// manager's frame puts the client inside it, so the frame is asked for the
// place that leaves the client there.
void move_window(std::uint64_t window, std::int32_t x, std::int32_t y);

// The largest scale from 1 to scale at which the window, width x height at
// scale 1, fits into the work area with the frame its window manager gave
// it.
std::int32_t fitting_scale(std::uint64_t window, std::int32_t width, std::int32_t height, std::int32_t scale);
// Moves the window, as it is now, by as little as brings its frame wholly
// into the work area; one larger than the work area keeps its title bar
// and left edge inside.
void keep_window_in_work_area(std::uint64_t window);

// Whether the new window must be made at the screen's top-left corner,
// asked over a connection of its own before the window exists: when no
// window manager runs (nothing would place it, and freeglut's default of
// -1, -1 leaves its first row and column off the screen), and when one runs
// that takes a new window's position as where it must go even when no one
// asked for it (weston's Xwayland window manager does: -1, -1 puts the
// title bar under weston's panel, which then takes the clicks meant for the
// close button).
bool new_window_at_origin();
