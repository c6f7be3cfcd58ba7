// The window of the current GL context, and the desktop's scale.
#pragma once

#include <cstdint>

// The X window of the current GL context, 0 when there is none.
std::uint64_t current_native_window();

// The desktop's whole-number scale for a window of width x height: GDK_SCALE
// when it is set (to anything), otherwise the X resource database's Xft.dpi
// over 96, otherwise 1; then lowered until the window with the frame its
// window manager gives it fits into the work area (which the window layer
// checks again once the window has its frame).
std::int32_t x_desktop_scale(std::int32_t width, std::int32_t height);

// The scale rule, as GTK reads GDK_SCALE: the whole part of a number of at
// least 1, and 1 for anything else (a fraction below 1, 0, a negative
// number, text that is not a number, an empty text).
std::int32_t scale_of_text(const char* text);
std::int32_t scale_of_number(double value);
