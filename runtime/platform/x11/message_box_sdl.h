// Message boxes drawn by SDL2.
#pragma once

#include <cstdint>

// Loads SDL2 (once) and tells whether it can show message boxes.
bool sdl_message_boxes_available();

// Shows text under caption with the buttons of type; the button pressed, or
// box_result_none when no box could be shown.
std::int32_t message_box_sdl(const char* text, const char* caption, std::uint32_t type);
