// Program settings fixed when the system is built.
#pragma once

#include <cstdint>

// The program also uses a text console.
constexpr bool console_mode = false;
// The window stays hidden until the program shows it.
constexpr bool start_hidden = false;
// Hosted-service mode: no boxes, output to files.
constexpr bool hosted_mode = false;
// The window gets a sizing border.
constexpr bool user_resizable = false;
// Start value for the window's resize mode when non-zero.
constexpr std::int32_t initial_resize_mode = 0;
// Title given by a title statement; none in this program.
constexpr const char* window_title = nullptr;
// Status of the pacing thread's exit sequence.
constexpr std::int32_t exit_status = 0;
