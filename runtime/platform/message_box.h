// Message boxes: the platform box, plus the runtime's "Alert" box on top.
#pragma once

#include <cstdint>

// Shows text under caption with the buttons of type (box_ok, or
// box_system_modal | box_yes_no). Every box is also written to standard
// error, so it is never lost where no box can be drawn. Returns the button
// pressed, or box_result_none.
std::int32_t message_box(const char* text, const char* caption, std::uint32_t type);

// A box captioned "Alert" with one OK button; returns when it is closed.
void alert_box(const char* text);

// alert_box of a signed decimal number.
void alert_number(std::int32_t value);
