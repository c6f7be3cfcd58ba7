/*
 * Asks the X server and the window manager, through root and window properties, how much of the
 * screen is usable and how thick a window's frame is, so that largest_fitting_scale can turn an
 * area and a frame into a whole-number scale. Hints on the root count only while live_check_window
 * finds the manager that set them. Each query has a fallback: the whole screen for the work area,
 * measured geometry or zeros for a frame. No state is kept here, so each call makes its round
 * trips to the server again.
 */
#include "runtime/platform/x11/desktop_geometry_x11.h"

#include "runtime/platform/x11/desktop_introduction_x11.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <algorithm>
#include <chrono>
#include <poll.h>

namespace {

// A window manager answers a frame request at once, in the round trip that
// carries it; one that lists the request and leaves it unanswered (fluxbox
// for a window it does not manage yet) costs this much at start.
constexpr auto frame_answer_limit = std::chrono::milliseconds(100);

// Up to count 32-bit values of a property of type, as Xlib's longs; fewer
// (none) when it is shorter (unset).
std::int32_t long_property(Display* display, Window window, const char* name, Atom wanted_type, long* values,
                           std::int32_t count)
{
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    std::int32_t got = 0;
    // Xlib hands out format 32 items as longs, 64 bits wide on LP64 systems, so the data is read
    // as long and not as a 32-bit type. The length asked for still counts 32-bit units, hence
    // plain count.
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, count, False, wanted_type, &type,
                           &format, &items, &left, &data) == Success &&
        data != nullptr && format == 32) {
        got = static_cast<std::int32_t>(std::min<unsigned long>(items, static_cast<unsigned long>(count)));
        std::copy_n(reinterpret_cast<const long*>(data), got, values);
    }
    // Xlib may allocate even when the type or format did not match, so the data is freed on every
    // path.
    if (data != nullptr) {
        XFree(data);
    }
    return got;
}

// The root names a check window, and that window must carry the same property naming itself. A
// value left on the root by a manager that has ended fails the second test. Gives 0 when no
// manager passes.
Window live_check_window(Display* display)
{
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    const Window named = window_property(display, DefaultRootWindow(display), check);
    return named != 0 && window_property(display, named, check) == named ? named : 0;
}

screen_rectangle whole_screen(Display* display)
{
    const int screen = DefaultScreen(display);
    return {0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)};
}

// The order is left, right, top, bottom. set becomes true only when all four values are there;
// otherwise the missing ones read as 0. Clamping to 0..65535 keeps later sums in range: -3 becomes
// 0.
frame_extents extents_property(Display* display, Window window, bool* set)
{
    long values[4] = {};
    *set = long_property(display, window, "_NET_FRAME_EXTENTS", XA_CARDINAL, values, 4) == 4;
    const auto side = [](long value) { return static_cast<int>(std::clamp(value, 0L, 65535L)); };
    return {side(values[0]), side(values[1]), side(values[2]), side(values[3])};
}

// Waits for the window manager to set _NET_FRAME_EXTENTS on window, which
// selects property changes: true when it did in time.
bool frame_extents_arrive(Display* display, Window window)
{
    const Atom extents = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
    const auto deadline = std::chrono::steady_clock::now() + frame_answer_limit;
    for (;;) {
        // Xlib may already hold events it has read from the socket, and poll would not wake for
        // those, so the queue is emptied before each sleep. Events of other kinds or windows are
        // consumed here too.
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == PropertyNotify && event.xproperty.window == window && event.xproperty.atom == extents) {
                return true;
            }
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd wait{ConnectionNumber(display), POLLIN, 0};
        // The cast to milliseconds rounds down, so one is added: with 99.6 ms left it sleeps up to
        // 100 and does not wake just short of the deadline. A poll error counts as no answer.
        if (poll(&wait, 1, static_cast<int>(left.count()) + 1) < 0) {
            return false;
        }
    }
}

} // namespace

// Gives 0 when the property is unset, empty or not of type WINDOW, so callers need no separate
// error check.
Window window_property(Display* display, Window window, Atom property)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    Window value = 0;
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_WINDOW, &type, &format, &count, &left, &data) ==
            Success &&
        data != nullptr && format == 32 && count == 1) {
        value = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
    }
    if (data != nullptr) {
        XFree(data);
    }
    return value;
}

// X lets only one client at a time select SubstructureRedirect on the root, and a window manager
// has to. all_event_masks joins the selections of all clients, so the bit shows whether one is
// there, even one without the _NET hints.
bool window_manager_running(Display* display)
{
    XWindowAttributes root{};
    return XGetWindowAttributes(display, DefaultRootWindow(display), &root) != 0 &&
           (root.all_event_masks & SubstructureRedirectMask) != 0;
}

bool window_manager_supports(Display* display, const char* hint)
{
    // _NET_SUPPORTED can outlast the manager that wrote it, so without a live check window the
    // list is not even read.
    if (live_check_window(display) == 0) {
        return false;
    }
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    const Atom wanted = XInternAtom(display, hint, False);
    bool found = false;
    if (XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_SUPPORTED", False), 0, 4096,
                           False, XA_ATOM, &type, &format, &count, &left, &data) == Success &&
        data != nullptr && format == 32) {
        const auto* atoms = reinterpret_cast<const unsigned long*>(data);
        found = std::find(atoms, atoms + count, wanted) != atoms + count;
    }
    if (data != nullptr) {
        XFree(data);
    }
    return found;
}

// Empty when there is no live check window or it has no name. The length of 64 counts four-byte
// units, so at most 256 bytes are read; any property type is accepted as long as its items are
// bytes.
std::string window_manager_name(Display* display)
{
    const Window named = live_check_window(display);
    if (named == 0) {
        return {};
    }
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    std::string name;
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

screen_rectangle work_area(Display* display)
{
    const screen_rectangle screen = whole_screen(display);
    if (!window_manager_supports(display, "_NET_WORKAREA")) {
        return screen;
    }
    // Stays 0, the first desktop, when the property is unset.
    long desktop = 0;
    long_property(display, DefaultRootWindow(display), "_NET_CURRENT_DESKTOP", XA_CARDINAL, &desktop, 1);
    // Four values a desktop; a desktop the list does not reach has none.
    constexpr std::int32_t most_desktops = 64;
    long areas[4 * most_desktops] = {};
    const std::int32_t got =
        long_property(display, DefaultRootWindow(display), "_NET_WORKAREA", XA_CARDINAL, areas, 4 * most_desktops);
    // With two desktops got is 8, so indexes 0 and 1 are valid and 2 falls back to the first. This
    // also keeps the pointer below inside the array.
    if (desktop < 0 || desktop >= got / 4) {
        desktop = 0;
    }
    const long* area = areas + 4 * desktop;
    // Only a rectangle on the screen counts.
    if (got < 4 || area[2] <= 0 || area[3] <= 0 || area[0] < 0 || area[1] < 0 || area[0] + area[2] > screen.width ||
        area[1] + area[3] > screen.height) {
        return screen;
    }
    return {static_cast<int>(area[0]), static_cast<int>(area[1]), static_cast<int>(area[2]), static_cast<int>(area[3])};
}

// Climbs from parent to parent until the next one is the root. Under a manager that reparents,
// this ends at the frame window; without one, at the window itself. A failed query ends the climb
// at the last window reached.
Window top_level_of(Display* display, Window window)
{
    Window current = window;
    for (;;) {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display, current, &root, &parent, &children, &count) == 0) {
            return current;
        }
        if (children != nullptr) {
            XFree(children);
        }
        if (parent == root || parent == 0) {
            return current;
        }
        current = parent;
    }
}

frame_extents frame_of(Display* display, Window window)
{
    bool set = false;
    const frame_extents told = extents_property(display, window, &set);
    if (set) {
        return told;
    }
    // The manager told nothing, so the frame is measured. The top-level window's parent is the
    // root, so its x and y are screen coordinates, comparable with the translated client corner.
    const Window frame = top_level_of(display, window);
    XWindowAttributes outer{};
    XWindowAttributes inner{};
    int client_x = 0;
    int client_y = 0;
    Window child = 0;
    // A window that is its own top level has no frame around it, and gets zeros like a failed
    // query.
    if (frame == window || XGetWindowAttributes(display, frame, &outer) == 0 ||
        XGetWindowAttributes(display, window, &inner) == 0 ||
        XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &client_x, &client_y, &child) == 0) {
        return {};
    }
    // The frame's position is its border's outer corner.
    const int outer_width = outer.width + 2 * outer.border_width;
    const int outer_height = outer.height + 2 * outer.border_width;
    const auto side = [](int value) { return std::max(0, value); };
    // A frame at x 100, 650 wide, around a 640 wide client at x 105 gives left 105 - 100 = 5 and
    // right 100 + 650 - 105 - 640 = 5. Negative differences become 0.
    return {side(client_x - outer.x), side(outer.x + outer_width - client_x - inner.width), side(client_y - outer.y),
            side(outer.y + outer_height - client_y - inner.height)};
}

frame_extents expected_frame(Display* display, int width, int height)
{
    if (width <= 0 || height <= 0 || !window_manager_supports(display, "_NET_REQUEST_FRAME_EXTENTS")) {
        return {};
    }
    // A window like the one to come: of its size, which cannot be changed,
    // and with the functions it offers. It is never mapped.
    const Window asking = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, static_cast<unsigned>(width),
                                              static_cast<unsigned>(height), 0, 0, 0);
    XSizeHints* hints = XAllocSizeHints();
    if (hints != nullptr) {
        hints->flags = PMinSize | PMaxSize;
        hints->min_width = hints->max_width = width;
        hints->min_height = hints->max_height = height;
        XSetWMNormalHints(display, asking, hints);
        XFree(hints);
    }
    set_allowed_functions(display, asking, false);
    // Selected before the request goes out; otherwise the answer could come first and its
    // PropertyNotify would never be delivered.
    XSelectInput(display, asking, PropertyChangeMask);
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = asking;
    request.xclient.message_type = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
    request.xclient.format = 32;
    // Goes to the root with the substructure masks, which is where a window manager listens for
    // such requests.
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
    XFlush(display);
    frame_extents frame{};
    bool set = false;
    // set turns true only when the property was read whole, so a timeout and a short value both
    // end in zeros.
    if (frame_extents_arrive(display, asking)) {
        frame = extents_property(display, asking, &set);
    }
    XDestroyWindow(display, asking);
    XFlush(display);
    return set ? frame : frame_extents{};
}

// In an area of 1920 x 1053 with a frame of 5, 5, 25, 5, a 640 x 480 window fits 1910 / 640 = 2
// across and 1023 / 480 = 2 down, so a wanted 3 becomes 2. The frame is subtracted once, unscaled.
// The result is at least 1, even when the window does not fit or wanted is 0.
std::int32_t largest_fitting_scale(std::int32_t wanted, std::int32_t width, std::int32_t height,
                                   const frame_extents& frame, const screen_rectangle& area)
{
    if (width <= 0 || height <= 0) {
        return 1;
    }
    const std::int64_t across = (static_cast<std::int64_t>(area.width) - frame.left - frame.right) / width;
    const std::int64_t down = (static_cast<std::int64_t>(area.height) - frame.top - frame.bottom) / height;
    return static_cast<std::int32_t>(std::max<std::int64_t>(1, std::min<std::int64_t>({wanted, across, down})));
}
