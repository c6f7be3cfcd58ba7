#include "runtime/platform/error_lines.h"

#include <cstdarg>
#include <cstdio>
#include <poll.h>
#include <unistd.h>

namespace {

// Longer than any line the program writes; a longer one is cut and keeps
// its line feed.
constexpr int error_line_bytes = 2048;

} // namespace

void error_line(const char* format, ...)
{
    char text[error_line_bytes];
    va_list arguments;
    va_start(arguments, format);
    const int formatted = std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    if (formatted <= 0) {
        return;
    }
    int length = formatted;
    if (length >= error_line_bytes) {
        length = error_line_bytes - 1;
        text[length - 1] = '\n';
    }
    // Standard error is non-blocking where start-up could make it so
    // (detach_standard_error); where it could not (a socket, or no /proc),
    // a stream with no room now gets nothing. One write: a pipe takes a
    // line this short whole or not at all.
    pollfd room{2, POLLOUT, 0};
    if (poll(&room, 1, 0) == 1 && (room.revents & POLLOUT) != 0) {
        [[maybe_unused]] const ssize_t written = write(2, text, static_cast<std::size_t>(length));
    }
}
