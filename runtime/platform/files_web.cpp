// A page has no files: no hand-over file from a previous program can be
// there, and nothing is read or deleted.
#include "runtime/platform/platform.h"
#include "runtime/platform/process.h"

bool system_look_at_file(const char*, file_facts*)
{
    return false;
}

std::int32_t system_open_file(const char*)
{
    return -1;
}

bool system_look_at_open_file(std::int32_t, file_facts*)
{
    return false;
}

std::int64_t system_read_file(std::int32_t, std::int64_t, std::uint8_t*, std::int64_t)
{
    return -1;
}

void system_close_file(std::int32_t)
{
}

bool system_delete_file(const char*)
{
    return false;
}

bool system_is_directory(const char*)
{
    return false;
}
