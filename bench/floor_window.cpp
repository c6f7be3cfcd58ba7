// The floor of the keystroke figures: a bare X11 window of 640 x 400 that
// fills itself with another colour on every key press, drawn by the X
// server at once. It sleeps in XNextEvent between events.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cstdio>

int main()
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "floor_window: no X display\n");
        return 1;
    }
    const int screen = DefaultScreen(display);
    const unsigned long colours[2] = {BlackPixel(display, screen), WhitePixel(display, screen)};
    const Window window =
        XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 640, 400, 0, colours[0], colours[0]);
    XStoreName(display, window, "Floor");
    XSelectInput(display, window, KeyPressMask | ExposureMask);
    XMapWindow(display, window);
    int shown = 0;
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == KeyPress) {
            shown = 1 - shown;
            XSetWindowBackground(display, window, colours[shown]);
            XClearWindow(display, window);
            XFlush(display);
        }
    }
}
