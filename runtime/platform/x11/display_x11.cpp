/*
 * Turns the user's scale setting into a whole number and lowers it until the window fits the
 * desktop. Both sources of the setting end in scale_of_number, which keeps the result between 1
 * and the largest int32. x_desktop_scale works on a connection of its own, closed before it
 * returns, so it needs no window or GL context.
 */
#include "runtime/platform/x11/display_x11.h"

#include "runtime/platform/x11/desktop_geometry_x11.h"

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// The resolution every desktop calls scale 1.
constexpr double base_dots_per_inch = 96.0;

// Xft.dpi of the X resource database over 96 by the scale rule; 0 when the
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
        // 192 gives 2, 144 gives 1 (1.5 cut down). Text after the number is ignored here, unlike
        // in scale_of_text.
        scale = end != value.addr ? scale_of_number(dots_per_inch / base_dots_per_inch) : 1;
    }
    // value.addr points into the database, so it is destroyed only after the number is read.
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

std::int32_t scale_of_number(double value)
{
    // Written as a negation so that NaN also gives 1.
    if (!(value >= 1.0)) {
        return 1;
    }
    constexpr auto largest = std::numeric_limits<std::int32_t>::max();
    // Compared before the cast, since converting a double beyond int32 is undefined.
    return value >= largest ? largest : static_cast<std::int32_t>(std::floor(value));
}

std::int32_t scale_of_text(const char* text)
{
    if (text == nullptr) {
        return 1;
    }
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (end == text) {
        return 1;
    }
    // "2 " counts as 2, "2x" as 1.
    while (std::isspace(static_cast<unsigned char>(*end)) != 0) {
        ++end;
    }
    return *end == '\0' ? scale_of_number(value) : 1;
}

std::int32_t x_desktop_scale(std::int32_t width, std::int32_t height)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return 1;
    }
    const char* text = std::getenv("GDK_SCALE");
    std::int32_t scale = text != nullptr ? scale_of_text(text) : scale_from_resources(display);
    if (scale == 0) {
        scale = 1;
    }
    // The window and the frame its window manager gives it are to fit into
    // the work area. Only a window that is scaled can come down.
    if (scale > 1) {
        const screen_rectangle area = work_area(display);
        // The first pass ignores the frame, so that the frame is asked for at a size that can fit.
        // With a 1900 x 1000 area, a 640 x 480 window and scale 3, it gives 2 (1280 x 960); a
        // frame adding 50 rows then makes 1010, and the second pass gives 1.
        const std::int32_t unframed = largest_fitting_scale(scale, width, height, {}, area);
        const frame_extents frame =
            unframed > 1 ? expected_frame(display, width * unframed, height * unframed) : frame_extents{};
        scale = largest_fitting_scale(unframed, width, height, frame, area);
    }
    XCloseDisplay(display);
    return scale;
}
