#include "runtime/platform/paths.h"

namespace {

bool posix_separator(char c)
{
    return c == '/';
}

std::size_t posix_root_length(const char* path)
{
    return path[0] == '/' ? 1 : 0;
}

bool posix_absolute(const char* path)
{
    return path[0] == '/';
}

bool windows_slash(char c)
{
    return c == '\\' || c == '/';
}

bool windows_separator(char c)
{
    return windows_slash(c) || c == ':';
}

bool is_drive_letter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool starts_with_drive(const char* path)
{
    return is_drive_letter(path[0]) && path[1] == ':';
}

// Two separators: a share "\\server\share\", or a device path "\\?\" or
// "\\.\" followed by what it names.
bool starts_as_unc(const char* path)
{
    return windows_slash(path[0]) && windows_slash(path[1]);
}

// The end of the n-th name after position start, and the separator after
// it (a share's root ends behind its share name).
std::size_t after_names(const char* path, std::size_t start, int names)
{
    std::size_t i = start;
    for (int n = 0; n < names; ++n) {
        while (path[i] != '\0' && !windows_slash(path[i])) {
            ++i;
        }
        if (path[i] == '\0') {
            return i;
        }
        ++i;
    }
    return i;
}

std::size_t windows_root_length(const char* path)
{
    if (starts_with_drive(path)) {
        return windows_slash(path[2]) ? 3 : 2;
    }
    if (starts_as_unc(path)) {
        return after_names(path, 2, 2);
    }
    return windows_slash(path[0]) ? 1 : 0;
}

bool windows_absolute(const char* path)
{
    return (starts_with_drive(path) && windows_slash(path[2])) || (starts_as_unc(path) && path[2] != '\0');
}

} // namespace

const path_rules posix_paths{posix_separator, posix_root_length, posix_absolute, '/'};
const path_rules windows_paths{windows_separator, windows_root_length, windows_absolute, '\\'};
