// A window manager for the tests that does what some window managers do and
// the ones at hand do not: it frames every window with a title bar and
// keeps each frame wholly on the screen, whatever position or size the
// window asks for (a frame larger than the screen goes to its top-left
// corner). It knows none of the desktop's common hints, so it offers no
// full-screen state. It runs until it is killed.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <algorithm>
#include <map>

namespace {

constexpr int title_height = 20;
constexpr unsigned long title_colour = 0x808080;

Display* display = nullptr;
Window root = 0;
// Each managed window's frame.
std::map<Window, Window> frames;

int ignore_errors(Display*, XErrorEvent*)
{
    return 0;
}

int clamped(int position, int length, int room)
{
    return std::max(0, std::min(position, room - length));
}

// Puts the frame of client at x, y (its top-left corner) with the client
// width x height inside it, all of it on the screen, and tells the client
// where it is now.
void place(Window client, Window frame, int x, int y, int width, int height)
{
    const int screen = DefaultScreen(display);
    x = clamped(x, width, DisplayWidth(display, screen));
    y = clamped(y, height + title_height, DisplayHeight(display, screen));
    XMoveResizeWindow(display, frame, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height + title_height));
    XResizeWindow(display, client, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XEvent notice{};
    notice.xconfigure.type = ConfigureNotify;
    notice.xconfigure.event = client;
    notice.xconfigure.window = client;
    notice.xconfigure.x = x;
    notice.xconfigure.y = y + title_height;
    notice.xconfigure.width = width;
    notice.xconfigure.height = height;
    XSendEvent(display, client, False, StructureNotifyMask, &notice);
}

void manage(Window client)
{
    if (frames.count(client) != 0) {
        XMapWindow(display, client);
        return;
    }
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, client, &attributes) == 0) {
        return;
    }
    const Window frame =
        XCreateSimpleWindow(display, root, attributes.x, attributes.y, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height + title_height), 0, 0, title_colour);
    XSelectInput(display, frame, SubstructureRedirectMask | SubstructureNotifyMask);
    XAddToSaveSet(display, client);
    XReparentWindow(display, client, frame, 0, title_height);
    frames[client] = frame;
    place(client, frame, attributes.x, attributes.y, attributes.width, attributes.height);
    XMapWindow(display, client);
    XMapRaised(display, frame);
}

void configure(const XConfigureRequestEvent& request)
{
    const auto managed = frames.find(request.window);
    if (managed == frames.end()) {
        XWindowChanges changes{request.x,     request.y,     request.width, request.height, request.border_width,
                               request.above, request.detail};
        XConfigureWindow(display, request.window, static_cast<unsigned>(request.value_mask), &changes);
        return;
    }
    const Window frame = managed->second;
    XWindowAttributes now{};
    XWindowAttributes size{};
    if (XGetWindowAttributes(display, frame, &now) == 0 || XGetWindowAttributes(display, request.window, &size) == 0) {
        return;
    }
    const int x = (request.value_mask & CWX) != 0 ? request.x : now.x;
    const int y = (request.value_mask & CWY) != 0 ? request.y : now.y;
    const int width = (request.value_mask & CWWidth) != 0 ? request.width : size.width;
    const int height = (request.value_mask & CWHeight) != 0 ? request.height : size.height;
    place(request.window, frame, x, y, width, height);
    if ((request.value_mask & CWStackMode) != 0 && request.detail == Above) {
        XRaiseWindow(display, frame);
    }
}

void forget(Window client)
{
    const auto managed = frames.find(client);
    if (managed != frames.end()) {
        XDestroyWindow(display, managed->second);
        frames.erase(managed);
    }
}

} // namespace

int main()
{
    display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return 1;
    }
    root = DefaultRootWindow(display);
    XSetErrorHandler(ignore_errors);
    XSelectInput(display, root, SubstructureRedirectMask | SubstructureNotifyMask);
    XSync(display, False);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        switch (event.type) {
        case MapRequest:
            manage(event.xmaprequest.window);
            break;
        case ConfigureRequest:
            configure(event.xconfigurerequest);
            break;
        case DestroyNotify:
            forget(event.xdestroywindow.window);
            break;
        default:
            break;
        }
    }
}
