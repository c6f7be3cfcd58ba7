// The cursor that line input draws itself on graphics pages (text pages
// have the frame producer's cursor). Internal to runtime/input.
#pragma once

#include <cstdint>

// Draws or erases the cursor at the destination page's cursor as its blink
// phase asks; call while waiting for a key.
void show_graphics_cursor();
// Erases the cursor when it is drawn.
void hide_graphics_cursor();
// How long a wait for a key may sleep, at most limit_ms, before the cursor
// must change: to the thin cursor's next blink step.
std::int32_t graphics_cursor_wait_ms(std::int32_t limit_ms);
