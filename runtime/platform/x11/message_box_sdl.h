// Message boxes drawn by SDL2.
#pragma once

#include <cstdint>

// Shows text under caption with the buttons of type; the button pressed, or
// box_result_none when no box could be shown.
std::int32_t message_box_sdl(const char* text, const char* caption, std::uint32_t type);
