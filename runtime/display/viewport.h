// Where the frame lies in the window, and the pure computations that map
// frame coordinates to window pixels. Main thread only.
#pragma once

#include <cstdint>

struct viewport_record {
    // Window pixel rectangle (inclusive) that the frame occupies.
    std::int32_t viewport_x1 = 0;
    std::int32_t viewport_y1 = 0;
    std::int32_t viewport_x2 = 639;
    std::int32_t viewport_y2 = 399;
    std::int32_t viewport_width = 640;
    std::int32_t viewport_height = 400;
    // Window pixels per frame pixel.
    float scale_x = 1.0F;
    float scale_y = 1.0F;
    // Draw with linear filtering.
    std::int32_t smooth_scaling = 0;
    // 0 no bars; 1 bars left and right; 2 bars above and below.
    std::int32_t bar_mode = 0;
};

extern viewport_record viewport;

void reset_viewport();

struct viewport_request {
    std::int32_t window_width;
    std::int32_t window_height;
    std::int32_t frame_width;
    std::int32_t frame_height;
    // 0 windowed, 1 full screen stretched, 2 full screen keeping the aspect.
    std::int32_t full_screen_mode;
    std::int32_t full_screen_smooth;
    // 0 none, 1 stretch, 2 stretch with smoothing.
    std::int32_t resize_mode;
};

viewport_record compute_viewport(const viewport_request& request);

// One textured rectangle in window pixels: the strip's corners (right and
// bottom exclusive) and its texture coordinates.
struct window_strip {
    std::int32_t left;
    std::int32_t top;
    std::int32_t right;
    std::int32_t bottom;
    float u1;
    float u2;
    float t1;
    float t2;
};

struct draw_rectangles {
    // Destination corners, inclusive.
    std::int32_t dx1, dy1, dx2, dy2;
    // Source corners, inclusive.
    std::int32_t sx1, sy1, sx2, sy2;
};

// The strip for drawing the source rectangle of a texture_width x
// texture_height image into the destination. On the window the destination
// is in frame coordinates and goes through view; an image target takes the
// coordinates as they are (pass null).
window_strip strip_for(draw_rectangles r, std::int32_t texture_width, std::int32_t texture_height,
                       const viewport_record* view);

// The two black bars beside a frame that keeps its aspect, in frame
// coordinates (inclusive corners); they reach past the frame to the window
// edges.
struct bar_pair {
    std::int32_t first[4]; // x1, y1, x2, y2
    std::int32_t second[4];
};
bar_pair bars_for(const viewport_record& view, std::int32_t frame_width, std::int32_t frame_height,
                  std::int32_t window_width, std::int32_t window_height);

// The window size that brings a user-resized window back to the frame's
// aspect: the side the user changed stays (the one that changed more when
// both did, the height on a tie) and the other follows frame_aspect.
struct window_size {
    std::int32_t width;
    std::int32_t height;
};
window_size aspect_corrected_size(window_size now, window_size before, float frame_aspect);
