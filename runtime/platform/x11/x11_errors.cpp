#include "runtime/platform/x11/x11_errors.h"

#include "runtime/platform/error_lines.h"
#include "runtime/platform/platform.h"

#include <X11/Xlib.h>
#include <atomic>
#include <mutex>

namespace {

constexpr std::int32_t parked_error_thread_sleep_ms = 1000;

struct x11_errors_record {
    std::once_flag handlers_installed;
    // Set by the first thread whose connection breaks; the others (each
    // connection breaks when the server goes) wait for it to end the
    // process, so the line comes once.
    std::atomic<bool> connection_lost{false};
};

x11_errors_record x11_errors;

int on_io_error(Display*)
{
    if (x11_errors.connection_lost.exchange(true)) {
        for (;;) {
            sleep_ms(parked_error_thread_sleep_ms);
        }
    }
    error_line("The X server connection was lost.\n");
    end_process(1);
}

int on_protocol_error(Display*, XErrorEvent*)
{
    return 0;
}

} // namespace

void install_x11_error_handlers()
{
    std::call_once(x11_errors.handlers_installed, [] {
        XInitThreads();
        XSetIOErrorHandler(on_io_error);
        XSetErrorHandler(on_protocol_error);
    });
}
