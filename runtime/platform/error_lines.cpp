#include "runtime/platform/error_lines.h"

#include <cstdarg>
#include <cstdio>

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
    write_error_line(text, length);
}
