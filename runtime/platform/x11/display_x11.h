// The X display and the window of the current GL context.
#pragma once

#include <cstdint>

// Whether an X display can be opened at all (freeglut ends the process
// through exit() when it cannot).
bool x_display_available();

// The display XOpenDisplay would open; null when DISPLAY is not set.
const char* x_display_name();

// The X window of the current GL context, 0 when there is none.
std::uint64_t current_native_window();

// The desktop's whole-number scale for a window of width x height: GDK_SCALE
// when it is set, otherwise the X resource database's Xft.dpi over 96
// (rounded down); at least 1, and at most what keeps the window on the
// screen.
std::int32_t x_desktop_scale(std::int32_t width, std::int32_t height);
