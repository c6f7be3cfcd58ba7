// What the desktop is told and asked: the window's title and icons, the
// native window, the monitor's scale.
#pragma once

#include "runtime/platform/platform.h"

#include <cstdint>

// The window of the current GL context, 0 when there is none.
std::uint64_t current_native_window_win32();

// Gives the window its title in UTF-16 and the executable's icon (the
// resource freeglut's window class takes, GLUT_ICON) at the sizes the
// system shows; the runtime's own icon images are for the X11 desktops.
void introduce_window_win32(std::uint64_t window, const window_introduction& introduction);

// The whole-number scale of the primary monitor's DPI over 96 (the
// program is per-monitor DPI aware by its manifest, so Windows does not
// scale it behind its back), lowered until a width x height client area
// fits the monitor's work area.
std::int32_t desktop_scale_win32(std::int32_t width, std::int32_t height);
