// What the window tells the desktop about itself, on freeglut's connection
// (main thread): whose it is, its class, title, icons and the functions the
// window manager may offer.
#pragma once

#include "runtime/platform/platform.h"

#include <X11/Xlib.h>
#include <cstdint>

// _NET_WM_PID, which freeglut does not set; window managers and test drivers
// find the window by it.
void mark_window_process(std::uint64_t window);

// WM_CLASS, _NET_WM_NAME, _NET_WM_ICON and _MOTIF_WM_HINTS of window.
void introduce_window(std::uint64_t window, const window_introduction& introduction);

// _MOTIF_WM_HINTS of window: a window that cannot be resized asks for no
// resize and no maximise; a resizable one for whatever the window manager
// offers.
void set_allowed_functions(Display* display, Window window, bool resizable);
