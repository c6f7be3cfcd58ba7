// The window's pixels as the page's OpenGL draws them: the back buffer of
// the one window, which the window library sizes and puts on the page.
// Main thread only (the thread that runs the window's event loop).
#pragma once

#include <cstdint>

// Gives the back buffer width x height pixels, all black and clear; the
// viewport and scissor box become the whole window, as a new GL drawable
// starts. False when the memory cannot be had (the buffer is then empty).
bool resize_gl_drawable(std::int32_t width, std::int32_t height);

// The back buffer: width x height pixels, row by row from the top, each
// pixel the bytes red, green, blue, alpha (the order a canvas takes).
const std::uint32_t* gl_drawable_pixels();
std::int32_t gl_drawable_width();
std::int32_t gl_drawable_height();

// Everything back to a new context's state, no textures and no drawable
// (tests).
void reset_gl_context();
