// The cursor that line input draws itself on graphics pages (text pages
// have the frame producer's cursor). Internal to runtime/input.
#pragma once

// Draws or erases the cursor at the destination page's cursor as its blink
// phase asks; call while waiting for a key.
void show_graphics_cursor();
// Erases the cursor when it is drawn.
void hide_graphics_cursor();
