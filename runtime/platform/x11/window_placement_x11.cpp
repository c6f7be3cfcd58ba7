/*
 * Reads and changes a window's size limits, full-screen state and screen position through Xlib, on
 * the current GL context's connection except for one query that opens its own. Fixing and
 * releasing the size share one read, change and write of WM_NORMAL_HINTS. Full screen first asks
 * whether a live window manager lists that state, then either sends it a request or resizes the
 * window directly. Moving compares the window's root position with that of its outermost frame. No
 * state is kept between calls, and without a current display or with window 0 the functions taking
 * a window change nothing.
 */
#include "runtime/platform/x11/window_placement_x11.h"

#include <GL/glx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <string>

namespace {

Display* current_display()
{
    // Null while no GL context is current, so callers test the result before any Xlib call.
    return glXGetCurrentDisplay();
}

// The caller owns the result and frees it with XFree; null means that the allocation failed.
XSizeHints* current_size_hints(Display* display, Window window)
{
    XSizeHints* hints = XAllocSizeHints();
    if (hints == nullptr) {
        return nullptr;
    }
    long supplied = 0;
    // A result of 0 means that the property is unset. Clearing the flags then marks each field as
    // not supplied, so a later write sends only the limits added to it.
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
    // Writing the hints replaces the whole property, so the present ones are read first; otherwise
    // hints such as resize increments would be lost with each change of the limits.
    XSizeHints* hints = current_size_hints(display, static_cast<Window>(window));
    if (hints == nullptr) {
        return;
    }
    if (width == 0) {
        // The old numbers may stay in their fields: without the flags they do not count.
        hints->flags &= ~(PMinSize | PMaxSize);
    } else {
        // With 640 x 480 both limits become 640 x 480, which leaves the window manager no other
        // size to offer.
        hints->flags |= PMinSize | PMaxSize;
        hints->min_width = width;
        hints->min_height = height;
        hints->max_width = width;
        hints->max_height = height;
    }
    XSetWMNormalHints(display, static_cast<Window>(window), hints);
    XFree(hints);
    XFlush(display);
}

// A window-valued property (format 32, one item); 0 when unset.
Window window_property(Display* display, Window window, Atom property)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    Window value = 0;
    // The length of 1 is in 32-bit units, so one item is fetched at most. Success is also returned
    // for an unset property or one of another type, but then with no items; hence the tests of
    // format and count.
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_WINDOW, &type, &format, &count, &left, &data) ==
            Success &&
        data != nullptr && format == 32 && count == 1) {
        // Xlib delivers format 32 items as C longs, which take 8 bytes each on 64-bit Linux, so a
        // 32-bit read would not match the layout.
        value = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
    }
    // Xlib can allocate a buffer even for a reply that fails the tests above, so it is freed
    // separately from them.
    if (data != nullptr) {
        XFree(data);
    }
    return value;
}

bool root_supports(Display* display, Atom wanted)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    const Atom supported = XInternAtom(display, "_NET_SUPPORTED", False);
    bool found = false;
    // At most 4096 atoms are read, as each takes one 32-bit unit of the requested length.
    if (XGetWindowProperty(display, DefaultRootWindow(display), supported, 0, 4096, False, XA_ATOM, &type, &format,
                           &count, &left, &data) == Success &&
        data != nullptr && format == 32) {
        const auto* atoms = reinterpret_cast<const unsigned long*>(data);
        for (unsigned long i = 0; i < count && !found; ++i) {
            found = atoms[i] == wanted;
        }
    }
    if (data != nullptr) {
        XFree(data);
    }
    return found;
}

// A running window manager names its check window on the root and on that
// window itself; one that left may leave a stale name on the root.
bool window_manager_takes_full_screen(Display* display, Atom full_screen)
{
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    const Window named = window_property(display, DefaultRootWindow(display), check);
    // A stale name fails the second test: reading from a destroyed window yields 0, which differs
    // from named. This needs a protocol error handler that returns, as the one in x11_errors.cpp
    // does, because Xlib's default handler ends the process.
    return named != 0 && window_property(display, named, check) == named && root_supports(display, full_screen);
}

// Action codes of the _NET_WM_STATE message as window managers define them; other values would ask
// for something else.
constexpr long wm_state_remove = 0;
constexpr long wm_state_add = 1;
// The request comes from an application, not a pager.
constexpr long wm_state_source_application = 1;

// The state of a mapped window belongs to the window manager, so the change is requested by a
// message to the root window rather than by writing the property.
void change_wm_state(Display* display, Window window, long action, Atom state)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = action;
    // l[2] stays 0 from the initialisation: it could name a second state to change in the same
    // request.
    event.xclient.data.l[1] = static_cast<long>(state);
    event.xclient.data.l[3] = wm_state_source_application;
    // These two masks are how the event reaches the window manager, which selects them on the root
    // window.
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

// The window's outermost ancestor below the root: the window manager's
// frame, or the window itself when nothing reparented it.
Window top_level_of(Display* display, Window window)
{
    Window current = window;
    for (;;) {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        // A failed query ends the walk at the last window reached, so the caller still gets an id.
        if (XQueryTree(display, current, &root, &parent, &children, &count) == 0) {
            return current;
        }
        if (children != nullptr) {
            XFree(children);
        }
        // For a client inside a decoration inside a frame, the walk goes up twice and stops at the
        // frame, whose parent is the root.
        if (parent == root || parent == 0) {
            return current;
        }
        current = parent;
    }
}

// The name a running window manager gives its check window; empty when
// none runs.
std::string window_manager_name(Display* display)
{
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    const Window named = window_property(display, DefaultRootWindow(display), check);
    if (named == 0 || window_property(display, named, check) != named) {
        return {};
    }
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    std::string name;
    // 64 units of 32 bits limit the name to 256 bytes. Any property type is accepted, so the name
    // may be stored as STRING or UTF8_STRING; format 8 makes count a number of bytes.
    if (XGetWindowProperty(display, named, XInternAtom(display, "_NET_WM_NAME", False), 0, 64, False, AnyPropertyType,
                           &type, &format, &count, &left, &data) == Success &&
        data != nullptr && format == 8) {
        name.assign(reinterpret_cast<const char*>(data), count);
    }
    if (data != nullptr) {
        XFree(data);
    }
    return name;
}

bool screen_position(Display* display, Window window, int* x, int* y)
{
    Window child = 0;
    // Translates the window's own corner 0, 0 into root coordinates. On a false result x and y
    // hold no position.
    return XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, x, y, &child) != 0;
}

} // namespace

void fix_window_size(std::uint64_t window, std::int32_t width, std::int32_t height)
{
    // A width of 0 must not get through, because limit_window_size takes it as the request to lift
    // the limits.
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
    // A limit whose flag is not set reads as -1: a window fixed at 640 x 480 gives 640, 480, 640,
    // 480, and a released one gives -1 four times.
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
    const Atom full_screen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
    if (window_manager_takes_full_screen(display, full_screen)) {
        change_wm_state(display, id, wm_state_add, full_screen);
    } else {
        const int screen = DefaultScreen(display);
        XMoveResizeWindow(display, id, 0, 0, static_cast<unsigned>(DisplayWidth(display, screen)),
                          static_cast<unsigned>(DisplayHeight(display, screen)));
        // With no window manager to stack the window above the others, it is raised here.
        XRaiseWindow(display, id);
    }
    XFlush(display);
}

void leave_full_screen(std::uint64_t window)
{
    Display* display = current_display();
    if (display == nullptr || window == 0) {
        return;
    }
    const Atom full_screen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
    // Without such a window manager there is no state to remove: enter_full_screen changed only
    // size and place, so nothing is sent.
    if (window_manager_takes_full_screen(display, full_screen)) {
        change_wm_state(display, static_cast<Window>(window), wm_state_remove, full_screen);
        XFlush(display);
    }
}

bool window_position(std::uint64_t window, std::int32_t* x, std::int32_t* y)
{
    Display* display = current_display();
    int at_x = 0;
    int at_y = 0;
    // The results go through local ints, so x and y stay untouched when the position cannot be
    // read.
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
    // Both positions are in root coordinates, so their difference is the frame's inset. With the
    // client at 105, 130 and the frame at 100, 100 the inset is 5, 30, and a move to 300, 200 is
    // sent as 295, 170. Without a frame both are the same window and the inset is 0.
    const Window frame = top_level_of(display, id);
    if (!screen_position(display, id, &client_x, &client_y) || !screen_position(display, frame, &frame_x, &frame_y)) {
        return;
    }
    // A moved client window's position names its frame's top-left corner
    // (north-west gravity), so the frame's inset comes off.
    XMoveWindow(display, id, x - (client_x - frame_x), y - (client_y - frame_y));
    XFlush(display);
}

bool window_manager_takes_any_position()
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return false;
    }
    // The match is exact; when no window manager runs the name is empty and the answer is false.
    const bool takes = window_manager_name(display) == "Weston WM";
    XCloseDisplay(display);
    return takes;
}
