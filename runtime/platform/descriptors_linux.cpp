/*
 * Asks the kernel about descriptors 0 to 2 and rearranges them with dup2. The capture calls work
 * as a pair around one error_capture: begin keeps the old standard error and the pipe's read end
 * there, end uses both and resets them to -1. Start-up calls change descriptor 2 for the whole
 * process.
 */
#include "runtime/platform/descriptors.h"

#include <cerrno>
#include <cstddef>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool is_open(int fd)
{
    // F_GETFD changes nothing, and only EBADF means the number is closed.
    return fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

} // namespace

std::int32_t open_missing_standard_streams()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (is_open(fd)) {
            continue;
        }
        // The lower ones are open, so the lowest free number is this one.
        const int opened = open("/dev/null", O_RDWR);
        if (opened < 0) {
            return errno;
        }
        // Should another number come back, the stream is moved to fd and the extra descriptor
        // closed.
        if (opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
    return 0;
}

void detach_standard_error()
{
    struct stat info {};
    if (fstat(2, &info) != 0 || !(S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode))) {
        return;
    }
    // No terminal opened here becomes the controlling one.
    const int own = open("/proc/self/fd/2", O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (own < 0) {
        return;
    }
    // The copy dup2 makes does not carry close-on-exec, so programs started later still inherit
    // standard error.
    dup2(own, 2);
    close(own);
}

std::int32_t free_descriptors(std::int32_t wanted, std::int64_t* limit)
{
    rlimit nofile{};
    const bool limited = getrlimit(RLIMIT_NOFILE, &nofile) == 0 && nofile.rlim_cur != RLIM_INFINITY;
    *limit = limited ? static_cast<std::int64_t>(nofile.rlim_cur) : -1;
    std::int32_t free = 0;
    // With 0 to 4 open, wanted 10 and a limit of 8, the numbers 5, 6 and 7 count and the result is
    // 3; without a limit the loop stops at 10.
    for (std::int64_t fd = 0; free < wanted && (!limited || fd < *limit); ++fd) {
        if (!is_open(static_cast<int>(fd))) {
            ++free;
        }
    }
    return free;
}

bool begin_error_capture(error_capture& capture)
{
    int ends[2];
    // Nobody reads until the capture ends, so a blocking write end would hang a library that fills
    // the pipe.
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        return false;
    }
    // Searching from 3 keeps the saved copy out of the standard streams' numbers even when one of
    // them is closed.
    capture.saved = fcntl(2, F_DUPFD_CLOEXEC, 3);
    if (capture.saved < 0 || dup2(ends[1], 2) < 0) {
        if (capture.saved >= 0) {
            close(capture.saved);
        }
        close(ends[0]);
        close(ends[1]);
        capture = error_capture{};
        return false;
    }
    // Descriptor 2 is now the write end; a second one left open here would keep the pipe from
    // ending.
    close(ends[1]);
    capture.read_end = ends[0];
    return true;
}

void end_error_capture(error_capture& capture, char* text, std::int32_t size)
{
    std::int32_t length = 0;
    if (capture.saved >= 0) {
        // The pipe's last write end goes with the old standard error, so a
        // read below ends at what was written.
        dup2(capture.saved, 2);
        close(capture.saved);
    }
    // One byte stays free for the NUL: size 11 takes at most 10 bytes, and what is left goes with
    // the pipe.
    while (capture.read_end >= 0 && length < size - 1) {
        const ssize_t got = read(capture.read_end, text + length, static_cast<std::size_t>(size - 1 - length));
        if (got <= 0) {
            break;
        }
        length += static_cast<std::int32_t>(got);
    }
    if (capture.read_end >= 0) {
        close(capture.read_end);
    }
    if (size > 0) {
        text[length] = '\0';
    }
    capture = error_capture{};
}
