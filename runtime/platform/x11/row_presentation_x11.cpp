/*
 * Copies a band of rows from the back buffer to the screen, using a GLX function looked up once
 * and kept in an unlocked static record. A false result means nothing was copied.
 */
#include "runtime/platform/x11/row_presentation_x11.h"

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <string>

namespace {

// GLX_MESA_copy_sub_buffer, looked up once.
struct partial_present_record {
    bool looked_up = false;
    void (*copy_sub_buffer)(Display*, GLXDrawable, int, int, int, int) = nullptr;
};

partial_present_record partial_present;

// The spaces around list and name make only whole names match, not a prefix of a longer one; a
// null list matches nothing.
bool has_extension(const char* extensions, const char* name)
{
    const std::string list = extensions != nullptr ? std::string(" ") + extensions + " " : "";
    return list.find(std::string(" ") + name + " ") != std::string::npos;
}

const partial_present_record& partial_presentation()
{
    auto& pp = partial_present;
    Display* display = glXGetCurrentDisplay();
    // Without a current display the lookup stays open, so a later call can still make it.
    if (pp.looked_up || display == nullptr) {
        return pp;
    }
    pp.looked_up = true;
    const char* extensions = glXQueryExtensionsString(display, DefaultScreen(display));
    // glXGetProcAddress can return a pointer even for an unsupported function, so the extension
    // list decides.
    if (has_extension(extensions, "GLX_MESA_copy_sub_buffer")) {
        pp.copy_sub_buffer = reinterpret_cast<void (*)(Display*, GLXDrawable, int, int, int, int)>(
            glXGetProcAddress(reinterpret_cast<const GLubyte*>("glXCopySubBufferMESA")));
    }
    return pp;
}

} // namespace

// In a window 600 high, first_row 100 and row_count 50 give y = 600 - 100 - 50 = 450.
bool present_rows(std::int32_t first_row, std::int32_t row_count, std::int32_t window_width, std::int32_t window_height)
{
    const partial_present_record& pp = partial_presentation();
    Display* display = glXGetCurrentDisplay();
    const GLXDrawable drawable = glXGetCurrentDrawable();
    if (pp.copy_sub_buffer == nullptr || display == nullptr || drawable == 0) {
        return false;
    }
    // GLX counts rows from the bottom.
    pp.copy_sub_buffer(display, drawable, 0, window_height - first_row - row_count, window_width, row_count);
    return true;
}
