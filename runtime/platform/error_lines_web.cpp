#include "runtime/platform/error_lines.h"

#include <algorithm>
#include <cstring>
#include <emscripten/console.h>

void write_error_line(const char* text, int length)
{
    // A page's standard error is the browser's console, which a worker
    // writes to itself, at once: nothing waits for the browser's thread.
    // The console takes a line without its line feed.
    char line[1024];
    std::size_t size = std::min(static_cast<std::size_t>(length > 0 ? length : 0), sizeof line - 1);
    std::memcpy(line, text, size);
    if (size > 0 && line[size - 1] == '\n') {
        --size;
    }
    line[size] = '\0';
    emscripten_console_error(line);
}
