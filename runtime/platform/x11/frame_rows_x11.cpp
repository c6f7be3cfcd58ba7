#include "runtime/platform/x11/frame_rows_x11.h"

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// Made once per window (and again for a frame of another size), so that a
// put allocates nothing: the image record only points at the frame's pixels
// for the length of the call, which copies them into the request.
struct frame_rows_record {
    Display* display = nullptr;
    Window window = 0;
    bool usable = false;
    GC gc = nullptr;
    XImage* image = nullptr;
};

frame_rows_record frame_rows;

// A true-colour visual whose 32-bit pixels are 0x00RRGGBB takes the frame's
// 0xAARRGGBB words unchanged (the top byte is padding at depth 24).
bool takes_frame_pixels(const Visual* visual, int depth)
{
    return visual != nullptr && visual->c_class == TrueColor && (depth == 24 || depth == 32) &&
           visual->red_mask == 0xFF0000 && visual->green_mask == 0xFF00 && visual->blue_mask == 0xFF;
}

bool prepare(Display* display, Window window, std::int32_t width, std::int32_t height)
{
    auto& r = frame_rows;
    if (r.display != display || r.window != window) {
        r = frame_rows_record{};
        r.display = display;
        r.window = window;
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, window, &attributes) == 0 ||
            !takes_frame_pixels(attributes.visual, attributes.depth)) {
            return false;
        }
        XGCValues values{};
        values.graphics_exposures = False;
        r.gc = XCreateGC(display, window, GCGraphicsExposures, &values);
        r.image =
            XCreateImage(display, attributes.visual, static_cast<unsigned int>(attributes.depth), ZPixmap, 0, nullptr,
                         static_cast<unsigned int>(width), static_cast<unsigned int>(height), 32, width * 4);
        r.usable = r.gc != nullptr && r.image != nullptr && r.image->bits_per_pixel == 32;
        if (r.image != nullptr) {
            // The words are in this machine's byte order, whatever the
            // server's; Xlib turns them round for a server of the other.
            const std::uint32_t one = 1;
            r.image->byte_order = *reinterpret_cast<const unsigned char*>(&one) == 1 ? LSBFirst : MSBFirst;
        }
    }
    if (r.usable && (r.image->width != width || r.image->height != height)) {
        r.image->width = width;
        r.image->height = height;
        r.image->bytes_per_line = width * 4;
    }
    return r.usable;
}

} // namespace

bool put_frame_rows(std::uint64_t window, const std::uint32_t* pixels, std::int32_t width, std::int32_t height,
                    std::int32_t first_row, std::int32_t row_count)
{
    Display* display = glXGetCurrentDisplay();
    if (display == nullptr || window == 0 || pixels == nullptr || width <= 0 || height <= 0 ||
        !prepare(display, static_cast<Window>(window), width, height)) {
        return false;
    }
    auto& r = frame_rows;
    r.image->data = reinterpret_cast<char*>(const_cast<std::uint32_t*>(pixels));
    XPutImage(display, r.window, r.gc, r.image, 0, first_row, 0, first_row, static_cast<unsigned int>(width),
              static_cast<unsigned int>(row_count));
    r.image->data = nullptr;
    XFlush(display);
    return true;
}
