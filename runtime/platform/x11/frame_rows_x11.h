// Rows of a frame put into the window as they are, through the X server's
// image path, with no GL drawing: for a frame drawn one to one, which the
// GL driver would only copy (texture upload, a textured quad, a copy of
// the back buffer) at a cost of a round trip and per-draw allocations.
//
// Main thread only, with freeglut's window and GL context current.
#pragma once

#include <cstdint>

// Puts rows first_row to first_row + row_count - 1 of a width x height frame
// (0xAARRGGBB pixels, row by row) at the same rows of window; false when the
// window's visual does not take those pixels as they are.
bool put_frame_rows(std::uint64_t window, const std::uint32_t* pixels, std::int32_t width, std::int32_t height,
                    std::int32_t first_row, std::int32_t row_count);
