// Where the window is and how large it may be: its border, full screen and
// its place on the screen. Main thread only.
#pragma once

#include "runtime/platform/platform.h"

#include <cstdint>

// A window without a sizing border (a caption, the window menu, the
// minimise and maximise boxes) whose client area is width x height.
void fix_window_size_win32(std::uint64_t window, std::int32_t width, std::int32_t height);
// Nothing to lift: the border alone keeps a person from resizing.
void release_window_size_win32(std::uint64_t window);
bool read_window_size_limits_win32(std::uint64_t window, window_size_limits* out);

// Full screen as a borderless window over the whole monitor the window is
// on; leaving gives the window its border back, and the window layer its
// size and place.
void enter_full_screen_win32(std::uint64_t window);
void leave_full_screen_win32(std::uint64_t window);

// The screen position of the window's top-left client pixel.
bool window_position_win32(std::uint64_t window, std::int32_t* x, std::int32_t* y);
// Moves the window so that its top-left client pixel lands at x, y.
void move_window_win32(std::uint64_t window, std::int32_t x, std::int32_t y);
