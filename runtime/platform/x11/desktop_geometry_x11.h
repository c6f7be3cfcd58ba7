// What the desktop leaves a window: whether a window manager runs and what
// it supports, the work area its panels leave, and the frame it puts around
// a window. Each asks on the connection it is given, which may be freeglut's
// (main thread) or one of the caller's own.
#pragma once

#include <X11/Xlib.h>
#include <cstdint>
#include <string>

struct screen_rectangle {
    int x;
    int y;
    int width;
    int height;
};

// What a window manager's frame adds on each side of a window's client area.
struct frame_extents {
    int left;
    int right;
    int top;
    int bottom;
};

// A window-valued property (format 32, one item); 0 when unset.
Window window_property(Display* display, Window window, Atom property);

// Some client manages the root's windows (it redirects their mapping and
// configuring), with or without the desktop's common hints.
bool window_manager_running(Display* display);
// A window manager that follows the desktop's common hints runs (it names
// its check window on the root and on that window itself; one that left
// may leave a stale name on the root) and lists the hint in _NET_SUPPORTED.
bool window_manager_supports(Display* display, const char* hint);
// The name such a window manager gives its check window; empty when none
// runs.
std::string window_manager_name(Display* display);

// The current desktop's work area (_NET_WORKAREA: the screen less the
// panels); the whole screen when no window manager says.
screen_rectangle work_area(Display* display);

// The window's outermost ancestor below the root: the window manager's
// frame, or the window itself when nothing reparented it.
Window top_level_of(Display* display, Window window);
// The frame around a managed window now: _NET_FRAME_EXTENTS when the window
// manager sets it, otherwise what the frame window measures around the
// client; none without a frame.
frame_extents frame_of(Display* display, Window window);
// The frame a window manager would give a new window of width x height
// that cannot be resized, before it is mapped: asked with
// _NET_REQUEST_FRAME_EXTENTS of a window made for the question, where the
// window manager lists it. None when it does not answer at once.
frame_extents expected_frame(Display* display, int width, int height);

// The largest scale from 1 to wanted at which a window of width x height
// pixels (at scale 1) with frame around it fits into area; 1 when none does.
std::int32_t largest_fitting_scale(std::int32_t wanted, std::int32_t width, std::int32_t height,
                                   const frame_extents& frame, const screen_rectangle& area);
