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
