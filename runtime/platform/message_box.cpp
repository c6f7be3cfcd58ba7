/*
 * Sends each box to standard error first, then to the platform's box, which may wait for the user.
 */
#include "runtime/platform/message_box.h"

#include "runtime/platform/error_lines.h"
#include "runtime/platform/platform.h"

#include <cstdio>

std::int32_t message_box(const char* text, const char* caption, std::uint32_t type)
{
    error_line("[%s] %s\n", caption, text);
    if (platform.message_box == nullptr) {
        return box_result_none;
    }
    return platform.message_box(text, caption, type);
}

void alert_box(const char* text)
{
    message_box(text, "Alert", box_ok);
}

void alert_number(std::int32_t value)
{
    char text[16];
    // The longest value, -2147483648, needs 12 bytes with its NUL.
    std::snprintf(text, sizeof text, "%d", value);
    alert_box(text);
}
