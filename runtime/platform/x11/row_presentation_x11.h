// Putting rows of the back buffer on the screen without a swap, through
// GLX_MESA_copy_sub_buffer (main thread, freeglut's GL context current).
#pragma once

#include <cstdint>

// Rows first_row to first_row + row_count - 1 (from the top of a window of
// height window_height) of the current drawable go to the screen and the
// back buffer stays as it is; false without the extension.
bool present_rows(std::int32_t first_row, std::int32_t row_count, std::int32_t window_width,
                  std::int32_t window_height);
