// A page's standard streams are the browser's console, always there, and
// it has no descriptor limit; no library writes a reason to standard error
// that could be caught.
#include "runtime/platform/descriptors.h"

std::int32_t open_missing_standard_streams()
{
    return 0;
}

std::int32_t free_descriptors(std::int32_t wanted, std::int64_t* limit)
{
    *limit = -1;
    return wanted;
}

void detach_standard_error()
{
    // The console is no stream that could be held.
}

bool begin_error_capture(error_capture&)
{
    return false;
}

void end_error_capture(error_capture&, char* text, std::int32_t size)
{
    if (size > 0) {
        text[0] = '\0';
    }
}
