/*
 * Answers a request for the executable's path from one global string a test sets, or with a plain
 * failure.
 */
#include "tests/support/scripted_executable_path.h"

std::string scripted_executable;

std::int32_t scripted_executable_path(char* buffer, std::int32_t size)
{
    const auto length = static_cast<std::int32_t>(scripted_executable.size());
    // The terminator needs room too: a path of 9 characters needs a size of 10.
    if (length + 1 > size) {
        return -1;
    }
    scripted_executable.copy(buffer, scripted_executable.size());
    buffer[length] = '\0';
    return length;
}

std::int32_t failing_executable_path(char*, std::int32_t)
{
    return -1;
}
