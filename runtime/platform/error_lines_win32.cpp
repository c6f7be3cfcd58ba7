#include "runtime/platform/error_lines.h"

#include <windows.h>

void write_error_line(const char* text, int length)
{
    // A GUI program started from Explorer has no standard error at all. A
    // pipe that nobody reads fails the write; one that is full would hold
    // it, which a program whose output someone collects does not meet.
    const HANDLE standard_error = GetStdHandle(STD_ERROR_HANDLE);
    if (standard_error == nullptr || standard_error == INVALID_HANDLE_VALUE) {
        return;
    }
    DWORD written = 0;
    WriteFile(standard_error, text, static_cast<DWORD>(length), &written, nullptr);
}
