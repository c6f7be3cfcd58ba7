// The window and the presentation of frames in it (main thread).
#pragma once

#include <atomic>
#include <cstdint>

struct window_record {
    std::int32_t window_created = 0;
    // The native X window id, stored right after the window is created.
    std::uint64_t window_handle = 0;
    std::int32_t window_width = 640;
    std::int32_t window_height = 400;
    std::int32_t previous_window_width = 640;
    std::int32_t previous_window_height = 400;
    std::int32_t last_frame_width = 640;
    std::int32_t last_frame_height = 400;
    std::int32_t wanted_window_width = 640;
    std::int32_t wanted_window_height = 400;
    float frame_aspect = 1.6F;
    float applied_window_aspect = 1.6F;
    std::int32_t reshape_pending = 1;
    std::int32_t lock_window_to_frame = 1;
    std::int32_t resize_mode = 0;
    // 0 windowed, 1 full screen stretched, 2 full screen keeping the aspect.
    // Written by the key callback and the display callback (main thread);
    // read by the full-screen statement.
    std::atomic<std::int32_t> full_screen_mode{0};
    // Pending change of full_screen_mode, -1 none. Written by the key
    // callback (main thread) and the full-screen statement (program thread);
    // consumed by the display callback.
    std::atomic<std::int32_t> full_screen_request{-1};
    // Smooth scaling in full screen; written with full_screen_request.
    std::atomic<std::int32_t> full_screen_smooth{0};
    std::int32_t force_redraw = 0;
    std::int32_t resize_event = 0;
    std::int32_t last_reshape_width = 0;
    std::int32_t last_reshape_height = 0;
    std::int32_t framebuffer_objects_available = 0;
    std::int32_t display_busy = 0;
    std::int64_t rendered_frame_serial = 0;
    std::int32_t software_screen_hardware_frame = 0;
};

extern window_record window;

void reset_window();

// Start-up step 26: creates the window and runs the freeglut event loop.
void window_setup(int argc, char** argv);
