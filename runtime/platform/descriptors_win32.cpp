// The standard streams of a Windows program, which as a GUI program often
// has none.
#include "runtime/platform/descriptors.h"

#include <windows.h>
// After windows.h.
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <io.h>

namespace {

bool is_open(int fd)
{
    return _get_osfhandle(fd) != reinterpret_cast<intptr_t>(INVALID_HANDLE_VALUE) && _get_osfhandle(fd) != -2;
}

} // namespace

std::int32_t open_missing_standard_streams()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (is_open(fd)) {
            continue;
        }
        const int opened = _open("NUL", _O_RDWR | _O_BINARY);
        if (opened < 0) {
            return errno;
        }
        if (opened != fd) {
            _dup2(opened, fd);
            _close(opened);
        }
    }
    // The lines go out as they are written: no line feed becomes a
    // carriage return and a line feed.
    _setmode(_fileno(stderr), _O_BINARY);
    return 0;
}

std::int32_t free_descriptors(std::int32_t wanted, std::int64_t* limit)
{
    // Windows' handles have no limit of the kind a process could run into
    // here.
    *limit = -1;
    return wanted;
}

// No backend on Windows catches a library's lines: nothing is caught.
bool begin_error_capture(error_capture&)
{
    return false;
}

void end_error_capture(error_capture& capture, char* text, std::int32_t size)
{
    if (size > 0) {
        text[0] = '\0';
    }
    capture = error_capture{};
}

// A Windows program's standard error is a file, a pipe or nothing; there is
// no non-blocking mode to give a pipe's end of its own. error_line writes
// what it can.
void detach_standard_error()
{
}
