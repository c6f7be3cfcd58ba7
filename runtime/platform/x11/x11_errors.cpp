#include "runtime/platform/x11/x11_errors.h"

#include "runtime/platform/platform.h"

#include <X11/Xlib.h>
#include <cstdio>
#include <mutex>

namespace {

std::once_flag handlers_installed;

int on_io_error(Display*)
{
    std::fputs("The X server connection was lost.\n", stderr);
    end_process(1);
}

int on_protocol_error(Display*, XErrorEvent*)
{
    return 0;
}

} // namespace

void install_x11_error_handlers()
{
    std::call_once(handlers_installed, [] {
        XInitThreads();
        XSetIOErrorHandler(on_io_error);
        XSetErrorHandler(on_protocol_error);
    });
}
