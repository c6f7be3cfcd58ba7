/*
 * Sizes and places the window with Xlib calls on the current GL context's display; without one, or
 * for window 0, functions that take a window change nothing. Size limits are changed by reading,
 * editing and writing back the window's normal hints. Full screen is either a request message to
 * the window manager or a direct resize, move and raise, which settle_full_screen may correct
 * afterwards. Callers speak of client positions, and move_window alone turns them into frame
 * positions. new_window_at_origin needs no context, as it opens its own connection.
 */
#include "runtime/platform/x11/window_placement_x11.h"

#include "runtime/platform/x11/desktop_geometry_x11.h"

#include <GL/glx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <algorithm>

namespace {

Display* current_display()
{
    return glXGetCurrentDisplay();
}

// Starts from the hints already set, so that a caller changing the limits keeps the other fields.
// A window without hints gets a structure with no flags, which marks each field as unset. The
// result is null only when the allocation fails; otherwise the caller must XFree it.
XSizeHints* current_size_hints(Display* display, Window window)
{
    XSizeHints* hints = XAllocSizeHints();
    if (hints == nullptr) {
        return nullptr;
    }
    long supplied = 0;
    if (XGetWMNormalHints(display, window, hints, &supplied) == 0) {
        hints->flags = 0;
    }
    return hints;
}

// Sets the window's size limits to width x height, or lifts them when
// width is 0.
void limit_window_size(std::uint64_t window, std::int32_t width, std::int32_t height)
{
    Display* display = current_display();
    if (display == nullptr || window == 0) {
        return;
    }
    XSizeHints* hints = current_size_hints(display, static_cast<Window>(window));
    if (hints == nullptr) {
        return;
    }
    if (width == 0) {
        // Clearing the flags is enough to lift the limits: the old numbers may stay in the fields,
        // since readers go by the flags.
        hints->flags &= ~(PMinSize | PMaxSize);
    } else {
        hints->flags |= PMinSize | PMaxSize;
        hints->min_width = width;
        hints->min_height = height;
        hints->max_width = width;
        hints->max_height = height;
    }
    // This replaces the whole property, which is why the edit began from the window's existing
    // hints.
    XSetWMNormalHints(display, static_cast<Window>(window), hints);
    XFree(hints);
    XFlush(display);
}

constexpr const char* full_screen_state = "_NET_WM_STATE_FULLSCREEN";

constexpr long wm_state_remove = 0;
constexpr long wm_state_add = 1;
// The request comes from an application, not a pager.
constexpr long wm_state_source_application = 1;

// A state change of a mapped window is asked for by a message to the root window, where the window
// manager listens for substructure events. Nothing is flushed here; the callers do that.
void change_wm_state(Display* display, Window window, long action, Atom state)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = action;
    event.xclient.data.l[1] = static_cast<long>(state);
    // Element 2 stays 0 from the initialiser: no second state is to change with this request.
    event.xclient.data.l[3] = wm_state_source_application;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

// Translates the window's own origin into root coordinates, which holds however deeply a window
// manager has nested it. The position in the window's attributes would be relative to its parent.
bool screen_position(Display* display, Window window, int* x, int* y)
{
    Window child = 0;
    return XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, x, y, &child) != 0;
}

} // namespace

void fix_window_size(std::uint64_t window, std::int32_t width, std::int32_t height)
{
    // A width of 0 means "lift the limits" to limit_window_size, so sizes that are not positive
    // must stop here.
    if (width > 0 && height > 0) {
        limit_window_size(window, width, height);
    }
}

void release_window_size(std::uint64_t window)
{
    limit_window_size(window, 0, 0);
}

bool read_window_size_limits(std::uint64_t window, window_size_limits* out)
{
    Display* display = current_display();
    if (display == nullptr || window == 0) {
        return false;
    }
    XSizeHints* hints = current_size_hints(display, static_cast<Window>(window));
    if (hints == nullptr) {
        return false;
    }
    // A limit whose flag is clear is reported as -1 in both dimensions; after release_window_size
    // all four values are -1.
    const bool has_min = (hints->flags & PMinSize) != 0;
    const bool has_max = (hints->flags & PMaxSize) != 0;
    *out = {has_min ? hints->min_width : -1, has_min ? hints->min_height : -1, has_max ? hints->max_width : -1,
            has_max ? hints->max_height : -1};
    XFree(hints);
    return true;
}

void enter_full_screen(std::uint64_t window)
{
    Display* display = current_display();
    if (display == nullptr || window == 0) {
        return;
    }
    const auto id = static_cast<Window>(window);
    if (window_manager_supports(display, full_screen_state)) {
        change_wm_state(display, id, wm_state_add, XInternAtom(display, full_screen_state, False));
    } else {
        // The client area covers the screen exactly; a frame that the window
        // manager keeps around it lies beyond the screen's edges.
        const int screen = DefaultScreen(display);
        XResizeWindow(display, id, static_cast<unsigned>(DisplayWidth(display, screen)),
                      static_cast<unsigned>(DisplayHeight(display, screen)));
        // Sent after the resize, this puts the client's corner, not the frame's, at 0, 0: with a
        // frame inset of 4 and 24 the window is asked to go to -4, -24.
        move_window(window, 0, 0);
        XRaiseWindow(display, id);
    }
    XFlush(display);
}

void settle_full_screen(std::uint64_t window)
{
    Display* display = current_display();
    // With the state there is nothing to correct, and without a window manager nothing has
    // overruled the direct resize.
    if (display == nullptr || window == 0 || window_manager_supports(display, full_screen_state) ||
        !window_manager_running(display)) {
        return;
    }
    const auto id = static_cast<Window>(window);
    const int screen = DefaultScreen(display);
    XWindowAttributes attributes{};
    int x = 0;
    int y = 0;
    // The order of the tests matters: attributes, x and y hold real values only once both queries
    // have succeeded. A window that already covers the screen is left as it is.
    if (XGetWindowAttributes(display, id, &attributes) == 0 || !screen_position(display, id, &x, &y) ||
        (x == 0 && y == 0 && attributes.width == DisplayWidth(display, screen) &&
         attributes.height == DisplayHeight(display, screen))) {
        return;
    }
    // The window manager keeps the window from covering the screen: the
    // window and its whole frame fill the work area instead.
    const screen_rectangle area = work_area(display);
    const frame_extents frame = frame_of(display, id);
    // A work area of 1920 x 1040 at 0, 40 and a frame of 4 left, 4 right, 24 top and 4 bottom give
    // a client of 1912 x 1012 at 4, 64. The floor of 1 keeps a negative difference from becoming a
    // huge unsigned size, and X refuses a size of 0.
    XResizeWindow(display, id, static_cast<unsigned>(std::max(1, area.width - frame.left - frame.right)),
                  static_cast<unsigned>(std::max(1, area.height - frame.top - frame.bottom)));
    move_window(window, area.x + frame.left, area.y + frame.top);
    XFlush(display);
}

void leave_full_screen(std::uint64_t window)
{
    Display* display = current_display();
    if (display == nullptr || window == 0) {
        return;
    }
    if (window_manager_supports(display, full_screen_state)) {
        change_wm_state(display, static_cast<Window>(window), wm_state_remove,
                        XInternAtom(display, full_screen_state, False));
        XFlush(display);
    }
}

bool window_position(std::uint64_t window, std::int32_t* x, std::int32_t* y)
{
    Display* display = current_display();
    int at_x = 0;
    int at_y = 0;
    // The outputs are written only on success, so the caller's values survive a failure.
    if (display == nullptr || window == 0 || !screen_position(display, static_cast<Window>(window), &at_x, &at_y)) {
        return false;
    }
    *x = at_x;
    *y = at_y;
    return true;
}

void move_window(std::uint64_t window, std::int32_t x, std::int32_t y)
{
    Display* display = current_display();
    if (display == nullptr || window == 0) {
        return;
    }
    const auto id = static_cast<Window>(window);
    int client_x = 0;
    int client_y = 0;
    int frame_x = 0;
    int frame_y = 0;
    // The inset is measured as the distance between the client's and the top-level window's
    // corners. With the client at 104, 124 and the frame at 100, 100 it is 4, 24, so a move to 50,
    // 60 asks for 46, 36.
    const Window frame = top_level_of(display, id);
    if (!screen_position(display, id, &client_x, &client_y) || !screen_position(display, frame, &frame_x, &frame_y)) {
        return;
    }
    // A moved client window's position names its frame's top-left corner
    // (north-west gravity), so the frame's inset comes off.
    XMoveWindow(display, id, x - (client_x - frame_x), y - (client_y - frame_y));
    XFlush(display);
}

std::int32_t fitting_scale(std::uint64_t window, std::int32_t width, std::int32_t height, std::int32_t scale)
{
    Display* display = current_display();
    if (display == nullptr || window == 0) {
        // Nothing can be measured, so the wished scale is returned unreduced.
        return scale;
    }
    const auto id = static_cast<Window>(window);
    return largest_fitting_scale(scale, width, height, frame_of(display, id), work_area(display));
}

void keep_window_in_work_area(std::uint64_t window)
{
    Display* display = current_display();
    if (display == nullptr || window == 0) {
        return;
    }
    const auto id = static_cast<Window>(window);
    XWindowAttributes attributes{};
    int x = 0;
    int y = 0;
    if (XGetWindowAttributes(display, id, &attributes) == 0 || !screen_position(display, id, &x, &y)) {
        return;
    }
    const screen_rectangle area = work_area(display);
    const frame_extents frame = frame_of(display, id);
    // The frame's outer rectangle, moved as little as brings it inside;
    // where it is too large, its top and left edges (the title bar) stay in.
    const int outer_width = attributes.width + frame.left + frame.right;
    const int outer_height = attributes.height + frame.top + frame.bottom;
    // The order of min and max decides which edge wins. In an area from 0 to 1920, an outer width
    // of 800 at 1500 moves to 1120; an outer width of 2000 gives -80 from min, which max raises to
    // 0.
    const int left = std::max(area.x, std::min(x - frame.left, area.x + area.width - outer_width));
    const int top = std::max(area.y, std::min(y - frame.top, area.y + area.height - outer_height));
    if (left != x - frame.left || top != y - frame.top) {
        move_window(window, left + frame.left, top + frame.top);
    }
}

bool new_window_at_origin()
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return false;
    }
    // The name is asked for only when a window manager runs, and both questions must come before
    // the connection closes.
    const bool at_origin = !window_manager_running(display) || window_manager_name(display) == "Weston WM";
    XCloseDisplay(display);
    return at_origin;
}
