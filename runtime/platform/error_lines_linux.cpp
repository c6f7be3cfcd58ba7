#include "runtime/platform/error_lines.h"

#include <cstddef>
#include <poll.h>
#include <unistd.h>

void write_error_line(const char* text, int length)
{
    // Standard error is non-blocking where start-up could make it so
    // (detach_standard_error); where it could not (a socket, or no /proc),
    // a stream with no room now gets nothing. One write: a pipe takes a
    // line this short whole or not at all.
    pollfd room{2, POLLOUT, 0};
    if (poll(&room, 1, 0) == 1 && (room.revents & POLLOUT) != 0) {
        [[maybe_unused]] const ssize_t written = write(2, text, static_cast<std::size_t>(length));
    }
}
