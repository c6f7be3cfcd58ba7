#include "runtime/platform/x11/display_x11.h"

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <cstdlib>

bool x_display_available()
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return false;
    }
    XCloseDisplay(display);
    return true;
}

const char* x_display_name()
{
    return std::getenv("DISPLAY");
}

std::uint64_t current_native_window()
{
    return static_cast<std::uint64_t>(glXGetCurrentDrawable());
}
