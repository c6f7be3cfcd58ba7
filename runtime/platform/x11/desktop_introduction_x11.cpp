/*
 * Writes properties onto a window from which a window manager takes its name, icons and allowed
 * buttons. The two functions that take a window number use the display of the GL context current
 * on the calling thread and return silently without one, so that context has to be current first.
 * The helpers take a connection instead and leave flushing to their caller. No state is kept here:
 * a later call overwrites or deletes what an earlier one set.
 */
#include "runtime/platform/x11/desktop_introduction_x11.h"

#include <GL/glx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <string>
#include <unistd.h>
#include <vector>

void mark_window_process(std::uint64_t window)
{
    Display* display = glXGetCurrentDisplay();
    if (display == nullptr || window == 0) {
        return;
    }
    const Atom pid_atom = XInternAtom(display, "_NET_WM_PID", False);
    // Xlib reads format 32 data as an array of long, 8 bytes each on 64-bit Linux, so a pointer to
    // a plain 4-byte pid would be read past its end.
    const unsigned long pid = static_cast<unsigned long>(getpid());
    XChangeProperty(display, static_cast<Window>(window), pid_atom, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    XFlush(display);
}

namespace {

// _MOTIF_WM_HINTS: which functions and decorations the window manager
// offers for the window.
constexpr unsigned long motif_hints_functions = 1UL << 0;
constexpr unsigned long motif_hints_decorations = 1UL << 1;
constexpr unsigned long motif_function_move = 1UL << 2;
constexpr unsigned long motif_function_minimize = 1UL << 3;
constexpr unsigned long motif_function_close = 1UL << 5;
constexpr unsigned long motif_decor_border = 1UL << 1;
constexpr unsigned long motif_decor_title = 1UL << 3;
constexpr unsigned long motif_decor_menu = 1UL << 4;
constexpr unsigned long motif_decor_minimize = 1UL << 5;
// In order: flags, functions, decorations, input mode and status. The last two stay 0, as the
// flags do not announce them.
constexpr int motif_hints_longs = 5;

void set_icons(Display* display, Window window, const window_introduction& introduction)
{
    // Each icon as its width, its height and its pixels, one CARDINAL each
    // (which Xlib takes as longs).
    std::vector<unsigned long> data;
    for (std::int32_t i = 0; i < introduction.icon_count; ++i) {
        const window_icon& icon = introduction.icons[i];
        data.push_back(static_cast<unsigned long>(icon.width));
        data.push_back(static_cast<unsigned long>(icon.height));
        // A 16 x 16 icon adds 2 + 256 = 258 items.
        for (std::int32_t p = 0; p < icon.width * icon.height; ++p) {
            data.push_back(icon.pixels[p]);
        }
    }
    const Atom icon_atom = XInternAtom(display, "_NET_WM_ICON", False);
    // Without icons the property goes away, so those of an earlier call do not linger.
    if (data.empty()) {
        XDeleteProperty(display, window, icon_atom);
        return;
    }
    XChangeProperty(display, window, icon_atom, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
}

} // namespace

void set_allowed_functions(Display* display, Window window, bool resizable)
{
    const Atom hints_atom = XInternAtom(display, "_MOTIF_WM_HINTS", False);
    // Lifts the limits an earlier call may have set.
    if (resizable) {
        XDeleteProperty(display, window, hints_atom);
        return;
    }
    // No resize and no maximize, for the window managers that do not take
    // equal minimum and maximum sizes as a fixed size.
    const unsigned long hints[motif_hints_longs] = {
        motif_hints_functions | motif_hints_decorations,
        motif_function_move | motif_function_minimize | motif_function_close,
        motif_decor_border | motif_decor_title | motif_decor_menu | motif_decor_minimize,
        0,
        0,
    };
    // The property's type is its own atom, by Motif's convention.
    XChangeProperty(display, window, hints_atom, hints_atom, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(hints), motif_hints_longs);
}

void introduce_window(std::uint64_t window, const window_introduction& introduction)
{
    Display* display = glXGetCurrentDisplay();
    if (display == nullptr || window == 0) {
        return;
    }
    const auto id = static_cast<Window>(window);
    XClassHint class_hint{};
    // XClassHint has no const members; XSetClassHint only reads the strings.
    class_hint.res_name = const_cast<char*>(introduction.class_name);
    class_hint.res_class = const_cast<char*>(introduction.class_group);
    XSetClassHint(display, id, &class_hint);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    // A null title is written as an empty one. The length passed below counts bytes, not
    // characters, and leaves out the closing null.
    const std::string title = introduction.utf8_title != nullptr ? introduction.utf8_title : "";
    XChangeProperty(display, id, XInternAtom(display, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
    set_icons(display, id, introduction);
    set_allowed_functions(display, id, introduction.resizable);
    XFlush(display);
}
