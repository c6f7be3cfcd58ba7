// The window of the current GL context, and the desktop's scale.
#pragma once

#include <cstdint>

// The X window of the current GL context, 0 when there is none.
std::uint64_t current_native_window();

// The desktop's whole-number scale for a window of width x height: GDK_SCALE
// when it is set, otherwise the X resource database's Xft.dpi over 96
// (rounded down); at least 1, and at most what keeps the window on the
// screen.
std::int32_t x_desktop_scale(std::int32_t width, std::int32_t height);
