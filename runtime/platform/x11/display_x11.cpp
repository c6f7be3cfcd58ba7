#include "runtime/platform/x11/display_x11.h"

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace {

// The resolution every desktop calls scale 1.
constexpr double base_dots_per_inch = 96.0;
// More than any screen would want; a longer GDK_SCALE is no scale at all.
constexpr long largest_scale = 64;

// GDK_SCALE as a whole number of at least 1; 0 when unset or not one.
std::int32_t scale_from_environment()
{
    const char* text = std::getenv("GDK_SCALE");
    if (text == nullptr || *text == '\0') {
        return 0;
    }
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || value < 1 || value > largest_scale) {
        return 0;
    }
    return static_cast<std::int32_t>(value);
}

// Xft.dpi of the X resource database over 96, rounded down; 0 when the
// database says nothing of it.
std::int32_t scale_from_resources(Display* display)
{
    const char* resources = XResourceManagerString(display);
    if (resources == nullptr) {
        return 0;
    }
    XrmInitialize();
    XrmDatabase database = XrmGetStringDatabase(resources);
    char* type = nullptr;
    XrmValue value{};
    std::int32_t scale = 0;
    if (database != nullptr && XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) != 0 &&
        value.addr != nullptr) {
        char* end = nullptr;
        const double dots_per_inch = std::strtod(value.addr, &end);
        if (end != value.addr && dots_per_inch >= base_dots_per_inch && dots_per_inch < largest_scale * 96.0) {
            scale = static_cast<std::int32_t>(dots_per_inch / base_dots_per_inch);
        }
    }
    if (database != nullptr) {
        XrmDestroyDatabase(database);
    }
    return scale;
}

} // namespace

std::uint64_t current_native_window()
{
    return static_cast<std::uint64_t>(glXGetCurrentDrawable());
}

std::int32_t x_desktop_scale(std::int32_t width, std::int32_t height)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return 1;
    }
    std::int32_t scale = scale_from_environment();
    if (scale == 0) {
        scale = scale_from_resources(display);
    }
    // A window larger than the screen would be cut off: the largest scale
    // that fits it.
    const int screen = DefaultScreen(display);
    const std::int32_t fits = width > 0 && height > 0 ? std::min(DisplayWidth(display, screen) / width,
                                                                 DisplayHeight(display, screen) / height)
                                                      : 1;
    XCloseDisplay(display);
    return std::max(1, std::min(scale, fits));
}
