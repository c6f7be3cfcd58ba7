// The OpenGL state cache: every state change of the drawing code goes
// through here and is sent only when the cached value differs, so redrawing
// the same frame changes no OpenGL state. Main thread only.
#pragma once

#include <cstdint>

// Drawing modes of set_drawing_mode.
constexpr std::int32_t drawing_mode_none = 0;
constexpr std::int32_t drawing_mode_2d = 1;
constexpr std::int32_t drawing_mode_3d = 2;
constexpr std::int32_t drawing_mode_reset = 3;

struct gl_state_record {
    // -1 unset, 0 the window, a positive value a hardware-image handle.
    std::int32_t current_target = -1;
    std::int32_t current_mode = drawing_mode_none;
    // Handle of the image whose texture is bound; -1 unset.
    std::int32_t current_texture_image = -1;
    // 0 off, 1 on, -1 unset (the next request always sends).
    std::int32_t blend_state = -1;
    std::int32_t depth_state = -1;
    std::int32_t cull_state = -1;

    // Test hooks: state changes sent to OpenGL, texture uploads and drawn
    // triangle strips since the last reset.
    std::int64_t state_changes = 0;
    std::int64_t texture_uploads = 0;
    // Pixel rows sent to textures, by whole and partial uploads.
    std::int64_t uploaded_rows = 0;
    std::int64_t strips_drawn = 0;

    // The one triangle strip being drawn. The array pointers are set to
    // these once per set-up, so a draw only rewrites the data.
    std::int32_t strip_vertices[8] = {};
    float strip_texcoords[8] = {};
};

extern gl_state_record gl_state;

// Start values, as start-up sets them; sends nothing to OpenGL.
void reset_gl_state();

// Makes the window (0) or a hardware image the drawing target; -1 forgets
// the cached target.
void set_drawing_target(std::int32_t handle);
// 0 none, 1 two-dimensional, 2 three-dimensional, 3 reset everything.
void set_drawing_mode(std::int32_t mode);

// Cached switches, each 0 or 1.
void set_blend_state(std::int32_t state);
void set_depth_state(std::int32_t state);
void set_cull_state(std::int32_t state);

// Binds texture as the 2-D texture of image handle, unless it is bound.
void bind_image_texture(std::int32_t handle, std::uint32_t texture);

// Counts one state change sent outside the switches above (texture
// parameters, framebuffer binds).
void count_gl_state_change();
